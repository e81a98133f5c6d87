// SPDX-License-Identifier: GPL-3.0-or-later
#include "UI/UIKep.h"

#include "AAC/Reglages.h"
#include "Kep/DisplayCouleurs.h"
#include "Kep/DisplayMouvement.h"
#include "Kep/Seuil.h"
#include "Kep/Webcam.h"
#include "Orv/Sauvegarde.h"
#include "Orv/Tools.h"

#include "Orv/Icones.h"

#include <QCloseEvent>
#include <QDeadlineTimer>
#include <QIcon>
#include <QSaveFile>
#include <QTextDocument>
#include <QTextStream>

#include <algorithm>
#include <cmath>

namespace {

// Where the displays sit in their box: below its title, with a margin, and the size the
// window opens at (the camera's own 640 x 480).
const int MARGE_IMAGE = 15;
// The top offset is larger than the side margin because the box's title takes that space;
// zoneImage() subtracts the same values from the box.
const int HAUT_IMAGE = 25;
// These two also give zoneImage() its 4:3 ratio, so changing one alone alters the shape of the
// picture as well as the opening size.
const int LARGEUR_IMAGE = 640;
const int HAUTEUR_IMAGE = 480;

// QT_TRANSLATE_NOOP only marks a text for extraction; the translation is looked up by tr() where
// the text is shown. The "UIKep" context must stay equal to the class name, or tr() no longer
// finds the entry.
const char* const texteAccueil = QT_TRANSLATE_NOOP(
    "UIKep",
    "Bonjour, nous allons procéder au calibrage du gant.\n"
    "Veuillez prendre le temps de bien lire les instructions.\n"
    "Le calibrage se fait en 2 étapes :\n"
    "- calibrage des couleurs ;\n"
    "- calibrage du mouvement.\n"
    "Vous pouvez choisir en bas à gauche le calibrage à effectuer. Cependant, la première fois, "
    "vous devez faire les 2 étapes.\n"
    "Cliquez sur le bouton « Commencer » après avoir choisi le calibrage à effectuer.\n");

// The two previews: the same start and end, and for the movement how to hold the fingers.
const char* const texteApercu = QT_TRANSLATE_NOOP(
    "UIKep",
    "Vous devriez voir apparaître les images de votre webcam à l'écran. Si ce n'est pas le cas, "
    "consultez l'aide.\n"
    "L'image est montrée comme dans un miroir. Si elle est à l'envers, il vous suffit de "
    "retourner la webcam ou d'appuyer sur le bouton « Rotation ».\n"
    "Vous devez tout d'abord positionner la webcam de manière à ce qu'elle soit face à vous.\n"
    "Ensuite, mettez le gant de contrôle puis allumez les diodes.\n"
    "Positionnez le gant et vos doigts de telle manière que la webcam affiche les 3 diodes "
    "distinctement sur l'image.\n");
// Goes between texteApercu and texteApercuCapture in etape21(), so its final newline keeps the
// next sentence on a line of its own.
const char* const texteApercuDoigts = QT_TRANSLATE_NOOP(
    "UIKep", "Positionnez vos doigts de manière à ce que cette position corresponde à un "
             "déplacement (doigts légèrement écartés).\n");
const char* const texteApercuCapture = QT_TRANSLATE_NOOP(
    "UIKep",
    "Ne bougez plus le gant et, avec votre autre main, appuyez sur le bouton « Capture ».");

const char* const texteRectangles = QT_TRANSLATE_NOOP(
    "UIKep",
    "Vous devez entourer chacune des 3 diodes sur l'image par un rectangle.\n"
    "Pour cela, cliquez gauche, maintenez le clic et entourez la zone qui correspond à la "
    "diode.\n"
    "Relâchez le bouton de la souris pour valider. Pour annuler un rectangle, il suffit de "
    "cliquer droit dessus.\n"
    "Attention : il est important de bien faire cette étape et d'entourer au mieux les 3 "
    "diodes.\n"
    "Vous pouvez ensuite choisir le type de détection dans le menu déroulant ; il est toutefois "
    "conseillé de laisser celui par défaut, la détection large.\n"
    "Une fois les 3 diodes entourées, cliquez sur le bouton « Calcul ».");

const char* const texteCalcul =
    QT_TRANSLATE_NOOP("UIKep", "Calcul du seuil en cours, veuillez patienter…");

const char* const texteSeuil = QT_TRANSLATE_NOOP(
    "UIKep", "À l'écran apparaît une image en noir et blanc qui indique l'emplacement des diodes.\n"
             "Cliquez droit sur les zones que vous avez précédemment créées pour les faire "
             "disparaître.\n"
             "Il doit y avoir des pixels blancs sous chacune de ces zones.\n"
             "Si ce n'est pas le cas, il est préférable de recommencer le calibrage des couleurs : "
             "fermez cette fenêtre, puis rouvrez-la.\n"
             "Sinon, cliquez sur le bouton « Enregistrer » pour enregistrer le calibrage.");

// Ends with a newline because etape15() appends the text from suite() to it.
const char* const texteCouleursEnregistre = QT_TRANSLATE_NOOP(
    "UIKep", "Félicitations, le calibrage des couleurs a été enregistré avec succès.\n");

const char* const texteCentres = QT_TRANSLATE_NOOP(
    "UIKep", "Vous devez cliquer sur le centre de chacune des 3 diodes.\n"
             "Pour annuler un rond, il suffit de cliquer droit dessus.\n"
             "Attention : il est important de bien faire cette étape.\n"
             "Une fois les 3 diodes marquées, cliquez sur le bouton « Enregistrer ».");

// Marks too close to track with: the marking is done again.
const char* const texteMarquesProches = QT_TRANSLATE_NOOP(
    "UIKep", "Les 3 ronds sont trop proches les uns des autres : il faut au moins %1 pixels "
             "entre deux ronds.\n"
             "Cliquez à nouveau sur le centre de chacune des 3 diodes, puis enregistrez.\n"
             "Si les diodes se touchent sur l'image, choisissez à nouveau le calibrage du "
             "mouvement et écartez légèrement les doigts.\n");

const char* const texteMouvementEnregistre = QT_TRANSLATE_NOOP(
    "UIKep", "Félicitations, le calibrage du mouvement a été enregistré avec succès.\n");

// What comes after a saved calibration: the other one when it is still to be done, else Start.
const char* const texteResteMouvement = QT_TRANSLATE_NOOP(
    "UIKep", "Il reste à calibrer le mouvement : choisissez « Calibrage du mouvement » en bas à "
             "gauche, puis cliquez sur le bouton « Retour ».");
const char* const texteResteCouleurs = QT_TRANSLATE_NOOP(
    "UIKep", "Il reste à calibrer les couleurs : choisissez « Calibrage des couleurs » en bas à "
             "gauche, puis cliquez sur le bouton « Retour ».");
const char* const texteFini = QT_TRANSLATE_NOOP(
    "UIKep", "Le calibrage est terminé : fermez cette fenêtre, puis choisissez « Start » dans le "
             "menu de l'icône d'Orvane pour piloter le pointeur.");

const char* const texteSansWebcam = QT_TRANSLATE_NOOP(
    "UIKep",
    "Aucune webcam n'a été trouvée.\n"
    "Vérifiez qu'elle est bien branchée et qu'aucun autre programme ne l'utilise, puis cliquez "
    "sur le bouton « Commencer » pour réessayer.");

const char* const texteEchec =
    QT_TRANSLATE_NOOP("UIKep", "Le calibrage n'a pas pu être enregistré, consultez l'aide pour "
                               "plus d'informations.\n");

// Writes one calibration line of three pairs. Through a save file, so that the previous
// calibration stays intact unless the whole new line has reached the disk; the folder is
// synced after the rename, so that the new name is on the disk too.
bool ecrireCalibrage(const QString& chemin, const QPoint (&paires)[3])
{
    // A save killed before its rename leaves its temporary file; any earlier one goes now.
    Orv::Sauvegarde::effaceRestes(Orv::Tools::Fichiers::couleurs());
    // Leftovers of both calibrations are cleared whichever one is being written, so those of one
    // do not have to wait until that same calibration is done again.
    Orv::Sauvegarde::effaceRestes(Orv::Tools::Fichiers::mouvement());
    QSaveFile file(chemin);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    QTextStream out(&file);
    // Gives one line of six numbers separated by spaces, such as "10 20 30 40 50 60" for (10,20),
    // (30,40) and (50,60). Qt::endl also flushes the stream, so a write that fails has shown up by
    // the time status() is tested.
    out << paires[0].x() << " " << paires[0].y() << " " << paires[1].x() << " " << paires[1].y()
        << " " << paires[2].x() << " " << paires[2].y() << Qt::endl;
    if (out.status() != QTextStream::Ok) {
        // Drops the temporary file's content, so the calibration already on disk is left as it
        // was.
        file.cancelWriting();
        return false;
    }
    // The order matters: commit() renames the new file into place, and the folder is synced only
    // if that worked. When the sync is what fails, the new line already stands under its name
    // although the caller gets false.
    return file.commit() && Orv::Sauvegarde::synchroniseDossier(chemin);
}

} // namespace

