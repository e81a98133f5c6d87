#pragma once

#include <QSystemTrayIcon>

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
    // Every balloon goes through here, so that what is shown can be observed.
    virtual void afficheMessage(const QString& titre, const QString& message,
                                QSystemTrayIcon::MessageIcon icone, int duree);

private slots:
    void startstop();
    void calibrate();
    void help();
    void iconActivated(QSystemTrayIcon::ActivationReason reason);
    void terminateCalibrate();

private:
    void initVariables();
    void createActions();
    void createMenuIcon();
    void arreteAcquisition();
    void libere();
    bool signaleSansBackend();

    QAction* startStopAction;
    QAction* calibrateAction;
    QAction* helpAction;
    QAction* quitAction;
    QMenu* trayMenu;
    MenuWebcam* webcamMenu;
    UIKep* calibrationWindow;
    bool running;
    AAC::Acquisition* acquisition;
};

} // namespace Orv
