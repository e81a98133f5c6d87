// SPDX-License-Identifier: GPL-3.0-or-later
// orvane-test: threads
// orvane-test: timeout 900
// The calibration wizard driven as a user would: clicks, rectangles and centre marks on the
// displays, a synthetic camera showing three LEDs, the real colour search and real files.

#include "support/ReferenceSearch.h"
#include "support/SyntheticCamera.h"
#include "support/TestMain.h"

#include "Kep/DisplayCouleurs.h"
#include "Kep/DisplayMouvement.h"
#include "Kep/Seuil.h"
#include "Kep/Webcam.h"
#include "Orv/Tools.h"
#include "UI/UIKep.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMutex>
#include <QProgressBar>
#include <QPushButton>
#include <QSemaphore>
#include <QTextBrowser>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <memory>
#include <sys/resource.h>
#include <vector>

namespace {

using Orv::Tools::Fichiers;

const int previewMs = 20000;
const int searchMs = 300000;

namespace texte {
const char* const accueil =
    "Bonjour, nous allons procéder au calibrage du gant.\nVeuillez prendre le temps de bien lire "
    "les instructions.\nLe calibrage se fait en 2 étapes :\n- calibrage des couleurs ;\n- "
    "calibrage du mouvement.\nVous pouvez choisir en bas à gauche le calibrage à effectuer. "
    "Cependant, la première fois, vous devez faire les 2 étapes.\nCliquez sur le bouton « "
    "Commencer "
    "» après avoir choisi le calibrage à effectuer.\n";
#define ORVANE_APERCU                                                                                 \
    "Vous devriez voir apparaître les images de votre webcam à l'écran. Si ce n'est pas le cas, "  \
    "consultez l'aide.\nL'image est montrée comme dans un miroir. Si elle est à l'envers, il "      \
    "vous "                                                                                           \
    "suffit de retourner la webcam ou d'appuyer sur le bouton « Rotation ».\nVous devez tout "      \
    "d'abord positionner la webcam de manière à ce qu'elle soit face à vous.\nEnsuite, mettez le " \
    "gant de contrôle puis allumez les diodes.\nPositionnez le gant et vos doigts de telle "         \
    "manière que la webcam affiche les 3 diodes distinctement sur l'image.\n"
#define ORVANE_CAPTURE                                                                             \
    "Ne bougez plus le gant et, avec votre autre main, appuyez sur le bouton « Capture »."
const char* const apercuCouleurs = ORVANE_APERCU ORVANE_CAPTURE;
const char* const apercuMouvement =
    ORVANE_APERCU "Positionnez vos doigts de manière à ce que cette position corresponde à un "
                  "déplacement (doigts légèrement écartés).\n" ORVANE_CAPTURE;
#undef ORVANE_APERCU
#undef ORVANE_CAPTURE
const char* const rectangles =
    "Vous devez entourer chacune des 3 diodes sur l'image par un rectangle.\nPour cela, cliquez "
    "gauche, maintenez le clic et entourez la zone qui correspond à la diode.\nRelâchez le bouton "
    "de la souris pour valider. Pour annuler un rectangle, il suffit de cliquer droit "
    "dessus.\nAttention : il est important de bien faire cette étape et d'entourer au mieux les 3 "
    "diodes.\nVous pouvez ensuite choisir le type de détection dans le menu déroulant ; il est "
    "toutefois conseillé de laisser celui par défaut, la détection large.\nUne fois les 3 diodes "
    "entourées, cliquez sur le bouton « Calcul ».";
const char* const calcul = "Calcul du seuil en cours, veuillez patienter…";
const char* const seuil =
    "À l'écran apparaît une image en noir et blanc qui indique l'emplacement des diodes.\nCliquez "
    "droit sur les zones que vous avez précédemment créées pour les faire disparaître.\nIl doit y "
    "avoir des pixels blancs sous chacune de ces zones.\nSi ce n'est pas le cas, il est préférable "
    "de recommencer le calibrage des couleurs : fermez cette fenêtre, puis rouvrez-la.\nSinon, "
    "cliquez sur le bouton « Enregistrer » pour enregistrer le calibrage.";
const char* const couleursEnregistre =
    "Félicitations, le calibrage des couleurs a été enregistré avec succès.\nIl reste à calibrer "
    "le "
    "mouvement : choisissez « Calibrage du mouvement » en bas à gauche, puis cliquez sur le bouton "
    "« Retour ».";
const char* const couleursEnregistreFini =
    "Félicitations, le calibrage des couleurs a été enregistré avec succès.\nLe calibrage est "
    "terminé : fermez cette fenêtre, puis choisissez « Start » dans le menu de l'icône d'Orvane "
    "pour piloter le pointeur.";
const char* const echec =
    "Le calibrage n'a pas pu être enregistré, consultez l'aide pour plus d'informations.\n";
const char* const centres =
    "Vous devez cliquer sur le centre de chacune des 3 diodes.\nPour annuler un rond, il suffit de "
    "cliquer droit dessus.\nAttention : il est important de bien faire cette étape.\nUne fois les "
    "3 "
    "diodes marquées, cliquez sur le bouton « Enregistrer ».";
const char* const mouvementEnregistre =
    "Félicitations, le calibrage du mouvement a été enregistré avec succès.\nIl reste à calibrer "
    "les couleurs : choisissez « Calibrage des couleurs » en bas à gauche, puis cliquez sur le "
    "bouton « Retour ».";
const char* const mouvementEnregistreFini =
    "Félicitations, le calibrage du mouvement a été enregistré avec succès.\nLe calibrage est "
    "terminé : fermez cette fenêtre, puis choisissez « Start » dans le menu de l'icône d'Orvane "
    "pour piloter le pointeur.";
} // namespace texte

// Three LEDs on a dark 160 x 120 frame, placed so that the half-turn maps the set onto itself
// (the mirror and the mirror turned then show it alike); a green patch in one corner tells
// which way the picture is shown.
const cv::Point leds[3] = {{30, 30}, {80, 60}, {129, 89}};
const int frameW = 160, frameH = 120;

// The same LEDs in display pixels (the 640 x 480 displays show the frame four times larger,
// mirrored, with a half-turn or not, which the symmetry makes alike), and one rectangle
// around each.
const QPoint ledsOnDisplay[3] = {{516, 120}, {320, 240}, {120, 356}};
// The rectangles differ in size, so that the LEDs fill different shares of them.
const QRect framing[3] = {QRect(QPoint(480, 84), QPoint(552, 156)),
                          QRect(QPoint(276, 196), QPoint(364, 284)),
                          QRect(QPoint(68, 304), QPoint(172, 408))};
// The same rectangles in picture pixels, as the search measures them: a quarter of each
// display coordinate and size, truncated.
const QRect framingOnPicture[3] = {QRect(120, 21, 18, 18), QRect(69, 49, 22, 22),
                                   QRect(17, 76, 26, 26)};

struct Camera {
    std::atomic<int> colour{0}; // 0 red LEDs, 1 blue LEDs
    std::atomic<int> opens{0};
    std::atomic<int> releases{0};

