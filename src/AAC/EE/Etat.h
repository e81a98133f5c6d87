// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "AAC/EE/Lissage.h"

#include <QElapsedTimer>
#include <QVector>
#include <QtGlobal>

#include <opencv2/core/types.hpp>

namespace AAC {
class Controller;

namespace EE {

// A monotonic reading in milliseconds; the gesture timers are measured on it.
class Clock {
public:
    virtual ~Clock() {}
    virtual qint64 millisecondes() const = 0;
};

// The clock of the program: the system's monotonic clock.
class SystemClock : public Clock {
public:
    SystemClock();
    qint64 millisecondes() const override;
    static const SystemClock* instance();

private:
    QElapsedTimer timer;
};

// A stopwatch read on a Clock.
class Chronometre {
public:
    explicit Chronometre(const Clock* clock);
    void setClock(const Clock* clock);
    void start();
    qint64 elapsed() const;

private:
    const Clock* clock;
    qint64 debut = 0;
};

// A gesture state: what one tick does for a number of visible LEDs.
class Etat {
public:
    virtual ~Etat() {}
    virtual void execute(AAC::Controller* controller) = 0;

    // Whether the program holds the left or right button down, for the whole process.
    static bool _LeftDown;
    static bool _RightDown;

    // Posts a release of every button the program holds, where the pointer was last put, and
    // clears its flag. The controller thread does it as it ends, so that no way out of
    // tracking leaves a button held; called only where no gesture state is acting.
    static void relacheBoutons();
    // Keeps the per-tick radius line off (about 95 a second while tracking): set once at
    // start-up for a program nobody reads, as a session's autostart entry starts it. The
    // other lines stay.
    static void setSilencieux(bool silencieux);
    static bool silencieux();
};

class Etat1 : public Etat {
public:
    static Etat1* getInstance();
    void execute(AAC::Controller* controller) override;

private:
    Etat1() {}
    static Etat1* _instance;
};

class Etat2 : public Etat {
public:
    static Etat2* getInstance();
    void execute(AAC::Controller* controller) override;

private:
    Etat2() {}
    static Etat2* _instance;
};

// Three LEDs in view: pointer moves, presses, releases, drags and the double click.
class Etat3 : public Etat {
public:
    // How far the three LEDs are spread, against the calibrated thresholds.
    enum class Classe { ENSEMBLE = 0, REPOS = 1, ECARTE = 2 };

    static Etat3* getInstance();
    void execute(AAC::Controller* controller) override;

    cv::Point calculCentre(AAC::Controller* controller);
    double calcul_rayon(AAC::Controller* controller);
    Classe rayon(AAC::Controller* controller);
    void updateListePoints(const cv::Point& centre);
    cv::Point moyenneListePoints();

    // Spread class of a radius; ENSEMBLE wins when both thresholds hold.
    static Classe classeRayon(double r, double rayonGauche, double rayonDroit);

    QVector<cv::Point> getHistorique() const { return lissage.historique(); }
    Lissage& getLissage() { return lissage; }
    cv::Point getPositionLissee() const { return positionLissee; }
    cv::Point getPositionClic() const { return positionClic; }

    // Where the press timers read the time; null means the system clock. Both timers restart
    // on it, as in a newly created state. Tests hand in a manual clock, as they hand the
    // camera device a capture factory.
    void setClock(const Clock* clock);

private:
    Etat3();
    static Etat3* _instance;

    Chronometre chronoGauche;
    Chronometre chronoDroit;
    cv::Point positionClic;
    cv::Point positionLissee;
    Lissage lissage;
};

} // namespace EE
} // namespace AAC