UIKep::UIKep(QWidget* parent) : QWidget(parent)
{
    // Creates the widgets used below, so it has to come before any connection or child is made.
    setupUi(this);
    connect(this, &UIKep::updateText, textBrowser_Control, &QTextBrowser::setPlainText);

    setWindowIcon(QIcon::fromTheme(QStringLiteral("orvane"),
                                   Orv::icone(QStringLiteral(":/images/icone_mauve.png"))));

    // Both displays get the same place in the box, one over the other; apercu() hides one and
    // shows the other.
    displayCouleurs = new Kep::DisplayCouleurs(groupBox_Visualisation);
    displayCouleurs->setGeometry(MARGE_IMAGE, HAUT_IMAGE, LARGEUR_IMAGE, HAUTEUR_IMAGE);
    displayCouleurs->setObjectName(QStringLiteral("Fenetre de visualisation"));
    // A disabled widget gets no mouse input, so nothing can be marked until etape12() or etape14()
    // enables the display.
    displayCouleurs->setEnabled(false);

    displayMouvement = new Kep::DisplayMouvement(groupBox_Visualisation);
    displayMouvement->setGeometry(MARGE_IMAGE, HAUT_IMAGE, LARGEUR_IMAGE, HAUTEUR_IMAGE);
    displayMouvement->setObjectName(QStringLiteral("Fenetre de visualisation"));
    displayMouvement->setEnabled(false);

    // The displays follow their box, the instructions their text.
    groupBox_Visualisation->installEventFilter(this);
    textBrowser_Control->installEventFilter(this);

    // Has no parent to delete it: the destructor does so, once the thread has ended.
    webcam = new Kep::Webcam(nullptr);
    connect(webcam, &Kep::Webcam::updateFPS, lineEdit_FPS, &QLineEdit::setText);
    connect(webcam, &Kep::Webcam::premiereImage, this, &UIKep::imageArrivee);
    connect(webcam, &Kep::Webcam::aucuneImage, this, &UIKep::sansWebcam);

    seuil = new Kep::Seuil(displayCouleurs, Kep::Tools::LARGE);
    // The search reads the rectangles and the display's size: they move only once it is over.
    connect(seuil, &QThread::finished, this, &UIKep::placeImages);

    start();

    // Opens with the picture at the camera's own size, and may then be made smaller.
    const QSize plus = groupBox_Visualisation->minimumSize();
    // The box is held at 670 x 520 (640 plus two margins of 15, 480 plus 25 and 15) while the
    // window is sized, so that the size hint includes the whole picture. The former minimum, kept
    // in `plus`, is put back at the end.
    groupBox_Visualisation->setMinimumSize(LARGEUR_IMAGE + 2 * MARGE_IMAGE,
                                           HAUTEUR_IMAGE + HAUT_IMAGE + MARGE_IMAGE);
    // Not adjustSize(), which keeps a window within two thirds of the screen.
    for (int i = 0; i < 2; ++i) {
        // The height of the instructions depends on the panel's width, and their fixed height
        // changes the window's size hint in turn. The second pass measures at the width the first
        // one produced, and the lines after the loop apply the last height found.
        layout()->activate();
        resize(sizeHint());
        ajusteInstructions();
    }
    layout()->activate();
    resize(sizeHint());
    groupBox_Visualisation->setMinimumSize(plus);
}