    // The next read waits (for `go`, or two seconds at most), as a slow camera would.
    std::atomic<bool> blockNext{false};
    QSemaphore reached, go;

    cv::VideoCapture* open()
    {
        ++opens;
        auto* cam = new OrvTest::SyntheticCamera([this](int, cv::Mat& m) {
            if (blockNext.exchange(false)) {
                reached.release();
                go.tryAcquire(1, 2000);
            }
            m = OrvTest::darkFrame(frameW, frameH);
            const bool red = colour == 0;
            std::vector<cv::Point> all(std::begin(leds), std::end(leds));
            OrvTest::drawLeds(m, all, 6, red ? cv::Scalar(30, 30, 200) : cv::Scalar(200, 30, 30));
            OrvTest::drawLeds(m, all, 3, red ? cv::Scalar(40, 40, 230) : cv::Scalar(230, 40, 40));
            cv::rectangle(m, cv::Point(2, 2), cv::Point(9, 9), cv::Scalar(0, 200, 0), cv::FILLED);
            return true;
        });
        cam->setOnRelease([this] { ++releases; });
        return cam;
    }
};

enum class Shown { Both, Couleurs, Mouvement };

struct Screen {
    const char* label;
    bool control;
    bool rotation;
    bool etape;
    bool heuristique;
    Shown shown;
    bool displayEnabled;
    const char* text;
};

const Screen opening{"Commencer", true, false, true, false, Shown::Both, false, texte::accueil};
const Screen s11{
    "Capture", true, true, false, false, Shown::Couleurs, false, texte::apercuCouleurs};
const Screen s12{"Calcul", false, false, false, true, Shown::Couleurs, true, texte::rectangles};
const Screen s13{"Calcul", false, false, false, false, Shown::Couleurs, false, texte::calcul};
const Screen s14{"Enregistrer", true, false, false, false, Shown::Couleurs, true, texte::seuil};
const Screen s15{
    "Retour", true, false, true, false, Shown::Couleurs, false, texte::couleursEnregistre};
const Screen s21{
    "Capture", true, true, false, false, Shown::Mouvement, false, texte::apercuMouvement};
const Screen s22{"Enregistrer", false, false, false, false, Shown::Mouvement, true, texte::centres};
const Screen s23{
    "Retour", true, false, true, false, Shown::Mouvement, false, texte::mouvementEnregistre};
// The same screens once the other calibration is there too: they say to choose « Start ».
const Screen s15fini{
    "Retour", true, false, true, false, Shown::Couleurs, false, texte::couleursEnregistreFini};
const Screen s23fini{
    "Retour", true, false, true, false, Shown::Mouvement, false, texte::mouvementEnregistreFini};

// A preview screen before the first frame has come: nothing to capture yet.
Screen sansImage(Screen s)
{
    s.control = false;
    return s;
}

Screen failed(Screen s)
{
    s.text = texte::echec;
    return s;
}

QByteArray fileContent(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return f.readAll();
}

QByteArray line(const QPoint (&p)[3])
{
    return QStringLiteral("%1 %2 %3 %4 %5 %6\n")
        .arg(p[0].x())
        .arg(p[0].y())
        .arg(p[1].x())
        .arg(p[1].y())
        .arg(p[2].x())
        .arg(p[2].y())
        .toLatin1();
}

QByteArray line(const Kep::Tools::Individu& i)
{
    const QPoint p[3] = {i.rouge, i.vert, i.bleu};
    return line(p);
}

bool isGreen(QRgb p)
{
    return qGreen(p) > 150 && qRed(p) < 50 && qBlue(p) < 50;
}

// How the display shows the frames: as captured (true), or turned by a half-turn (false).
// -1 while the picture tells neither.
// How the display shows the camera frame it holds, from the corner the green patch is in;
// -1 for a picture that is not a camera frame.
int shownAs(const Kep::Display* d)
{
    const QImage img = d->copieImage();
    if (img.size() != QSize(frameW, frameH))
        return -1;
    const std::pair<QPoint, Kep::Tools::TYPE_CONVERSION> corners[] = {
        {{5, 5}, Kep::Tools::NORMALE},
        {{frameW - 6, frameH - 6}, Kep::Tools::ROTATION},
        {{frameW - 6, 5}, Kep::Tools::MIROIR},
        {{5, frameH - 6}, Kep::Tools::MIROIR_RETOURNE}};
    int found = -1;
    for (const auto& [at, kind] : corners) {
        if (!isGreen(img.pixel(at)))
            continue;
        if (found >= 0)
            return -1;
        found = kind;
    }
    return found;
}

// The display holds a camera frame with LEDs of the given colour (0 red, 1 blue).
bool showsCamera(const Kep::Display* d, int colour)
{
    const QImage img = d->copieImage();
    if (img.size() != QSize(frameW, frameH) || shownAs(d) < 0)
        return false;
    const QRgb led = img.pixel(Kep::Tools::placeDansImage(
        QPoint(leds[0].x, leds[0].y), frameW, frameH, Kep::Tools::TYPE_CONVERSION(shownAs(d))));
    return colour == 0 ? qRed(led) > 150 && qBlue(led) < 100 : qBlue(led) > 150 && qRed(led) < 100;
}

// One wizard window on a synthetic camera, working in a calibration directory of its own.
struct Wizard {
    Camera camera;
    OrvTest::CameraScope scope{[this] { return camera.open(); }};
    OrvTest::CalibrationDir dir;
    std::unique_ptr<UIKep> window{new UIKep()};
    QPushButton* control = window->findChild<QPushButton*>("pushButton_Control");
    QPushButton* rotation = window->findChild<QPushButton*>("pushButton_Rotation");
    QComboBox* etape = window->findChild<QComboBox*>("comboBox_Etape");
    QComboBox* heuristique = window->findChild<QComboBox*>("comboBox_Heuristique");
    QTextBrowser* text = window->findChild<QTextBrowser*>("textBrowser_Control");
    QProgressBar* progress = window->findChild<QProgressBar*>("progressBar_Seuil");
    QLineEdit* fps = window->findChild<QLineEdit*>("lineEdit_FPS");
    Kep::DisplayCouleurs* couleurs = nullptr;
    Kep::DisplayMouvement* mouvement = nullptr;

