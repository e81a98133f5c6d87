#include "Orv/Tray.h"

#include "AAC/Acquisition.h"
#include "AAC/EE/Backends.h"
#include "AAC/EE/Events.h"
#include "AAC/Reglages.h"
#include "Orv/Donnees.h"
#include "Orv/Guide.h"
#include "Orv/Icones.h"
#include "Orv/MenuWebcam.h"
#include "Orv/Tools.h"
#include "UI/UIKep.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QMenu>
#include <QMessageBox>
#include <QUrl>

#include <cstdlib>

namespace Orv {

namespace {
const char* const iconeBleue = ":/images/icone_bleue.png";
const char* const iconeVerte = ":/images/icone_verte.png";
const char* const iconeMauve = ":/images/icone_mauve.png";
const char* const iconeJaune = ":/images/icone_jaune.png";
const char* const iconeRouge = ":/images/icone_rouge.png";

const char* const titreBulle = "Orvane";

// The tooltip's word on the calibration after a check: which one is still to be done.
QString etatCalibrage(bool couleurs, bool mouvement)
{
    if (couleurs && mouvement)
        return QString::fromUtf8("prêt");
    if (couleurs)
        return QString::fromUtf8("calibrage du mouvement à faire");
    if (mouvement)
        return QString::fromUtf8("calibrage des couleurs à faire");
    return QString::fromUtf8("calibrage des couleurs et du mouvement à faire");
}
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
    // The wait is counted from the first balloon that had to wait, so a run of them cannot
    // hold the last one back for ever.
    if (bulles.isEmpty())
        attenteBulle.start();
    bulles.append({titre, message, icone, duree});
    montreBulle();
}

void Tray::montreBulle()
{
    if (bulles.isEmpty())
        return;
    // Until the tray host has docked it, an XEmbed icon is an unmapped window at the
    // screen's origin, and a balloon shown then points there.
    const QRect ici = geometry();
    const bool place = ici.isValid() && ici.topLeft() != QPoint(0, 0);
    if (!place && attenteBulle.elapsed() < AAC::Reglages::ATTENTE_BULLE_MS) {
        // Nothing announces the docking: look again shortly.
        if (!sondeBulle.isActive())
            sondeBulle.start();
        return;
    }
    sondeBulle.stop();
    // In order, as they came: a notification server keeps each, a drawn balloon the last.
    const QList<Bulle> enAttente = bulles;
    bulles.clear();
    for (const Bulle& b : enAttente)
        showMessage(b.titre, b.message, b.icone, b.duree);
}

void Tray::initVariables()
{
    calibrationWindow = nullptr;
    acquisition = nullptr;
    sondeBulle.setInterval(50);
    connect(&sondeBulle, &QTimer::timeout, this, &Tray::montreBulle);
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

    createAutostartAction();
}

void Tray::createAutostartAction()
{
    autostartAction = new QAction(QString::fromUtf8("Lancer à l'ouverture de session"), this);
    autostartAction->setObjectName(QStringLiteral("autostartAction"));
    autostartAction->setCheckable(true);
    autostartAction->setChecked(Donnees::autostartActif());
    // triggered, not toggled: only the user's choice writes the entry, never setChecked.
    connect(autostartAction, &QAction::triggered, this, &Tray::autostart);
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
    trayMenu->addAction(autostartAction);
    trayMenu->addSeparator();
    trayMenu->addAction(quitAction);
    // The entry may have been added or removed by hand, or by another session, meanwhile.
    connect(trayMenu, &QMenu::aboutToShow, this,
            [this] { autostartAction->setChecked(Donnees::autostartActif()); });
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
        montreEtat(QString::fromUtf8("suivi en cours"));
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
        montreEtat(QString::fromUtf8("prêt"));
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
    montreEtat(QString::fromUtf8("calibrage en cours"));
    if (calibrationWindow)
        delete calibrationWindow;
    calibrationWindow = new UIKep(nullptr);
    connect(calibrationWindow, &UIKep::terminate, this, &Tray::terminateCalibrate);
    calibrationWindow->show();
}

void Tray::help()
{
    ouvreGuide(Orv::cheminGuide());
}

void Tray::ouvreGuide(const QString& chemin)
{
    const QString titre = QString::fromUtf8(titreBulle);
    if (chemin.isEmpty() || !QFileInfo(chemin).isFile()) {
        afficheMessage(titre,
                       QString::fromUtf8("Le guide d'utilisation est introuvable : Orvane n'est "
                                         "peut-être pas installé en entier."),
                       QSystemTrayIcon::Warning, AAC::Reglages::DUREE_BULLE_MS);
        return;
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(chemin)))
        afficheMessage(titre,
                       QString::fromUtf8("Le guide d'utilisation n'a pas pu être ouvert : aucun "
                                         "navigateur n'a répondu. Vous le trouverez ici : %1")
                           .arg(chemin),
                       QSystemTrayIcon::Warning, AAC::Reglages::DUREE_BULLE_MS);
}

void Tray::autostart(bool actif)
{
    QString erreur;
    if (!Donnees::setAutostart(actif, Orv::Tools::Fichiers::racine(), &erreur))
        afficheMessage(QString::fromUtf8(titreBulle), erreur, QSystemTrayIcon::Warning,
                       AAC::Reglages::DUREE_BULLE_MS);
    // The check shows what is on disk, whatever happened.
    autostartAction->setChecked(Donnees::autostartActif());
}

void Tray::montreEtat(const QString& etat)
{
    setToolTip(QString::fromUtf8("Orvane — ") + etat);
}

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
    montreEtat(etatCalibrage(couleurs, mouvement));
    quitAction->setEnabled(true);
}

} // namespace Orv
