#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QSystemTrayIcon>
#include <QTimer>

class QAction;
class QMenu;
class UIKep;

namespace AAC {
class Acquisition;
}

namespace Orv {

class MenuWebcam;

// The tray icon and its menu: starts and stops tracking, opens the calibration window and
// tells whether both calibration files are there.
class Tray : public QSystemTrayIcon {
    Q_OBJECT

public:
    Tray();
    ~Tray() override;

    // Shows the icon, then runs the first calibration check.
    void start();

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
    void terminateCalibrate();
    void autostart(bool actif);
    void montreBulle();

private:
    void initVariables();
    void createActions();
    void createMenuIcon();
    void arreteAcquisition();
    void libere();
    void createAutostartAction();
    void montreEtat(const QString& etat);
    bool signaleSansBackend();

    QAction* startStopAction;
    QAction* calibrateAction;
    QAction* helpAction;
    QAction* quitAction;
    QAction* autostartAction;
    QMenu* trayMenu;
    MenuWebcam* webcamMenu;
    UIKep* calibrationWindow;
    bool running;
    AAC::Acquisition* acquisition;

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
};

} // namespace Orv