    Wizard()
    {
        const auto displays = window->findChildren<Kep::Display*>("Fenetre de visualisation");
        for (Kep::Display* d : displays) {
            if (auto* c = qobject_cast<Kep::DisplayCouleurs*>(d))
                couleurs = c;
            if (auto* m = qobject_cast<Kep::DisplayMouvement*>(d))
                mouvement = m;
        }
        window->show();
    }
    bool ready()
    {
        return dir.isValid() && control && rotation && etape && heuristique && text && progress &&
               fps && couleurs && mouvement && QTest::qWaitForWindowExposed(window.get());
    }
    bool previewRunning() const { return window->webcam->isRunning(); }

    void click(QPushButton* b) { QTest::mouseClick(b, Qt::LeftButton); }

    // Picks an item with the keyboard, as on a focused combo box.
    void choose(QComboBox* combo, int index)
    {
        combo->setFocus();
        for (int guard = 0; combo->currentIndex() != index && guard < 5; ++guard)
            QTest::keyClick(combo, combo->currentIndex() < index ? Qt::Key_Down : Qt::Key_Up);
    }

    void frame(Kep::Display* d, const QRect& r)
    {
        QTest::mousePress(d, Qt::LeftButton, {}, r.topLeft());
        QTest::mouseMove(d, r.center());
        QTest::mouseMove(d, r.bottomRight());
        QTest::mouseRelease(d, Qt::LeftButton, {}, r.bottomRight());
    }
    void mark(Kep::Display* d, const QPoint& p) { QTest::mouseClick(d, Qt::LeftButton, {}, p); }
};

// Checks every widget of a screen against the table of screens.
void checkScreen(Wizard& w, const Screen& s)
{
    QCOMPARE(w.control->text(), QString::fromUtf8(s.label));
    QCOMPARE(w.control->isEnabled(), s.control);
    QCOMPARE(w.rotation->isEnabled(), s.rotation);
    QCOMPARE(w.rotation->text(), QStringLiteral("Rotation"));
    QCOMPARE(w.etape->isEnabled(), s.etape);
    QCOMPARE(w.heuristique->isEnabled(), s.heuristique);
    QCOMPARE(w.text->toPlainText(), QString::fromUtf8(s.text));
    switch (s.shown) {
    case Shown::Both:
        QVERIFY(w.couleurs->isVisible() && w.mouvement->isVisible());
        QVERIFY(!w.couleurs->isEnabled() && !w.mouvement->isEnabled());
        break;
    case Shown::Couleurs:
        QVERIFY(w.couleurs->isVisible() && !w.mouvement->isVisible());
        QCOMPARE(w.couleurs->isEnabled(), s.displayEnabled);
        break;
    case Shown::Mouvement:
        QVERIFY(w.mouvement->isVisible() && !w.couleurs->isVisible());
        QCOMPARE(w.mouvement->isEnabled(), s.displayEnabled);
        break;
    }
}

// Opening screen, or "Retour", to a frozen frame with three rectangles and "Calcul" offered.
void toRectangles(Wizard& w)
{
    w.choose(w.etape, 0);
    w.click(w.control);
    ETAPE(checkScreen(w, sansImage(s11)));
    QVERIFY(w.previewRunning());
    QTRY_VERIFY_WITH_TIMEOUT(showsCamera(w.couleurs, w.camera.colour), previewMs);
    QTRY_VERIFY_WITH_TIMEOUT(w.control->isEnabled(), previewMs);
    ETAPE(checkScreen(w, s11));
    // The frame-rate field follows the preview.
    QTRY_VERIFY_WITH_TIMEOUT(!w.fps->text().isEmpty(), previewMs);
    bool number = false;
    w.fps->text().toInt(&number);
    QVERIFY(number);

    w.click(w.control); // "Capture"
    ETAPE(checkScreen(w, s12));
    QTRY_VERIFY_WITH_TIMEOUT(!w.previewRunning(), previewMs);

    for (int i = 0; i < 3; ++i) {
        w.couleurs->repaint();
        QVERIFY2(!w.control->isEnabled(), "Calcul offered before three rectangles");
        w.frame(w.couleurs, framing[i]);
    }
    QTRY_VERIFY_WITH_TIMEOUT(w.control->isEnabled(), previewMs);
    for (int i = 0; i < 3; ++i)
        QVERIFY(w.couleurs->rectangles[i]->existe());
}

// From "Calcul" to the threshold picture.
void toThreshold(Wizard& w)
{
    QSignalSpy values(w.progress, &QProgressBar::valueChanged);
    w.click(w.control); // "Calcul"
    ETAPE(checkScreen(w, s13));
    QCOMPARE(w.progress->value(), 0);

    QTRY_COMPARE_WITH_TIMEOUT(w.control->text(), QStringLiteral("Enregistrer"), searchMs);
    ETAPE(checkScreen(w, s14));
    QCOMPARE(w.progress->value(), 0);
    // The bar climbed to 100 while the search ran, then went back to 0.
    QVERIFY(values.size() >= 2);
    QCOMPARE(values.last().at(0).toInt(), 0);
    QCOMPARE(values.at(values.size() - 2).at(0).toInt(), 100);
    for (int i = 1; i < values.size() - 1; ++i)
        QVERIFY(values.at(i).at(0).toInt() >= values.at(i - 1).at(0).toInt());

    // The display shows the black-and-white picture, the rectangles still over it.
    const QImage shown = w.couleurs->copieImage();
    QCOMPARE(shown, w.window->seuil->getImageSeuil()->convertToFormat(shown.format()));
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            const QRgb p = shown.pixel(x, y) & 0xffffff;
            if (p != 0 && p != 0xffffff)
                QFAIL("threshold picture is not black and white");
        }
    for (int i = 0; i < 3; ++i)
        QVERIFY(w.couleurs->rectangles[i]->existe());
}

