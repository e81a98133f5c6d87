#include "Orv/Tray.h"

#include "AAC/Acquisition.h"
#include "AAC/EE/Backends.h"
#include "AAC/EE/Events.h"
#include "AAC/Reglages.h"
#include "Orv/Icones.h"
#include "Orv/MenuWebcam.h"
#include "Orv/Tools.h"
#include "UI/UIKep.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QMenu>
#include <QMessageBox>

#include <cstdlib>

namespace Orv {

namespace {
const char* const iconeBleue = ":/images/icone_bleue.png";
const char* const iconeVerte = ":/images/icone_verte.png";
const char* const iconeMauve = ":/images/icone_mauve.png";
const char* const iconeJaune = ":/images/icone_jaune.png";
const char* const iconeRouge = ":/images/icone_rouge.png";
} // namespace

Tray::Tray() : QSystemTrayIcon(nullptr)
{
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        QMessageBox::critical(nullptr, QString::fromUtf8("Erreur"),
                              QString::fromUtf8("Impossible de détecter la zone de notification"),
                              QMessageBox::Ok, QMessageBox::NoButton);
        std::exit(0);
    }
    initVariables();
    createActions();
    createMenuIcon();
    running = false;
    // A capture thread still running when the process ends would be destroyed under its feet.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &Tray::libere);
}

Tray::~Tray()
{
    libere();
    setContextMenu(nullptr);
    delete trayMenu;
}

void Tray::start()
{
    show();
    terminateCalibrate();
    signaleSansBackend();
}

void Tray::afficheMessage(const QString& titre, const QString& message,
                          QSystemTrayIcon::MessageIcon icone, int duree)
{
    showMessage(titre, message, icone, duree);
}

void Tray::initVariables()
{
    calibrationWindow = nullptr;
    acquisition = nullptr;
}

void Tray::createActions()
{
    startStopAction = new QAction(tr("<^-_-^>"), this);
    startStopAction->setObjectName(QStringLiteral("startStopAction"));
    startStopAction->setIcon(icone(QString::fromUtf8(iconeBleue)));
    connect(startStopAction, &QAction::triggered, this, &Tray::startstop);

    calibrateAction = new QAction(QString::fromUtf8("&Calibrage"), this);
    calibrateAction->setObjectName(QStringLiteral("calibrateAction"));
    calibrateAction->setIcon(icone(QString::fromUtf8(iconeMauve)));
    connect(calibrateAction, &QAction::triggered, this, &Tray::calibrate);

    helpAction = new QAction(QString::fromUtf8("&Aide"), this);
    helpAction->setObjectName(QStringLiteral("helpAction"));
    helpAction->setIcon(icone(QString::fromUtf8(iconeJaune)));
    connect(helpAction, &QAction::triggered, this, &Tray::help);

    quitAction = new QAction(QString::fromUtf8("&Quitter"), this);
    quitAction->setObjectName(QStringLiteral("quitAction"));
    quitAction->setIcon(icone(QString::fromUtf8(iconeRouge)));
    connect(quitAction, &QAction::triggered, QCoreApplication::instance(), &QCoreApplication::quit);
}

void Tray::createMenuIcon()
{
    trayMenu = new QMenu();
    trayMenu->addAction(startStopAction);
    trayMenu->addSeparator();
    trayMenu->addAction(calibrateAction);
    // The camera is chosen when it may be opened anew, as calibration is.
    webcamMenu = new MenuWebcam(trayMenu);
    trayMenu->addMenu(webcamMenu);
    connect(calibrateAction, &QAction::enabledChanged, webcamMenu->menuAction(),
            &QAction::setEnabled);
    trayMenu->addSeparator();
    trayMenu->addAction(helpAction);
    trayMenu->addSeparator();
    trayMenu->addAction(quitAction);
    setContextMenu(trayMenu);
    setToolTip(QString::fromUtf8("Orvane"));
    connect(this, &QSystemTrayIcon::activated, this, &Tray::iconActivated);
}

