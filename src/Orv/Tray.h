// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "AAC/Acquisition.h"

#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>

#include <functional>

class QAction;
class QMenu;
class UIKep;
class UIReglages;

namespace Orv {

class ApercuSuivi;
class MenuWebcam;
class Notifications;

// The tray icon and its menu: starts and stops tracking, opens the calibration window and
// tells whether both calibration files hold a calibration.
//
// It never waits for the capture thread while the program runs: "&Stop" shows the stopped
// state at once and the thread object is deleted when the thread says it has ended; a
// "&Start" or "&Calibrage" chosen meanwhile takes effect then, so that two cameras are never
// open together. A run that ends by itself brings the tray back to the ready state with a
// balloon that says why.
class Tray : public QSystemTrayIcon {
    Q_OBJECT

public:
    // How long leaving the program waits for the worker threads to end.
    static constexpr int DELAI_QUITTER = 5000;

    Tray();
    ~Tray() override;

    // Shows the icon, then runs the first calibration check.
    void start();

    // Whether the tray holds a capture thread: running, or asked to stop and not yet ended.
    bool suiviActif() const { return acquisition != nullptr; }

    // What the tray is doing, the one source of the state it shows outside (the D-Bus
    // property, the live view); etatChange() follows every change of what it shows.
    enum class Etat { NON_CALIBRE, PRET, SUIVI, CALIBRAGE };
    Etat etat() const;
    // As the D-Bus property says it: "uncalibrated", "ready", "tracking", "calibrating".
    static QString nomEtat(Etat e);

    // Requests from outside the menu (D-Bus, the command line, the icon's clicks and the live
    // view): each does what the menu entry would, or returns, doing nothing, the French text
    // the tray shows for why it cannot now. Asking for what already is (Stop when stopped) is
    // no fault.
    QString demarre();
    QString arrete();
    QString bascule();
    QString calibre();
    // Opens the live view, or brings it forward.
    void montreApercu();

    // What ends the process when a worker thread has not ended DELAI_QUITTER after it was
    // asked to (a camera driver call that never returns). A running QThread cannot be
    // destroyed, and exit() would run the static destructors under its feet, so the program
    // ends at once with _Exit(0) after flushing its output. Tests put their own; empty
    // restores that.
    using FinForcee = std::function<void()>;
    static void setFinForcee(FinForcee fin);

signals:
    // The state's icon and words (the tooltip) have changed; etat() may have too.
    void etatChange();

protected:
    // Every balloon goes through here, so that what is shown can be observed. It is shown once
    // the tray host has docked the icon (or ATTENTE_BULLE_MS have passed), so that it points
    // at the icon rather than at the corner of the screen.
    virtual void afficheMessage(const QString& titre, const QString& message,
                                QSystemTrayIcon::MessageIcon icone, int duree);

    // Opens the user's guide at chemin in the desktop's browser; a Warning balloon when it is
    // missing or cannot be opened.
    void ouvreGuide(const QString& chemin);

private slots:
    void startstop();
    void calibrate();
    void help();
    void iconActivated(QSystemTrayIcon::ActivationReason reason);
    void bulleCliquee();
    void terminateCalibrate();
    void autostart(bool actif);
    void reglages();
    void montreBulle();

private:
    void initVariables();
    void createActions();
    void createMenuIcon();
    void montreArret();
    void lance();
    void suiviTermine(quint64 numero, AAC::Acquisition::Fin fin, const QString& fichier);
    void acquisitionFinie(quint64 numero);
    void ouvreCalibrage();
    bool arreteAcquisition(int delaiMs);
    void libere();
    void createAutostartAction();
    void montreEtat(const QString& etat);
    // The tooltip's line on what a left click does in the current state.
    QString texteClic() const;
    void createReglagesAction();
    void ouvertureTropLongue(quint64 numero);
    void faitEnAttente();
    void abandonneeFinie(AAC::Acquisition* run);
    bool signaleSansBackend();
    // Why "&Start" cannot apply now, as the tray would say it; empty when it can.
    QString refusDemarrage() const;

    QAction* startStopAction;
    QAction* calibrateAction;
    QAction* apercuAction;
    QAction* helpAction;
    QAction* quitAction;
    QAction* autostartAction;
    QAction* reglagesAction;
    QMenu* trayMenu;
    MenuWebcam* webcamMenu;
    Notifications* notifications;
    UIKep* calibrationWindow;
    // The settings dialog while it is open; it deletes itself when closed.
    QPointer<UIReglages> reglagesWindow;
    bool running;
    AAC::Acquisition* acquisition;
    // Which run `acquisition` is, so that word from a run already deleted is recognised.
    quint64 numeroSuivi = 0;
    // Runs given up while their camera was still opening (a driver call that never returns):
    // each is deleted once it says it has ended.
    QList<AAC::Acquisition*> abandonnees;
    // Chosen while the previous run was still ending; done once it has ended.
    bool demarrageEnAttente = false;
    bool calibrageEnAttente = false;
    // From "&Calibrage" until the window has been closed.
    bool calibrageEnCours = false;
    // What the latest calibration check told, when it did not find both calibrations.
    QString messageCalibrage;
    ApercuSuivi* apercu = nullptr;
    // Both calibration files hold a calibration, as the last check found.
    bool calibrageComplet = false;

    // The balloons waiting for the icon to be docked, shown in their order then.
    struct Bulle {
        QString titre;
        QString message;
        QSystemTrayIcon::MessageIcon icone = QSystemTrayIcon::NoIcon;
        int duree = 0;
    };
    QList<Bulle> bulles;
    QElapsedTimer attenteBulle;
    QTimer sondeBulle;
    // Gives up a run whose camera has not opened DELAI_OUVERTURE_CAMERA_MS after its start.
    QTimer bornageOuverture;
};

} // namespace Orv