UIKep::~UIKep()
{
    // The search reads displayCouleurs and the preview draws into a display: both threads
    // must have ended before anything they use goes away.
    if (seuil)
        seuil->wait();
    if (webcam) {
        // The stop has to be asked for before the wait, which has no time limit. A caller that
        // must not block for long calls arrete() first.
        webcam->setEtatWebcam(Kep::Tools::ARRET);
        webcam->wait();
    }
    // The displays are children of the group box. Deleting them here removes them from it, so Qt's
    // own clean-up of children does not delete them a second time.
    delete displayMouvement;
    delete displayCouleurs;
    delete webcam;
    delete seuil;
}

void UIKep::suivant(void (UIKep::*etape)())
{
    // Without this, a click would still run the slots of the step before along with the new one,
    // among them the three that apercu() connects.
    pushButton_Control->disconnect();
    connect(pushButton_Control, &QPushButton::clicked, this, etape);
}

// Sets the window to its first screen. It appends to both lists, so it is run once, by the
// constructor: a second call would show the choices twice.
void UIKep::start()
{
    suivant(&UIKep::etapeChoix);

    comboBox_Heuristique->setEnabled(false);
    // The heuristic travels as item data, which etape13() reads back, so neither the translated
    // label nor the position in the list matters.
    comboBox_Heuristique->addItem(tr("Détection large"), Kep::Tools::LARGE);
    comboBox_Heuristique->addItem(tr("Détection fine"), Kep::Tools::FINE);

    comboBox_Etape->setEnabled(true);
    // The numbers 0 and 1 are the cases that etapeChoix() switches on; keep the two in step.
    comboBox_Etape->addItem(tr("Calibrage des couleurs"), 0);
    comboBox_Etape->addItem(tr("Calibrage du mouvement"), 1);

    pushButton_Rotation->setEnabled(false);
    pushButton_Rotation->setText(tr("Rotation"));

    pushButton_Control->setEnabled(true);
    pushButton_Control->setText(tr("Commencer"));

    emit updateText(tr(texteAccueil));
}