void Tray::startstop()
{
    // A run that cannot move the pointer would look as if it worked: say why instead.
    if (!running && signaleSansBackend())
        return;
    if (!running) {
        startStopAction->setText(QString::fromUtf8("&Stop"));
        calibrateAction->setEnabled(false);
        setIcon(icone(QString::fromUtf8(iconeVerte)));
        startStopAction->setIcon(icone(QString::fromUtf8(iconeVerte)));
        running = true;
        if (acquisition)
            delete acquisition;
        acquisition = new AAC::Acquisition();
        connect(acquisition, &AAC::Acquisition::avertissement, this, [this](const QString& m) {
            afficheMessage(QString::fromUtf8("Orvane"), m, QSystemTrayIcon::Warning,
                           AAC::Reglages::DUREE_BULLE_MS);
        });
        acquisition->start(QThread::InheritPriority);
    } else {
        startStopAction->setText(QString::fromUtf8("&Start"));
        calibrateAction->setEnabled(true);
        setIcon(icone(QString::fromUtf8(iconeBleue)));
        startStopAction->setIcon(icone(QString::fromUtf8(iconeBleue)));
        running = false;
        arreteAcquisition();
    }
}

void Tray::arreteAcquisition()
{
    if (!acquisition)
        return;
    acquisition->setState(Kep::Tools::ARRET);
    acquisition->wait();
}

// Stops the capture thread and lets go of the calibration window, whose threads end with it.
void Tray::libere()
{
    arreteAcquisition();
    delete acquisition;
    acquisition = nullptr;
    delete calibrationWindow;
    calibrationWindow = nullptr;
}

// Shows why the mouse events cannot be posted, if they cannot; true then.
bool Tray::signaleSansBackend()
{
    const QString pourquoi = AAC::EE::empechement(AAC::EE::Events::getBackend());
    if (pourquoi.isEmpty())
        return false;
    afficheMessage(QString::fromUtf8("Orvane"), pourquoi, QSystemTrayIcon::Warning,
                   AAC::Reglages::DUREE_BULLE_MS);
    return true;
}

void Tray::calibrate()
{
    calibrateAction->setEnabled(false);
    startStopAction->setEnabled(false);
    quitAction->setEnabled(false);
    if (calibrationWindow)
        delete calibrationWindow;
    calibrationWindow = new UIKep(nullptr);
    connect(calibrationWindow, &UIKep::terminate, this, &Tray::terminateCalibrate);
    calibrationWindow->show();
}

void Tray::help() {}

void Tray::iconActivated(QSystemTrayIcon::ActivationReason) {}

void Tray::terminateCalibrate()
{
    if (calibrationWindow)
        calibrationWindow->disconnect();
    calibrateAction->setEnabled(true);

    const bool couleurs = QFile::exists(Orv::Tools::Fichiers::couleurs());
    const bool mouvement = QFile::exists(Orv::Tools::Fichiers::mouvement());
    const QString titre = QString::fromUtf8("Orvane");

    if (couleurs && mouvement) {
        startStopAction->setText(QString::fromUtf8("&Start"));
        setIcon(icone(QString::fromUtf8(iconeBleue)));
        startStopAction->setEnabled(true);
        afficheMessage(titre, QString::fromUtf8("Vous pouvez maintenant utiliser Orvane"),
                       QSystemTrayIcon::NoIcon, AAC::Reglages::DUREE_BULLE_MS);
    } else if (couleurs || mouvement) {
        startStopAction->setText(tr("<^-_-^>"));
        startStopAction->setEnabled(false);
        setIcon(icone(QString::fromUtf8(iconeJaune)));
        afficheMessage(titre,
                       couleurs ? QString::fromUtf8("Attention, pour pouvoir utiliser Orvane vous "
                                                    "devez calibrer le mouvement.")
                                : QString::fromUtf8("Attention, pour pouvoir utiliser Orvane vous "
                                                    "devez calibrer les couleurs."),
                       QSystemTrayIcon::Warning, AAC::Reglages::DUREE_BULLE_MS);
    } else {
        startStopAction->setText(tr("<^-_-^>"));
        startStopAction->setEnabled(false);
        setIcon(icone(QString::fromUtf8(iconeRouge)));
        afficheMessage(
            titre,
            QString::fromUtf8("Pour pouvoir utiliser Orvane vous devez procéder au calibrage."),
            QSystemTrayIcon::Information, AAC::Reglages::DUREE_BULLE_MS);
    }
    quitAction->setEnabled(true);
}

} // namespace Orv
