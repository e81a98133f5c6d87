// SPDX-License-Identifier: GPL-3.0-or-later
#include "Orv/Tray.h"

#include "AAC/EE/Backends.h"
#include "AAC/EE/Events.h"
#include "AAC/Reglages.h"
#include "Kep/Device.h"
#include "Kep/Source.h"
#include "Orv/Affichage.h"
#include "Orv/ApercuSuivi.h"
#include "Orv/Donnees.h"
#include "Orv/Guide.h"
#include "Orv/Icones.h"
#include "Orv/MenuWebcam.h"
#include "Orv/Notifications.h"
#include "Orv/Parametres.h"
#include "Orv/Tools.h"
#include "UI/UIKep.h"
#include "UI/UIReglages.h"

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QIcon>
#include <QMenu>

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace Orv {

namespace {
const char* const iconeBleue = ":/images/icone_bleue.png";
const char* const iconeVerte = ":/images/icone_verte.png";
const char* const iconeMauve = ":/images/icone_mauve.png";
const char* const iconeJaune = ":/images/icone_jaune.png";
const char* const iconeRouge = ":/images/icone_rouge.png";

const char* const titreBulle = "Orvane";

Tray::FinForcee& finForcee()
{
    static Tray::FinForcee fin;
    return fin;
}

using Orv::Tools::EtatCalibrage;

// What is wrong with a file, or empty when it holds a calibration or simply is not there.
QString probleme(EtatCalibrage etat, bool pluriel)
{
    if (etat == EtatCalibrage::ENDOMMAGE)
        return pluriel ? QCoreApplication::translate("Orv::Tray", "endommagés")
                       : QCoreApplication::translate("Orv::Tray", "endommagé");
    if (etat == EtatCalibrage::ILLISIBLE)
        return pluriel ? QCoreApplication::translate("Orv::Tray", "illisibles")
                       : QCoreApplication::translate("Orv::Tray", "illisible");
    return QString();
}

// The balloon of a check that found a file it cannot use: which calibration, what is wrong
// with it, and what is left to do. Empty when nothing is damaged or unreadable.
QString messageDefauts(EtatCalibrage couleurs, EtatCalibrage mouvement)
{
    const QString c = probleme(couleurs, false);
    const QString m = probleme(mouvement, false);
    QString quoi;
    QString faire = QCoreApplication::translate("Orv::Tray", "le refaire");
    if (!c.isEmpty() && !m.isEmpty()) {
        quoi =
            couleurs == mouvement
                ? QCoreApplication::translate("Orv::Tray",
                                              "les calibrages des couleurs et du mouvement sont %1")
                      .arg(probleme(couleurs, true))
                : QCoreApplication::translate("Orv::Tray",
                                              "le calibrage des couleurs est %1 et le calibrage du "
                                              "mouvement est %2")
                      .arg(c, m);
        faire = QCoreApplication::translate("Orv::Tray", "les refaire");
    } else if (!c.isEmpty()) {
        quoi = QCoreApplication::translate("Orv::Tray", "le calibrage des couleurs est %1").arg(c);
        if (mouvement == EtatCalibrage::ABSENT)
            faire += QCoreApplication::translate("Orv::Tray", " et calibrer le mouvement");
    } else if (!m.isEmpty()) {
        quoi = QCoreApplication::translate("Orv::Tray", "le calibrage du mouvement est %1").arg(m);
        if (couleurs == EtatCalibrage::ABSENT)
            faire += QCoreApplication::translate("Orv::Tray", " et calibrer les couleurs");
    } else {
        return QString();
    }
    return QCoreApplication::translate(
               "Orv::Tray", "Attention, %1 : pour pouvoir utiliser Orvane vous devez %2.")
        .arg(quoi, faire);
}

// The balloon of a video file played as the camera that gave no first frame, naming it.
QString messageVideo(const QString& fichier)
{
    const QFileInfo info(fichier);
    if (!info.exists())
        return QCoreApplication::translate(
                   "Orv::Tray", "Attention, la vidéo « %1 » est introuvable : le suivi est "
                                "arrêté.")
            .arg(fichier);
    return QCoreApplication::translate(
               "Orv::Tray", "Attention, la vidéo « %1 » n'a pas pu être lue : le suivi est "
                            "arrêté.")
        .arg(fichier);
}

// The balloon of a run that ended by itself.
QString messageFin(AAC::Acquisition::Fin fin, const QString& fichier)
{
    using AAC::Acquisition;
    switch (fin) {
    case Acquisition::ARRET_DEMANDE:
        return QString();
    case Acquisition::WEBCAM_ABSENTE:
        if (Kep::Source::genre(Kep::Device::getSource()) == Kep::Source::FICHIER)
            return messageVideo(Kep::Device::getSource());
        return QCoreApplication::translate(
            "Orv::Tray", "Attention, aucune webcam n'a pu être ouverte : le suivi est "
                         "arrêté.");
    case Acquisition::WEBCAM_PERDUE:
        return QCoreApplication::translate(
            "Orv::Tray", "Attention, la webcam n'envoie plus d'images : le suivi est "
                         "arrêté.");
    default:
        break;
    }
    const bool couleurs =
        fin == Acquisition::COULEURS_ILLISIBLES || fin == Acquisition::COULEURS_ENDOMMAGEES;
    const QString calibrage =
        couleurs ? QCoreApplication::translate("Orv::Tray", "le calibrage des couleurs")
                 : QCoreApplication::translate("Orv::Tray", "le calibrage du mouvement");
    if (fin == Acquisition::COULEURS_ENDOMMAGEES || fin == Acquisition::MOUVEMENT_ENDOMMAGE)
        return QCoreApplication::translate(
                   "Orv::Tray", "Attention, %1 est endommagé (%2) : le suivi est arrêté, vous "
                                "devez le refaire.")
            .arg(calibrage, fichier);
    return QCoreApplication::translate(
               "Orv::Tray", "Attention, %1 n'a pas pu être lu (%2) : le suivi est arrêté.")
        .arg(calibrage, fichier);
}

// The tooltip's word on the calibration after a check: which one is still to be done.
QString etatCalibrage(bool couleurs, bool mouvement)
{
    if (couleurs && mouvement)
        return QCoreApplication::translate("Orv::Tray", "prêt");
    if (couleurs)
        return QCoreApplication::translate("Orv::Tray", "calibrage du mouvement à faire");
    if (mouvement)
        return QCoreApplication::translate("Orv::Tray", "calibrage des couleurs à faire");
    return QCoreApplication::translate("Orv::Tray",
                                       "calibrage des couleurs et du mouvement à faire");
}
} // namespace

void Tray::setFinForcee(FinForcee fin)
{
    finForcee() = std::move(fin);
}

Tray::Tray() : QSystemTrayIcon(nullptr)
{
    // Where no one could see the tray nor the window that stands for it (FenetreSansZone).
    if (!QSystemTrayIcon::isSystemTrayAvailable() && !Affichage::visible()) {
        Affichage::signaleSansZone(
            tr("la plateforme %1 n'affiche rien").arg(Affichage::plateforme()));
        std::exit(0);
    }
    notifications = new Notifications(this);
    connect(notifications, &Notifications::clique, this, &QSystemTrayIcon::messageClicked);
    initVariables();
    createActions();
    createMenuIcon();
    running = false;
    // A capture thread still running when the process ends would be destroyed under its feet.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &Tray::libere);
}

Tray::~Tray()
{
    delete apercu;
    libere();
    setContextMenu(nullptr);
    delete trayMenu;
}

void Tray::start()
{
    // The check sets the state's icon, which must be there before show().
    terminateCalibrate();
    show();
    // Docking follows show() once; balloons sent later need not wait for it.
    attenteBulle.start();
    signaleSansBackend();
}

void Tray::afficheMessage(const QString& titre, const QString& message,
                          QSystemTrayIcon::MessageIcon icone, int duree)
{
    // A balloon from before start() waits from its own time.
    if (!attenteBulle.isValid())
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
    // A notification server places its notifications itself.
    const bool place =
        (ici.isValid() && ici.topLeft() != QPoint(0, 0)) || notifications->parLeBus();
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
        if (!notifications->envoie(b.titre, b.message, b.icone, b.duree))
            showMessage(b.titre, b.message, b.icone, b.duree);
}

void Tray::initVariables()
{
    calibrationWindow = nullptr;
    acquisition = nullptr;
    sondeBulle.setInterval(50);
    connect(&sondeBulle, &QTimer::timeout, this, &Tray::montreBulle);
    // One timer for the runs' openings, restarted at each run: no timer left per run.
    bornageOuverture.setSingleShot(true);
    bornageOuverture.setInterval(AAC::Reglages::DELAI_OUVERTURE_CAMERA_MS);
    // Precise: a coarse timer may fire a twentieth early.
    bornageOuverture.setTimerType(Qt::PreciseTimer);
    connect(&bornageOuverture, &QTimer::timeout, this,
            [this] { ouvertureTropLongue(numeroSuivi); });
}

void Tray::createActions()
{
    startStopAction = new QAction(tr("<^-_-^>"), this);
    startStopAction->setObjectName(QStringLiteral("startStopAction"));
    startStopAction->setIcon(icone(QString::fromUtf8(iconeBleue)));
    connect(startStopAction, &QAction::triggered, this, &Tray::startstop);

    calibrateAction = new QAction(tr("&Calibrage"), this);
    calibrateAction->setObjectName(QStringLiteral("calibrateAction"));
    calibrateAction->setIcon(icone(QString::fromUtf8(iconeMauve)));
    connect(calibrateAction, &QAction::triggered, this, &Tray::calibrate);

    helpAction = new QAction(tr("&Aide"), this);
    helpAction->setObjectName(QStringLiteral("helpAction"));
    helpAction->setIcon(icone(QString::fromUtf8(iconeJaune)));
    connect(helpAction, &QAction::triggered, this, &Tray::help);

    quitAction = new QAction(tr("&Quitter"), this);
    quitAction->setObjectName(QStringLiteral("quitAction"));
    quitAction->setIcon(icone(QString::fromUtf8(iconeRouge)));
    connect(quitAction, &QAction::triggered, QCoreApplication::instance(), &QCoreApplication::quit);

    createAutostartAction();
    createReglagesAction();
}

void Tray::createReglagesAction()
{
    reglagesAction = new QAction(tr("&Réglages"), this);
    reglagesAction->setObjectName(QStringLiteral("reglagesAction"));
    connect(reglagesAction, &QAction::triggered, this, &Tray::reglages);
}

void Tray::reglages()
{
    if (reglagesWindow) {
        reglagesWindow->raise();
        reglagesWindow->activateWindow();
        return;
    }
    reglagesWindow = new UIReglages();
    reglagesWindow->setAttribute(Qt::WA_DeleteOnClose);
    reglagesWindow->setSuiviEnCours(running);
    reglagesWindow->show();
}

void Tray::createAutostartAction()
{
    autostartAction = new QAction(tr("Lancer à l'ouverture de session"), this);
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
    // Whatever the state: stopped, the view says so and offers to start.
    apercuAction = new QAction(tr("Aperçu du suivi"), this);
    apercuAction->setObjectName(QStringLiteral("apercuAction"));
    connect(apercuAction, &QAction::triggered, this, &Tray::montreApercu);
    trayMenu->addAction(apercuAction);
    // The camera is chosen when it may be opened anew, as calibration is.
    webcamMenu = new MenuWebcam(trayMenu);
    trayMenu->addMenu(webcamMenu);
    connect(calibrateAction, &QAction::enabledChanged, webcamMenu->menuAction(),
            &QAction::setEnabled);
    // The settings are changed when a run may start anew, as the camera is chosen.
    trayMenu->addAction(reglagesAction);
    connect(calibrateAction, &QAction::enabledChanged, reglagesAction, &QAction::setEnabled);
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
    setToolTip(tr("Orvane"));
    connect(this, &QSystemTrayIcon::activated, this, &Tray::iconActivated);
    connect(this, &QSystemTrayIcon::messageClicked, this, &Tray::bulleCliquee);
}

void Tray::startstop()
{
    // A run that cannot move the pointer would look as if it worked: say why instead.
    if (!running && signaleSansBackend())
        return;
    if (!running) {
        startStopAction->setText(tr("&Stop"));
        calibrateAction->setEnabled(false);
        setIcon(icone(QString::fromUtf8(iconeVerte)));
        startStopAction->setIcon(icone(QString::fromUtf8(iconeVerte)));
        running = true;
        montreEtat(tr("suivi en cours"));
        // The previous run still holds the camera until its thread has ended.
        if (acquisition)
            demarrageEnAttente = true;
        else
            lance();
    } else {
        montreArret();
        demarrageEnAttente = false;
        if (acquisition)
            acquisition->setState(Kep::Tools::ARRET);
    }
}

// The ready state: what "&Stop" shows, and what a run that ended by itself comes back to.
void Tray::montreArret()
{
    startStopAction->setText(tr("&Start"));
    calibrateAction->setEnabled(true);
    setIcon(icone(QString::fromUtf8(iconeBleue)));
    startStopAction->setIcon(icone(QString::fromUtf8(iconeBleue)));
    running = false;
    montreEtat(tr("prêt"));
}

void Tray::lance()
{
    // The settings are read once, here: a change applies from the next start.
    acquisition = new AAC::Acquisition(Parametres::suivi());
    const quint64 numero = ++numeroSuivi;
    // Both come from the capture thread, queued, in this order; the run's number tells word
    // from a run that was deleted meanwhile.
    connect(acquisition, &AAC::Acquisition::terminee, this,
            [this, numero](AAC::Acquisition::Fin fin, const QString& fichier) {
                suiviTermine(numero, fin, fichier);
            });
    connect(acquisition, &QThread::finished, this, [this, numero] { acquisitionFinie(numero); });
    connect(acquisition, &AAC::Acquisition::avertissement, this, [this](const QString& m) {
        afficheMessage(QString::fromUtf8(titreBulle), m, QSystemTrayIcon::Warning,
                       AAC::Reglages::DUREE_BULLE_MS);
    });
    connect(acquisition, &AAC::Acquisition::enregistrement, this, [this](const QString& m) {
        afficheMessage(QString::fromUtf8(titreBulle), m, QSystemTrayIcon::Information,
                       AAC::Reglages::DUREE_BULLE_MS);
    });
    acquisition->start(QThread::InheritPriority);
    bornageOuverture.start();
}

// A run still opening its camera after the delay is given up: the tray is ready again, says
// that no webcam could be opened, and what was asked meanwhile is done. The thread is left to
// its camera call; it sees the stop if that ever returns.
void Tray::ouvertureTropLongue(quint64 numero)
{
    if (numero != numeroSuivi || !acquisition || acquisition->ouvertureFinie())
        return;
    AAC::Acquisition* run = acquisition;
    acquisition = nullptr;
    run->setState(Kep::Tools::ARRET);
    abandonnees << run;
    connect(run, &QThread::finished, this, [this, run] { abandonneeFinie(run); });
    const bool demande = demarrageEnAttente || calibrageEnAttente;
    if (running && !demande) {
        montreArret();
        afficheMessage(QString::fromUtf8(titreBulle),
                       messageFin(AAC::Acquisition::WEBCAM_ABSENTE, QString()),
                       QSystemTrayIcon::Warning, AAC::Reglages::DUREE_BULLE_MS);
    }
    // As when the run ends: the start or the window asked for meanwhile.
    faitEnAttente();
}

void Tray::abandonneeFinie(AAC::Acquisition* run)
{
    if (!abandonnees.removeOne(run))
        return;
    run->wait();
    delete run;
}

void Tray::suiviTermine(quint64 numero, AAC::Acquisition::Fin fin, const QString& fichier)
{
    // A run may decide that it ended by itself just before the user stops it: once something
    // newer is asked for (a start, the wizard), that run's end is no longer news.
    if (numero != numeroSuivi || fin == AAC::Acquisition::ARRET_DEMANDE || demarrageEnAttente ||
        calibrageEnAttente)
        return;
    // Only a run the tray did not stop ends by itself, so the tray still shows it running.
    montreArret();
    afficheMessage(QString::fromUtf8(titreBulle), messageFin(fin, fichier),
                   QSystemTrayIcon::Warning, AAC::Reglages::DUREE_BULLE_MS);
}

void Tray::acquisitionFinie(quint64 numero)
{
    if (numero != numeroSuivi || !acquisition)
        return;
    // finished() comes just before the thread is over: the wait is only that last step.
    acquisition->wait();
    delete acquisition;
    acquisition = nullptr;
    faitEnAttente();
}

void Tray::faitEnAttente()
{
    if (demarrageEnAttente) {
        demarrageEnAttente = false;
        lance();
    } else if (calibrageEnAttente) {
        calibrageEnAttente = false;
        ouvreCalibrage();
    }
}

bool Tray::arreteAcquisition(int delaiMs)
{
    if (!acquisition)
        return true;
    acquisition->setState(Kep::Tools::ARRET);
    return acquisition->wait(QDeadlineTimer(delaiMs));
}

// Stops the capture thread and lets go of the calibration window, whose threads end with it.
// A thread that does not end in time is left running, and the process ends without it.
void Tray::libere()
{
    demarrageEnAttente = false;
    calibrageEnAttente = false;
    // A run given up on its camera has been held there for seconds already: not waited for.
    bool abandonneesFinies = true;
    for (AAC::Acquisition* run : abandonnees)
        abandonneesFinies = abandonneesFinies && run->isFinished();
    const bool courantFini = arreteAcquisition(DELAI_QUITTER);
    if (!courantFini) {
        // The controller is not held by the camera: stopping it releases the buttons.
        acquisition->arreteControleurDans(DELAI_QUITTER);
    }
    const bool suiviFini = courantFini && abandonneesFinies;
    const bool fenetreFinie = !calibrationWindow || calibrationWindow->arrete(DELAI_QUITTER);
    if (!suiviFini || !fenetreFinie) {
        std::cout << "Arret force, un fil de travail ne repond plus : "
                  << (suiviFini ? "calibrage" : "suivi") << std::endl;
        if (finForcee()) {
            finForcee()();
            return;
        }
        std::cout.flush();
        std::fflush(nullptr);
        std::_Exit(0);
    }
    delete acquisition;
    acquisition = nullptr;
    for (AAC::Acquisition* run : abandonnees) {
        run->wait();
        delete run;
    }
    abandonnees.clear();
    delete calibrationWindow;
    calibrationWindow = nullptr;
    delete reglagesWindow;
}

// Shows why the mouse events cannot be posted, if they cannot; true then.
bool Tray::signaleSansBackend()
{
    const QString pourquoi = AAC::EE::empechement(AAC::EE::Events::getBackend());
    if (pourquoi.isEmpty())
        return false;
    afficheMessage(QString::fromUtf8(titreBulle), pourquoi, QSystemTrayIcon::Warning,
                   AAC::Reglages::DUREE_BULLE_MS);
    return true;
}

void Tray::calibrate()
{
    calibrateAction->setEnabled(false);
    startStopAction->setEnabled(false);
    calibrageEnCours = true;
    montreEtat(tr("calibrage en cours"));
    // The run being stopped still holds the camera the window would open; "&Quitter" stays
    // until the window is there, in case that run never ends.
    if (acquisition) {
        calibrageEnAttente = true;
        return;
    }
    ouvreCalibrage();
}

void Tray::ouvreCalibrage()
{
    quitAction->setEnabled(false);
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
                       tr("Le guide d'utilisation est introuvable : Orvane n'est "
                          "peut-être pas installé en entier."),
                       QSystemTrayIcon::Warning, AAC::Reglages::DUREE_BULLE_MS);
        return;
    }
    ouvreDansLeNavigateur(chemin, this, [this, titre, chemin] {
        afficheMessage(titre,
                       tr("Le guide d'utilisation n'a pas pu être ouvert : aucun "
                          "navigateur n'a répondu. Vous le trouverez ici : %1")
                           .arg(chemin),
                       QSystemTrayIcon::Warning, AAC::Reglages::DUREE_BULLE_MS);
    });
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
    setToolTip(tr("Orvane — %1").arg(etat) + QLatin1Char('\n') + texteClic());
    // A dialog left open across a start says that its changes wait for the next one.
    if (reglagesWindow)
        reglagesWindow->setSuiviEnCours(running);
    emit etatChange();
}