// etape12() and etape22() connect the display's signal of the same name here, so the action button
// follows the flag the display sends. etape13() and etape23() cut that link again.
void UIKep::existe(bool flag)
{
    pushButton_Control->setEnabled(flag);
}

void UIKep::etapeChoix()
{
    // With no entry selected, the data is invalid and toInt() gives 0, which leads to the colour
    // procedure.
    switch (comboBox_Etape->currentData(Qt::UserRole).toInt()) {
    case 0:
        etape11();
        break;
    case 1:
        etape21();
        break;
    default:
        break;
    }
}

void UIKep::apercu(Kep::Display* shown, Kep::Display* hidden, void (UIKep::*capture)())
{
    // The choice is locked while a procedure runs; the last step of each, or sansWebcam(), opens
    // it again.
    comboBox_Etape->setEnabled(false);
    hidden->hide();
    shown->show();

    // The display is handed over before the preview starts, so that the frames go to the one being
    // shown. The same changeState() is connected to the button below, where it stops the preview.
    webcam->setDisplay(shown);
    webcam->changeState();

    // The preview is asked to stop first, so that its last frame stays on the display.
    pushButton_Control->disconnect();
    // Slots run in the order they were connected: the flag drops first, so that a preview ending
    // without a frame is no longer reported as a missing webcam, then the preview is stopped, then
    // the capture step runs.
    connect(pushButton_Control, &QPushButton::clicked, this, [this] { attendImage = false; });
    connect(pushButton_Control, &QPushButton::clicked, webcam, &Kep::Webcam::changeState);
    connect(pushButton_Control, &QPushButton::clicked, this, capture);

    // Both procedures share this button. Without the disconnect, a click after a second preview
    // would turn the picture twice or turn the hidden display too.
    pushButton_Rotation->disconnect();
    connect(pushButton_Rotation, &QPushButton::clicked, shown, &Kep::Display::switchRotation);
    pushButton_Rotation->setEnabled(true);

    pushButton_Control->setText(tr("Capture"));
    // Nothing to capture until the webcam has sent a frame.
    pushButton_Control->setEnabled(false);
    attendImage = true;
}

void UIKep::imageArrivee()
{
    // A frame signal that arrives after "Capture" must not enable the button, which etape12() or
    // etape22() has just disabled until the marks are there.
    if (attendImage)
        pushButton_Control->setEnabled(true);
}

// Back to the choice of procedure, so that the user can try again once the webcam is there.
void UIKep::sansWebcam()
{
    // Ignores a preview that ends without a frame once nobody waits for one, after "Capture" or
    // after the window was closed.
    if (!attendImage)
        return;
    attendImage = false;
    pushButton_Rotation->setEnabled(false);
    comboBox_Etape->setEnabled(true);
    // Also removes the preview's connections, so that the next click starts a procedure afresh
    // instead of toggling the webcam.
    suivant(&UIKep::etapeChoix);
    pushButton_Control->setText(tr("Commencer"));
    pushButton_Control->setEnabled(true);
    emit updateText(tr(texteSansWebcam));
}