// A placed movement mark, as the display records a left click.
void toCentres(Wizard& w)
{
    w.choose(w.etape, 1);
    w.click(w.control);
    ETAPE(checkScreen(w, sansImage(s21)));
    QVERIFY(w.previewRunning());
    QTRY_VERIFY_WITH_TIMEOUT(showsCamera(w.mouvement, w.camera.colour), previewMs);
    QTRY_VERIFY_WITH_TIMEOUT(w.control->isEnabled(), previewMs);
    ETAPE(checkScreen(w, s21));

    w.click(w.control); // "Capture"
    ETAPE(checkScreen(w, s22));
    QTRY_VERIFY_WITH_TIMEOUT(!w.previewRunning(), previewMs);

    for (int i = 0; i < 3; ++i) {
        w.mouvement->repaint();
        QVERIFY2(!w.control->isEnabled(), "Enregistrer offered before three marks");
        w.mark(w.mouvement, ledsOnDisplay[i]);
    }
    QTRY_VERIFY_WITH_TIMEOUT(w.control->isEnabled(), previewMs);
}

// Scores of one candidate in both modes, by the reference measure.
struct Scores {
    double large;
    double fine;
    bool wellConditioned; // the spread of the fractions is not lost in rounding
};

Scores score(const OrvTest::ReferenceMeasure& measure, const Kep::Tools::Individu& c)
{
    Kep::Tools::Individu large = c, fine = c;
    measure.score(large, Kep::Tools::LARGE);
    measure.score(fine, Kep::Tools::FINE);
    double h[4];
    measure.count(c, h);
    double q = 0, m = 0;
    for (int i = 0; i < 3; ++i) {
        const double rho = h[i] / measure.size(i);
        q += rho * rho / 3.0;
        m += rho / 3.0;
    }
    return {large.valeur, fine.valeur, q - m * m > 1e-6 * q || q == 0};
}

bool same(double a, double b)
{
    if (std::isinf(a) || std::isinf(b))
        return a == b;
    return std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(b));
}

// Lets a file writer meet a full disk: files may not grow past a few bytes meanwhile.
struct SmallFileLimit {
    rlimit previous{};
    void (*handler)(int) = nullptr;
    SmallFileLimit()
    {
        getrlimit(RLIMIT_FSIZE, &previous);
        handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = previous;
        small.rlim_cur = 8;
        setrlimit(RLIMIT_FSIZE, &small);
    }
    ~SmallFileLimit()
    {
        setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, handler);
    }
};

enum class Panne { SansDossier, DisquePlein, DossierALaPlace };

} // namespace

Q_DECLARE_METATYPE(Panne)
Q_DECLARE_METATYPE(Kep::Tools::Individu)