// The balloon that says a calibration is missing is the way in for a new user: a click on any
// balloon then opens the calibration window, as "&Calibrage" would.
void Tray::bulleCliquee()
{
    // Qt's own balloon says it was clicked whatever the button; a right click, as on the icon
    // beneath it to reach the menu, only closes it.
    if (QGuiApplication::mouseButtons() & Qt::RightButton)
        return;
    if (!calibrageComplet && calibrateAction->isEnabled())
        calibrate();
}

void Tray::terminateCalibrate()
{
    if (calibrationWindow)
        calibrationWindow->disconnect();
    calibrageEnCours = false;
    calibrateAction->setEnabled(true);

    const EtatCalibrage etatCouleurs = Orv::Tools::Divers::verifiePoints(
        Orv::Tools::Fichiers::couleurs(), Orv::Tools::Calibrage::COULEURS);
    const EtatCalibrage etatMouvement = Orv::Tools::Divers::verifiePoints(
        Orv::Tools::Fichiers::mouvement(), Orv::Tools::Calibrage::MOUVEMENT);
    // A file that does not hold a calibration counts as missing, and its balloon says so.
    const bool couleurs = etatCouleurs == EtatCalibrage::VALIDE;
    const bool mouvement = etatMouvement == EtatCalibrage::VALIDE;
    const QString defauts = messageDefauts(etatCouleurs, etatMouvement);
    const QString titre = QString::fromUtf8(titreBulle);
    const auto message = [&](const QString& texte, QSystemTrayIcon::MessageIcon icone) {
        messageCalibrage = defauts.isEmpty() ? texte : defauts;
        if (defauts.isEmpty())
            afficheMessage(titre, texte, icone, AAC::Reglages::DUREE_BULLE_MS);
        else
            afficheMessage(titre, defauts, QSystemTrayIcon::Warning, AAC::Reglages::DUREE_BULLE_MS);
    };

    if (couleurs && mouvement) {
        startStopAction->setText(tr("&Start"));
        setIcon(icone(QString::fromUtf8(iconeBleue)));
        startStopAction->setEnabled(true);
        message(tr("Vous pouvez maintenant utiliser Orvane : choisissez « Start » dans le menu de "
                   "l'icône."),
                QSystemTrayIcon::NoIcon);
    } else if (couleurs || mouvement) {
        startStopAction->setText(tr("<^-_-^>"));
        startStopAction->setEnabled(false);
        setIcon(icone(QString::fromUtf8(iconeJaune)));
        message(couleurs ? tr("Attention, pour pouvoir utiliser Orvane vous devez calibrer le "
                              "mouvement : choisissez « Calibrage » dans le menu de l'icône.")
                         : tr("Attention, pour pouvoir utiliser Orvane vous devez calibrer les "
                              "couleurs : choisissez « Calibrage » dans le menu de l'icône."),
                QSystemTrayIcon::Warning);
    } else {
        startStopAction->setText(tr("<^-_-^>"));
        startStopAction->setEnabled(false);
        setIcon(icone(QString::fromUtf8(iconeRouge)));
        message(
            tr("Pour pouvoir utiliser Orvane, vous devez d'abord calibrer le gant : cliquez sur ce "
               "message ou choisissez « Calibrage » dans le menu de l'icône."),
            QSystemTrayIcon::Information);
    }
    calibrageComplet = couleurs && mouvement;
    montreEtat(etatCalibrage(couleurs, mouvement));
    quitAction->setEnabled(true);
}

} // namespace Orv