// First step of the colour procedure. It goes on through etape12() (rectangles), etape13()
// (search), etape14() (result) and etape15() (saving), then returns to etapeChoix().
void UIKep::etape11()
{
    apercu(displayCouleurs, displayMouvement, &UIKep::etape12);
    emit updateText(tr(texteApercu) + tr(texteApercuCapture));
}

void UIKep::etape12()
{
    // The preview's connections go now; if they stayed, the click on "Calcul" would call
    // changeState() once more and start the webcam again.
    pushButton_Control->disconnect();
    connect(displayCouleurs, &Kep::Display::existe, this, &UIKep::existe);
    connect(pushButton_Control, &QPushButton::clicked, this, &UIKep::etape13);

    pushButton_Rotation->setEnabled(false);
    // Stays off until the display sends existe(true), so the search cannot be started before then.
    pushButton_Control->setEnabled(false);

    displayCouleurs->setEnabled(true);
    comboBox_Heuristique->setEnabled(true);

    pushButton_Control->setText(tr("Calcul"));
    emit updateText(tr(texteRectangles));
}

void UIKep::etape13()
{
    // The rectangles must not change while the search reads them, and a late existe signal must
    // not enable the button during it. The link is not made again in this procedure.
    displayCouleurs->disconnect();
    displayCouleurs->setEnabled(false);

    // The procedure can be run several times in one window and these connections are not removed
    // in between. Without UniqueConnection, a second run would call etape14() twice for one
    // search.
    connect(seuil, &Kep::Seuil::calculTermine, this, &UIKep::etape14, Qt::UniqueConnection);
    connect(seuil, &Kep::Seuil::rafraichitProgression, progressBar_Seuil, &QProgressBar::setValue,
            Qt::UniqueConnection);

    pushButton_Control->setEnabled(false);
    comboBox_Heuristique->setEnabled(false);

    emit updateText(tr(texteCalcul));
    progressBar_Seuil->setValue(0);

    // Set while the thread is not running yet, so that the search starts with the choice made in
    // the list.
    seuil->setHeuristique(static_cast<Kep::Tools::TYPE_HEURISTIQUE>(
        comboBox_Heuristique->currentData(Qt::UserRole).toInt()));

    // The preview may still be drawing the frame it had in hand when "Capture" was clicked;
    // the search must not read the picture while that frame replaces it.
    webcam->wait();
    // Returns at once: the search runs in its own thread and calculTermine leads on to etape14().
    // Until it ends, placeImages() leaves the displays where they are.
    seuil->start();
}

void UIKep::etape14()
{
    progressBar_Seuil->setValue(0);

    suivant(&UIKep::etape15);
    pushButton_Control->setEnabled(true);
    pushButton_Control->setText(tr("Enregistrer"));

    // The black and white result replaces the captured picture under the rectangles. The display
    // is enabled again so that they can be right-clicked away; since etape13() cut the existe
    // link, removing them does not disable "Enregistrer".
    displayCouleurs->updateQImage(seuil->getImageSeuil());
    displayCouleurs->setEnabled(true);

    emit updateText(tr(texteSeuil));
}

void UIKep::etape15()
{
    comboBox_Etape->setEnabled(true);

    // "Retour" leads to etapeChoix(), which reads the list enabled just above, so the user can
    // pick the other calibration before clicking. This holds after a failed save too.
    suivant(&UIKep::etapeChoix);
    pushButton_Control->setEnabled(true);
    pushButton_Control->setText(tr("Retour"));

    // The save comes first, and suite() is called only if it succeeded; otherwise the failure text
    // is shown alone.
    emit updateText(sauvegarde1()
                        ? tr(texteCouleursEnregistre) + suite(Orv::Tools::Calibrage::MOUVEMENT)
                        : tr(texteEchec));

    displayCouleurs->setEnabled(false);
    // Clears the marks so that the next run starts without them. The colour save does not need
    // them, as it reads the search's result.
    displayCouleurs->effaceElements();
}

