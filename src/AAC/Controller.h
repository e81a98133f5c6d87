// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "AAC/EE/Filtre.h"
#include "AAC/EE/Relache.h"
#include "AAC/ParametresSuivi.h"
#include "Kep/EtatThread.h"

#include <QThread>
#include <QVector>

#include <memory>

#include <opencv2/core/types.hpp>

namespace AAC {
class Analyzer;
namespace EE {
class Etat;
}

// The gesture controller thread of a tracking run: every tick it takes the analyzer's
// latest points and lets the gesture state for their number act. Started with
// setState(MARCHE), stopped with setState(ARRET) then wait().
class Controller : public QThread {
    Q_OBJECT

public:
    // The run's settings: the smoothing filter is made from them here, for this run only.
    explicit Controller(AAC::Analyzer* analyzer, const ParametresSuivi& parametres = {});
    ~Controller() override;

    void setState(Kep::Tools::ETAT_WEBCAM state);
    Kep::Tools::ETAT_WEBCAM getState() const;

    void handle_case();
    void recuperePoints();
    double getRayonGauche() const;
    double getRayonDroit() const;
    QVector<cv::Point> getListePoints() const;

    // Copies the radii from the analyzer; run() does it first.
    void chargeRayons();

    // The run's settings, and its smoothing: the position after this tick's centroid, fed with
    // the frame the current points come from.
    const ParametresSuivi& getParametres() const { return parametres; }
    cv::Point lisse(const cv::Point& centre);
    EE::Filtre& getFiltre() { return *filtre; }

    // Seconds without any LED in view after which a held button is released (0: never), timed
    // on `clock` (null: the system clock); the settings' relacheSansDelS until then. Set before
    // the thread starts.
    void setRelacheSansDel(int secondes, const AAC::EE::Clock* clock = nullptr);

    // The state the latest tick with one to three LEDs selected.
    AAC::EE::Etat* getEtat() const { return etat; }

protected:
    void run() override;

private:
    AAC::EE::Etat* etat = nullptr;
    double rayons[3] = {0.0, 0.0, 0.0};
    QVector<cv::Point> points;
    quint64 numeroImage = 0;
    qint64 tempsImage = 0;
    AAC::Analyzer* analyzer;
    AAC::EE::RelacheSansDel relache;
    const ParametresSuivi parametres;
    const std::unique_ptr<EE::Filtre> filtre;
    Kep::Tools::EtatThread state{Kep::Tools::ARRET};
};

} // namespace AAC