class TestWizard : public QObject {
    Q_OBJECT

private slots:
    void openingScreen()
    {
        Wizard w;
        QVERIFY(w.ready());
        ETAPE(checkScreen(w, opening));
        QVERIFY(!w.previewRunning());
        QVERIFY(w.couleurs->copieImage().isNull() && w.mouvement->copieImage().isNull());
        QCOMPARE(w.control->text(), QStringLiteral("Commencer"));

        // Both displays lie at the same place in the upper box, the movement one above.
        QCOMPARE(w.couleurs->parentWidget()->objectName(),
                 QStringLiteral("groupBox_Visualisation"));
        QCOMPARE(w.couleurs->geometry(), QRect(15, 25, 640, 480));
        QCOMPARE(w.mouvement->geometry(), QRect(15, 25, 640, 480));
        const QObjectList stack = w.couleurs->parentWidget()->children();
        QVERIFY(stack.indexOf(w.couleurs) < stack.indexOf(w.mouvement));
        QCOMPARE(w.couleurs->parentWidget()->childAt(320, 240), w.mouvement);

        const QList<QPair<QString, int>> etapes = {{"Calibrage des couleurs", 0},
                                                   {"Calibrage du mouvement", 1}};
        const QList<QPair<QString, int>> modes = {{QString::fromUtf8("Détection large"), 0},
                                                  {QString::fromUtf8("Détection fine"), 1}};
        QCOMPARE(w.etape->count(), 2);
        QCOMPARE(w.heuristique->count(), 2);
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(w.etape->itemText(i), etapes[i].first);
            QCOMPARE(w.etape->itemData(i, Qt::UserRole).toInt(), etapes[i].second);
            QCOMPARE(w.heuristique->itemText(i), modes[i].first);
            QCOMPARE(w.heuristique->itemData(i, Qt::UserRole).toInt(), modes[i].second);
        }
        QCOMPARE(w.etape->currentIndex(), 0);
        QCOMPARE(w.heuristique->currentIndex(), 0);
    }

    void colourProcedure()
    {
        Wizard w;
        QVERIFY(w.ready());
        ETAPE(toRectangles(w));
        // The frame-rate field showed the preview's count.
        ETAPE(toThreshold(w));

        w.click(w.control); // "Enregistrer"
        ETAPE(checkScreen(w, s15));
        const QByteArray first = fileContent(Fichiers::couleurs());
        QCOMPARE(first, line(*w.window->seuil->getIndividu()));
        const QVector<QPoint> read = Orv::Tools::Divers::getPoints(Fichiers::couleurs());
        const Kep::Tools::Individu best = *w.window->seuil->getIndividu();
        QCOMPARE(read, QVector<QPoint>({best.rouge, best.vert, best.bleu}));
        // The picture stays; the rectangles are gone.
        QCOMPARE(w.couleurs->copieImage(), w.window->seuil->getImageSeuil()->convertToFormat(
                                               w.couleurs->copieImage().format()));
        for (int i = 0; i < 3; ++i) {
            QVERIFY(!w.couleurs->rectangles[i]->existe());
            QCOMPARE(w.couleurs->rectangles[i]->rectangle(), QRect(QPoint(0, 0), QPoint(0, 0)));
        }
        QCOMPARE(fileContent(Fichiers::mouvement()), QByteArray("<missing>"));

        // "Retour" with the colours still chosen: straight to a second colour pass, with LEDs
        // of another colour; its save replaces the first result.
        w.camera.colour = 1;
        ETAPE(toRectangles(w));
        QCOMPARE(w.camera.opens.load(), 2);
        ETAPE(toThreshold(w));
        w.click(w.control);
        ETAPE(checkScreen(w, s15));
        const QByteArray second = fileContent(Fichiers::couleurs());
        QCOMPARE(second, line(*w.window->seuil->getIndividu()));
        QVERIFY(second != first);

        // With the movement calibrated meanwhile, the end says to choose « Start ».
        QFile mouvement(Fichiers::mouvement());
        QVERIFY(mouvement.open(QIODevice::WriteOnly));
        mouvement.write("100 100 200 150 300 100\n");
        mouvement.close();
        ETAPE(toRectangles(w));
        ETAPE(toThreshold(w));
        w.click(w.control);
        ETAPE(checkScreen(w, s15fini));
    }

    void movementProcedure()
    {
        Wizard w;
        QVERIFY(w.ready());
        ETAPE(toCentres(w));
        w.click(w.control); // "Enregistrer"
        ETAPE(checkScreen(w, s23));
        // The file the earlier window wrote for the same LEDs, clicked on its half-turned
        // picture: at (x, 479 - y) of the mirrored one, its marks' centre 2 pixels past that.
        const QPoint centres[3] = {{518, 361}, {322, 241}, {122, 125}};
        QCOMPARE(fileContent(Fichiers::mouvement()), line(centres));
        QCOMPARE(Orv::Tools::Divers::getPoints(Fichiers::mouvement()),
                 QVector<QPoint>({centres[0], centres[1], centres[2]}));
        for (int i = 0; i < 3; ++i)
            QVERIFY(!w.mouvement->rectangles[i]->existe());

        // "Retour" while the movement is still chosen: straight back to its preview; this
        // time one mark is taken back after all three were placed.
        ETAPE(toCentres(w));
        QTest::mouseClick(w.mouvement, Qt::RightButton, {}, ledsOnDisplay[1]);
        QVERIFY(w.control->isEnabled());
        w.click(w.control);
        ETAPE(checkScreen(w, s23));
        const QPoint removed[3] = {centres[0], QPoint(0, 0), centres[2]};
        QCOMPARE(fileContent(Fichiers::mouvement()), line(removed));

        // "Retour" with the colours chosen meanwhile: the colour preview.
        w.choose(w.etape, 0);
        w.click(w.control);
        ETAPE(checkScreen(w, sansImage(s11)));
        QVERIFY(w.previewRunning());
    }

    // Three marks on one LED (or two within a few pixels) cannot be tracked with: the save is
    // refused with the step to redo, the marks go, nothing is written; marked again, it saves.
    void movementMarksTooCloseAreRefused_data()
    {
        QTest::addColumn<QPoint>("second");
        QTest::addColumn<QPoint>("third");
        QTest::newRow("three on one LED") << ledsOnDisplay[0] << ledsOnDisplay[0];
        QTest::newRow("two 3 pixels apart") << ledsOnDisplay[0] + QPoint(3, 0) << ledsOnDisplay[2];
    }

    void movementMarksTooCloseAreRefused()
    {
        QFETCH(QPoint, second);
        QFETCH(QPoint, third);
        QFile::remove(Fichiers::mouvement());
        Wizard w;
        QVERIFY(w.ready());
        ETAPE(toCentres(w));
        for (int i = 0; i < 3; ++i)
            QTest::mouseClick(w.mouvement, Qt::RightButton, {}, ledsOnDisplay[i]);
        for (const QPoint& p : {ledsOnDisplay[0], second, third})
            w.mark(w.mouvement, p);
        w.mouvement->repaint();
        QTRY_VERIFY_WITH_TIMEOUT(w.control->isEnabled(), previewMs);
        w.click(w.control); // "Enregistrer"
        QCOMPARE(w.text->toPlainText(),
                 QString::fromUtf8(
                     "Les 3 ronds sont trop proches les uns des autres : il faut au moins 4 "
                     "pixels entre deux ronds.\n"
                     "Cliquez à nouveau sur le centre de chacune des 3 diodes, puis enregistrez.\n"
                     "Si les diodes se touchent sur l'image, choisissez à nouveau le calibrage "
                     "du mouvement et écartez légèrement les doigts.\n"));
        QCOMPARE(fileContent(Fichiers::mouvement()), QByteArray("<missing>"));
        QVERIFY(w.mouvement->isEnabled());
        QVERIFY(!w.control->isEnabled());
        for (int i = 0; i < 3; ++i)
            QVERIFY(!w.mouvement->rectangles[i]->existe());

        // The same step again, marked as it should be.
        for (int i = 0; i < 3; ++i) {
            w.mouvement->repaint();
            QVERIFY2(!w.control->isEnabled(), "Enregistrer offered before three marks");
            w.mark(w.mouvement, ledsOnDisplay[i]);
        }
        QTRY_VERIFY_WITH_TIMEOUT(w.control->isEnabled(), previewMs);
        w.click(w.control);
        ETAPE(checkScreen(w, s23));
        // As the window writes these LEDs' centres (see movementProcedure).
        const QPoint centres[3] = {{518, 361}, {322, 241}, {122, 125}};
        QCOMPARE(fileContent(Fichiers::mouvement()), line(centres));
    }

    void colourThenMovementThenColour()
    {
        // Both procedures in one window, each "Retour" going where the combo box points, and
        // "Rotation" turning only the shown display, once per click.
        const Kep::Tools::TYPE_CONVERSION mirrored = Kep::Tools::MIROIR;
        const Kep::Tools::TYPE_CONVERSION turned = Kep::Tools::MIROIR_RETOURNE;
        Wizard w;
        QVERIFY(w.ready());
        w.click(w.control);
        ETAPE(checkScreen(w, sansImage(s11)));
        QTRY_COMPARE_WITH_TIMEOUT(shownAs(w.couleurs), int(mirrored), previewMs); // at first
        w.click(w.rotation);
        QTRY_COMPARE_WITH_TIMEOUT(shownAs(w.couleurs), int(turned), previewMs);
        w.click(w.rotation);
        QTRY_COMPARE_WITH_TIMEOUT(shownAs(w.couleurs), int(mirrored), previewMs);
        w.click(w.rotation);
        QTRY_COMPARE_WITH_TIMEOUT(shownAs(w.couleurs), int(turned), previewMs);
        QTRY_VERIFY_WITH_TIMEOUT(w.control->isEnabled(), previewMs);
        w.click(w.control); // "Capture"
        QTRY_VERIFY_WITH_TIMEOUT(!w.previewRunning(), previewMs);
        for (const QRect& r : framing)
            w.frame(w.couleurs, r);
        QTRY_VERIFY_WITH_TIMEOUT(w.control->isEnabled(), previewMs);
        ETAPE(toThreshold(w));
        w.click(w.control);
        ETAPE(checkScreen(w, s15));

        w.choose(w.etape, 1);
        w.click(w.control); // "Retour"
        ETAPE(checkScreen(w, sansImage(s21)));
        QTRY_COMPARE_WITH_TIMEOUT(shownAs(w.mouvement), int(mirrored), previewMs);
        w.click(w.rotation);
        QTRY_COMPARE_WITH_TIMEOUT(shownAs(w.mouvement), int(turned), previewMs);
        QTRY_VERIFY_WITH_TIMEOUT(w.control->isEnabled(), previewMs);
        w.click(w.control);
        ETAPE(checkScreen(w, s22));
        QTRY_VERIFY_WITH_TIMEOUT(!w.previewRunning(), previewMs);
        for (const QPoint& p : ledsOnDisplay)
            w.mark(w.mouvement, p);
        QTRY_VERIFY_WITH_TIMEOUT(w.control->isEnabled(), previewMs);
        w.click(w.control);
        ETAPE(checkScreen(w, s23fini));
        QVERIFY(fileContent(Fichiers::couleurs()) != QByteArray("<missing>"));
        QVERIFY(fileContent(Fichiers::mouvement()) != QByteArray("<missing>"));

        // Back to the colours: their display was left turned, and the click in the movement
        // preview did not turn it back.
        w.choose(w.etape, 0);
        w.click(w.control);
        ETAPE(checkScreen(w, sansImage(s11)));
        QTRY_COMPARE_WITH_TIMEOUT(w.camera.opens.load(), 3, previewMs);
        // The picture held so far is the black-and-white one, which reads neither way.
        QTRY_COMPARE_WITH_TIMEOUT(shownAs(w.couleurs), int(turned), previewMs);
        w.click(w.rotation);
        QTRY_COMPARE_WITH_TIMEOUT(shownAs(w.couleurs), int(mirrored), previewMs);
    }

    void detectionModeAtCalculReachesTheSearch_data()
    {
        QTest::addColumn<QList<int>>("choices");
        QTest::addColumn<bool>("fine");
        QTest::newRow("default") << QList<int>() << false;
        QTest::newRow("fine chosen") << QList<int>({1}) << true;
        QTest::newRow("fine, then large again") << QList<int>({1, 0}) << false;
    }

    void detectionModeAtCalculReachesTheSearch()
    {
        QFETCH(QList<int>, choices);
        QFETCH(bool, fine);

        Wizard w;
        QVERIFY(w.ready());
        QMutex lock;
        std::vector<Kep::Tools::Individu> observed; // the first and the last generation
        w.window->seuil->setObservateur([&](int g, const Kep::Tools::Population& pop) {
            if (g != 0 && g != 199)
                return;
            QMutexLocker l(&lock);
            for (int i = 0; i < pop.extent(0); ++i)
                observed.push_back(pop(i));
        });
        ETAPE(toRectangles(w));
        for (int c : choices)
            w.choose(w.heuristique, c);
        QCOMPARE(w.heuristique->currentIndex(), choices.isEmpty() ? 0 : choices.last());

        // What the search will measure: the frozen picture, the framing in its pixels.
        const QImage picture = w.couleurs->copieImage();
        QCOMPARE(picture.size(), QSize(frameW, frameH));
        for (int i = 0; i < 3; ++i)
            QCOMPARE(w.couleurs->rectangles[i]->rectangle(), framing[i]);
        const OrvTest::ReferenceMeasure measure(picture, framingOnPicture);
        ETAPE(toThreshold(w));

        QMutexLocker l(&lock);
        QCOMPARE(int(observed.size()), 100);
        bool telling = false; // a candidate whose two scores differ
        for (const Kep::Tools::Individu& c : observed) {
            const Scores s = score(measure, c);
            if (!s.wellConditioned)
                continue;
            QVERIFY2(same(c.valeur, fine ? s.fine : s.large),
                     qPrintable(QStringLiteral("score %1, large %2, fine %3")
                                    .arg(c.valeur)
                                    .arg(s.large)
                                    .arg(s.fine)));
            telling = telling || !same(s.large, s.fine);
        }
        QVERIFY(telling);
    }

    void searchStartsOnlyOnceThePreviewHasEnded()
    {
        // "Capture" only asks the preview to stop; here it is still waiting for its camera when
        // "Calcul" is clicked. The search must not read the picture that frame will replace.
        Wizard w;
        QVERIFY(w.ready());
        w.click(w.control);
        QTRY_VERIFY_WITH_TIMEOUT(showsCamera(w.couleurs, 0), previewMs);
        QTRY_VERIFY_WITH_TIMEOUT(w.control->isEnabled(), previewMs);
        w.camera.blockNext = true;
        QVERIFY(w.camera.reached.tryAcquire(1, previewMs));
        w.click(w.control); // "Capture"
        ETAPE(checkScreen(w, s12));
        QVERIFY(w.previewRunning());
        for (const QRect& r : framing)
            w.frame(w.couleurs, r);
        QTRY_VERIFY_WITH_TIMEOUT(w.control->isEnabled(), previewMs);

        std::atomic<int> previewAtSearch{-1};
        w.window->seuil->setObservateur([&](int g, const Kep::Tools::Population&) {
            if (g != 0)
                return;
            previewAtSearch = w.previewRunning() ? 1 : 0;
            w.camera.go.release(); // a search that did not wait lets the camera go on
        });
        w.click(w.control); // "Calcul"
        QTRY_COMPARE_WITH_TIMEOUT(w.control->text(), QStringLiteral("Enregistrer"), searchMs);
        QCOMPARE(previewAtSearch.load(), 0);
    }

    void closingDuringPreview_data()
    {
        QTest::addColumn<int>("procedure");
        QTest::newRow("colour") << 0;
        QTest::newRow("movement") << 1;
    }

    void closingDuringPreview()
    {
        QFETCH(int, procedure);
        Wizard w;
        QVERIFY(w.ready());
        w.choose(w.etape, procedure);
        w.click(w.control);
        Kep::Display* d = procedure == 0 ? static_cast<Kep::Display*>(w.couleurs) : w.mouvement;
        QTRY_VERIFY_WITH_TIMEOUT(!d->copieImage().isNull(), previewMs);
        QVERIFY(w.previewRunning());

        // What the preview was doing when the window hid and when it said it was done.
        struct Seen {
            int hides = 0;
            bool runningAtHide = true;
            int releasesAtHide = 0;
        } seen;
        struct HideWatch : QObject {
            Wizard* w;
            Seen* seen;
            bool eventFilter(QObject*, QEvent* e) override
            {
                if (e->type() == QEvent::Hide) {
                    ++seen->hides;
                    seen->runningAtHide = w->previewRunning();
                    seen->releasesAtHide = w->camera.releases.load();
                }
                return false;
            }
        } watch;
        watch.w = &w;
        watch.seen = &seen;
        w.window->installEventFilter(&watch);
        bool runningAtTerminate = true, visibleAtTerminate = true;
        int terminates = 0;
        QObject::connect(w.window.get(), &UIKep::terminate, [&] {
            ++terminates;
            runningAtTerminate = w.previewRunning();
            visibleAtTerminate = w.window->isVisible();
        });

        QVERIFY(w.window->close() == false); // the window refuses to be destroyed
        w.window->removeEventFilter(&watch);

        QCOMPARE(terminates, 1);
        QVERIFY(!runningAtTerminate);
        QVERIFY(!visibleAtTerminate);
        QCOMPARE(seen.hides, 1);
        QVERIFY(!seen.runningAtHide);
        QCOMPARE(seen.releasesAtHide, 1);
        QVERIFY(!w.window->isVisible());
        // Closing saved nothing.
        QCOMPARE(fileContent(Fichiers::couleurs()), QByteArray("<missing>"));
        QCOMPARE(fileContent(Fichiers::mouvement()), QByteArray("<missing>"));
    }

    void closingDuringTheSearch()
    {
        // The search goes on; the hidden window still reaches the threshold screen, and
        // nothing is saved.
        Wizard w;
        QVERIFY(w.ready());
        ETAPE(toRectangles(w));
        QSignalSpy terminated(w.window.get(), &UIKep::terminate);
        w.click(w.control); // "Calcul"
        w.window->close();
        QCOMPARE(terminated.size(), 1);
        QVERIFY(!w.window->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(w.control->text(), QStringLiteral("Enregistrer"), searchMs);
        QVERIFY(!w.window->seuil->isRunning() || w.window->seuil->wait(searchMs));
        QVERIFY(!w.window->isVisible());
        QCOMPARE(fileContent(Fichiers::couleurs()), QByteArray("<missing>"));
    }

    void deletingTheWindowDuringTheSearch()
    {
        // The window may be deleted while its search runs: the search still reads the colour
        // display, so the window waits for it before taking anything down.
        Wizard w;
        QVERIFY(w.ready());
        QSemaphore started, never;
        std::atomic<int> last{-1};
        // Holds the first generation back for a moment, so that the window is deleted while
        // the search is surely running.
        w.window->seuil->setObservateur([&](int g, const Kep::Tools::Population&) {
            if (g == 0) {
                started.release();
                never.tryAcquire(1, 1000);
            }
            last = g;
        });
        ETAPE(toRectangles(w));
        w.click(w.control); // "Calcul"
        QVERIFY(started.tryAcquire(1, searchMs));
        w.window.reset();
        QCOMPARE(last.load(), 199); // the whole run ended before the window went
        QCoreApplication::processEvents();
        QCOMPARE(fileContent(Fichiers::couleurs()), QByteArray("<missing>"));
    }

    void failedSave_data()
    {
        QTest::addColumn<int>("procedure");
        QTest::addColumn<Panne>("panne");
        QTest::newRow("colour, no calibrage directory") << 0 << Panne::SansDossier;
        QTest::newRow("colour, disk full") << 0 << Panne::DisquePlein;
        QTest::newRow("movement, no calibrage directory") << 1 << Panne::SansDossier;
        QTest::newRow("movement, disk full") << 1 << Panne::DisquePlein;
        QTest::newRow("movement, directory in the file's place") << 1 << Panne::DossierALaPlace;
    }

    void failedSave()
    {
        QFETCH(int, procedure);
        QFETCH(Panne, panne);
        Wizard w;
        QVERIFY(w.ready());
        const QString path = procedure == 0 ? Fichiers::couleurs() : Fichiers::mouvement();
        const QByteArray previous("1 2 3 4 5 6\n");
        if (panne == Panne::DisquePlein)
            QVERIFY(w.dir.write(path, previous));

        if (procedure == 0) {
            ETAPE(toRectangles(w));
            ETAPE(toThreshold(w));
        } else {
            ETAPE(toCentres(w));
        }
        if (panne == Panne::SansDossier)
            QVERIFY(QDir(Fichiers::dossierCalibrage()).removeRecursively());
        if (panne == Panne::DossierALaPlace)
            QVERIFY(QDir().mkdir(path));
        {
            std::unique_ptr<SmallFileLimit> limit;
            if (panne == Panne::DisquePlein)
                limit.reset(new SmallFileLimit);
            w.click(w.control); // "Enregistrer"
        }
        ETAPE(checkScreen(w, failed(procedure == 0 ? s15 : s23)));
        Kep::DisplayMarques* d =
            procedure == 0 ? static_cast<Kep::DisplayMarques*>(w.couleurs) : w.mouvement;
        for (int i = 0; i < 3; ++i)
            QVERIFY(!d->rectangles[i]->existe());
        if (panne == Panne::DisquePlein) {
            QCOMPARE(fileContent(path), previous);
            QCOMPARE(QDir(Fichiers::dossierCalibrage()).entryList(QDir::Files),
                     QStringList({QFileInfo(path).fileName()}));
        }

        // "Retour" still leads on.
        w.click(w.control);
        ETAPE(checkScreen(w, sansImage(procedure == 0 ? s11 : s21)));
    }

    void colourFile_data()
    {
        QTest::addColumn<Kep::Tools::Individu>("best");
        QTest::addColumn<QByteArray>("content");
        Kep::Tools::Individu example;
        example.rouge = {200, 255};
        example.vert = {0, 120};
        example.bleu = {0, 90};
        QTest::newRow("example") << example << QByteArray("200 255 0 120 0 90\n");
        Kep::Tools::Individu outside;
        outside.rouge = {-1, -1};
        outside.vert = {256, 257};
        outside.bleu = {7, 7};
        QTest::newRow("values beyond a channel") << outside << QByteArray("-1 -1 256 257 7 7\n");
    }

    void colourFile()
    {
        QFETCH(Kep::Tools::Individu, best);
        QFETCH(QByteArray, content);
        Wizard w;
        QVERIFY(w.ready());
        // A longer earlier file, so that a partial rewrite would show.
        QVERIFY(w.dir.writeColours("255 255 255 255 255 255\n255 255\n"));
        *w.window->seuil->getIndividu() = best;
        QVERIFY(w.window->sauvegarde1());
        QCOMPARE(fileContent(Fichiers::couleurs()), content);
        QCOMPARE(Orv::Tools::Divers::getPoints(Fichiers::couleurs()),
                 QVector<QPoint>({best.rouge, best.vert, best.bleu}));
        QCOMPARE(fileContent(Fichiers::mouvement()), QByteArray("<missing>"));
    }

    void colourFileExampleIsNineteenBytes()
    {
        Wizard w;
        QVERIFY(w.ready());
        Kep::Tools::Individu* best = w.window->seuil->getIndividu();
        best->rouge = {200, 255};
        best->vert = {0, 120};
        best->bleu = {0, 90};
        QVERIFY(w.window->sauvegarde1());
        QCOMPARE(QFileInfo(Fichiers::couleurs()).size(), qint64(19));
        // Saving again with another result replaces the file completely.
        best->rouge = {1, 2};
        best->vert = {3, 4};
        best->bleu = {5, 6};
        QVERIFY(w.window->sauvegarde1());
        QCOMPARE(fileContent(Fichiers::couleurs()), QByteArray("1 2 3 4 5 6\n"));
    }

    void movementFile_data()
    {
        QTest::addColumn<QList<QRect>>("marks");
        QTest::addColumn<QByteArray>("content");
        auto box = [](int x1, int y1, int x2, int y2) {
            QRect r;
            r.setCoords(x1, y1, x2, y2);
            return r;
        };
        QTest::newRow("example") << QList<QRect>({box(307, 235, 317, 245), box(350, 193, 360, 203),
                                                  box(393, 231, 403, 241)})
                                 << QByteArray("314 241 357 283 400 245\n");
        // A mark removed after all three were placed: the pixel at the origin.
        QTest::newRow("removed mark")
            << QList<QRect>({box(10, 20, 25, 35), box(0, 0, 0, 0), box(-5, -5, 10, 10)})
            << QByteArray("19 454 0 0 4 479\n");
        QTest::newRow("odd sizes truncate")
            << QList<QRect>({box(0, 0, 3, 3), box(1, 1, 2, 4), box(5, 6, 5, 6)})
            << QByteArray("3 480 3 479 7 475\n");
    }

    void movementFile()
    {
        QFETCH(QList<QRect>, marks);
        QFETCH(QByteArray, content);
        Wizard w;
        QVERIFY(w.ready());
        QVERIFY(w.dir.writeMovement("9999 9999 9999 9999 9999 9999 9999\n"));
        for (int i = 0; i < 3; ++i)
            w.mouvement->rectangles[i]->rectangle() = marks[i];
        QVERIFY(w.window->sauvegarde2());
        QCOMPARE(fileContent(Fichiers::mouvement()), content);
        const QList<QByteArray> n = content.trimmed().split(' ');
        QVector<QPoint> points;
        for (int i = 0; i < 3; ++i)
            points << QPoint(n[2 * i].toInt(), n[2 * i + 1].toInt());
        QCOMPARE(Orv::Tools::Divers::getPoints(Fichiers::mouvement()), points);
    }

    void writersReportFailure_data()
    {
        QTest::addColumn<Panne>("panne");
        QTest::newRow("no calibrage directory") << Panne::SansDossier;
        QTest::newRow("disk full") << Panne::DisquePlein;
        QTest::newRow("directory in the file's place") << Panne::DossierALaPlace;
    }

    void writersReportFailure()
    {
        QFETCH(Panne, panne);
        Wizard w;
        QVERIFY(w.ready());
        const QByteArray colours("10 20 30 40 50 60\n"), movement("1 2 3 4 5 6\n");
        if (panne == Panne::DisquePlein) {
            QVERIFY(w.dir.writeColours(colours));
            QVERIFY(w.dir.writeMovement(movement));
        } else if (panne == Panne::SansDossier) {
            QVERIFY(QDir(Fichiers::dossierCalibrage()).removeRecursively());
        } else {
            QVERIFY(QDir().mkdir(Fichiers::couleurs()));
            QVERIFY(QDir().mkdir(Fichiers::mouvement()));
        }
        Kep::Tools::Individu* best = w.window->seuil->getIndividu();
        best->rouge = {200, 255};
        best->vert = {0, 120};
        best->bleu = {0, 90};
        for (int i = 0; i < 3; ++i)
            w.mouvement->rectangles[i]->rectangle().setCoords(100 * i, 10, 100 * i + 15, 25);
        bool colourSaved, movementSaved;
        {
            std::unique_ptr<SmallFileLimit> limit;
            if (panne == Panne::DisquePlein)
                limit.reset(new SmallFileLimit);
            colourSaved = w.window->sauvegarde1();
            movementSaved = w.window->sauvegarde2();
        }
        QVERIFY(!colourSaved);
        QVERIFY(!movementSaved);
        if (panne == Panne::DisquePlein) {
            // The earlier calibration is left exactly as it was, with no leftovers.
            QCOMPARE(fileContent(Fichiers::couleurs()), colours);
            QCOMPARE(fileContent(Fichiers::mouvement()), movement);
            QCOMPARE(
                QDir(Fichiers::dossierCalibrage()).entryList(QDir::Files | QDir::Hidden).size(), 2);
        }
        // Once the disk takes the text again, the same writers succeed.
        if (panne == Panne::DisquePlein) {
            QVERIFY(w.window->sauvegarde1());
            QCOMPARE(fileContent(Fichiers::couleurs()), QByteArray("200 255 0 120 0 90\n"));
        }
    }
};

ORVANE_TEST_MAIN(TestWizard)
#include "test_wizard.moc"