// First step of the movement procedure, which has no search: etape22() collects the marks, then
// etape23() checks and saves them.
void UIKep::etape21()
{
    apercu(displayMouvement, displayCouleurs, &UIKep::etape22);
    emit updateText(tr(texteApercu) + tr(texteApercuDoigts) + tr(texteApercuCapture));
}

void UIKep::etape22()
{
    // Removes the preview's connections, as in etape12(), so that "Enregistrer" does not toggle
    // the webcam.
    pushButton_Control->disconnect();
    connect(displayMouvement, &Kep::Display::existe, this, &UIKep::existe);
    connect(pushButton_Control, &QPushButton::clicked, this, &UIKep::etape23);

    pushButton_Rotation->setEnabled(false);
    pushButton_Control->setEnabled(false);

    displayMouvement->setEnabled(true);

    pushButton_Control->setText(tr("Enregistrer"));
    emit updateText(tr(texteCentres));
}

void UIKep::etape23()
{
    // Marks that cannot be tracked with are not saved: the marking is done again.
    QVector<QPoint> marques;
    // Reads the first three rectangles without testing that they exist; what keeps this step back
    // until then is the button, disabled until existe(true) comes.
    for (int i = 0; i < 3; ++i)
        marques << displayMouvement->rectangles[i]->rectangle().center();
    if (Orv::Tools::Divers::verifieMarques(marques) != Orv::Tools::DefautMarques::AUCUN) {
        // The display stays enabled and linked to existe(), and the button still leads to this
        // step, so new marks can be placed and submitted without going through the preview again.
        displayMouvement->effaceElements();
        pushButton_Control->setEnabled(false);
        emit updateText(tr(texteMarquesProches).arg(AAC::Reglages::ECART_MIN_MARQUES));
        return;
    }
    comboBox_Etape->setEnabled(true);
    // Cut before the marks are erased below, so that an existe signal sent by the erasing could
    // not disable "Retour".
    displayMouvement->disconnect();

    suivant(&UIKep::etapeChoix);
    pushButton_Control->setEnabled(true);
    pushButton_Control->setText(tr("Retour"));

    // sauvegarde2() reads the marks from the display, so it has to run before effaceElements().
    emit updateText(sauvegarde2()
                        ? tr(texteMouvementEnregistre) + suite(Orv::Tools::Calibrage::COULEURS)
                        : tr(texteEchec));

    displayMouvement->setEnabled(false);
    displayMouvement->effaceElements();
}

QString UIKep::suite(Orv::Tools::Calibrage autre) const
{
    // `autre` is the calibration that was not just saved. Whatever state its file is in, other
    // than VALIDE, it counts as still to be done.
    const bool couleurs = autre == Orv::Tools::Calibrage::COULEURS;
    const QString chemin =
        couleurs ? Orv::Tools::Fichiers::couleurs() : Orv::Tools::Fichiers::mouvement();
    if (Orv::Tools::Divers::verifiePoints(chemin, autre) == Orv::Tools::EtatCalibrage::VALIDE)
        return tr(texteFini);
    return tr(couleurs ? texteResteCouleurs : texteResteMouvement);
}

bool UIKep::sauvegarde1()
{
    // Takes a copy of the search's result, so the search must have ended. The pairs are written in
    // the order red, green, blue.
    const Kep::Tools::Individu individu = *seuil->getIndividu();
    const QPoint paires[3] = {individu.rouge, individu.vert, individu.bleu};
    return ecrireCalibrage(Orv::Tools::Fichiers::couleurs(), paires);
}

bool UIKep::sauvegarde2()
{
    // The marks must still be on the display. The numbers written come from pointFichier(), not
    // from the centres that etape23() checks.
    QPoint paires[3];
    for (int i = 0; i < 3; ++i)
        paires[i] = displayMouvement->pointFichier(i);
    return ecrireCalibrage(Orv::Tools::Fichiers::mouvement(), paires);
}

QRect UIKep::zoneImage() const
{
    // With a box of 350 x 520 this leaves 320 x 480; the picture becomes 320 x 240, with 120
    // pixels free above and below it.
    const QRect dispo = groupBox_Visualisation->rect().adjusted(MARGE_IMAGE, HAUT_IMAGE,
                                                                -MARGE_IMAGE, -MARGE_IMAGE);
    // The largest 4:3 picture the box holds, centred in it.
    QSize t(LARGEUR_IMAGE, HAUTEUR_IMAGE);
    // A box smaller than its margins would leave an empty or negative size; the floor of 4 x 3
    // keeps the picture valid.
    t.scale(dispo.size().expandedTo(QSize(4, 3)), Qt::KeepAspectRatio);
    QRect r(QPoint(0, 0), t);
    r.moveCenter(dispo.center());
    return r;
}

void UIKep::placeImages()
{
    // A resize that comes during a search is skipped here and made good by the thread's finished
    // signal, which calls this method again. The null test covers resizes that come before the
    // constructor has created the search.
    if (seuil && seuil->isRunning())
        return;
    const QRect r = zoneImage();
    displayCouleurs->setGeometry(r);
    displayMouvement->setGeometry(r);
}

void UIKep::ajusteInstructions()
{
    // As high as the longest step's text at the panel's width: every step in sight without
    // scrolling, and the picture above does not move from one step to the next.
    const int largeur = textBrowser_Control->width() - 2 * textBrowser_Control->frameWidth();
    // The last entry is the text on screen now, which covers the messages that are not listed,
    // such as the one for a search in progress or a failed save.
    const QString textes[] = {tr(texteAccueil),
                              tr(texteApercu) + tr(texteApercuCapture),
                              tr(texteApercu) + tr(texteApercuDoigts) + tr(texteApercuCapture),
                              tr(texteRectangles),
                              tr(texteSeuil),
                              tr(texteCouleursEnregistre) + tr(texteResteMouvement),
                              tr(texteMouvementEnregistre) + tr(texteResteCouleurs),
                              tr(texteCouleursEnregistre) + tr(texteFini),
                              tr(texteCentres),
                              tr(texteMarquesProches).arg(AAC::Reglages::ECART_MIN_MARQUES),
                              tr(texteSansWebcam),
                              textBrowser_Control->toPlainText()};
    // An off-screen document with the browser's font, margin and width breaks the lines as the
    // browser does, so the texts can be measured without being shown.
    QTextDocument d;
    d.setDefaultFont(textBrowser_Control->font());
    d.setDocumentMargin(textBrowser_Control->document()->documentMargin());
    // Before the first layout the width may be tiny, and a negative text width would mean no
    // wrapping at all, hence the floor of 1.
    d.setTextWidth(std::max(1, largeur));
    int h = 0;
    for (const QString& t : textes) {
        d.setPlainText(t);
        // Heights are fractional and rounded up, since a missing fraction of a pixel would bring
        // scrolling back: 180.4 gives 181, and a frame of 1 then makes 183.
        h = std::max(h, int(std::ceil(d.size().height())));
    }
    h += 2 * textBrowser_Control->frameWidth();
    // setFixedHeight() causes a resize, which leads back here through eventFilter(); testing first
    // ends that loop. The minimum is tested too, as the height may match before it has been fixed.
    if (textBrowser_Control->height() != h || textBrowser_Control->minimumHeight() != h)
        textBrowser_Control->setFixedHeight(h);
}

bool UIKep::eventFilter(QObject* objet, QEvent* event)
{
    if (event->type() == QEvent::Resize) {
        if (objet == groupBox_Visualisation)
            placeImages();
        else if (objet == textBrowser_Control)
            ajusteInstructions();
    }
    // The event is passed on, so both widgets still handle their own resize.
    return QWidget::eventFilter(objet, event);
}

bool UIKep::arrete(int delaiMs)
{
    // One deadline serves both waits: with 3000 ms, a preview that takes 1000 leaves 2000 for the
    // search. The search is not asked to stop, only waited for.
    const QDeadlineTimer fin(delaiMs);
    if (webcam) {
        webcam->setEtatWebcam(Kep::Tools::ARRET);
        if (!webcam->wait(fin))
            return false;
    }
    return !seuil || seuil->wait(fin);
}

void UIKep::closeEvent(QCloseEvent* event)
{
    // The window is hidden rather than closed, so the object and its displays live on; terminate()
    // tells whoever listens that the user is done.
    event->ignore();
    // Cleared before the preview is stopped, so that a preview ended here without a frame does not
    // bring up the missing webcam message. A running search is left to finish by itself.
    attendImage = false;
    if (webcam) {
        webcam->setEtatWebcam(Kep::Tools::ARRET);
        webcam->wait();
    }
    setVisible(false);
    emit terminate();
}
