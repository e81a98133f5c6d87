// SPDX-License-Identifier: GPL-3.0-or-later
// orvane-test: timeout 900
// The whole program as a user runs it, with nothing replaced inside: the real binary on a
// private X server with a real tray host, a clip drawn here as its camera (--camera), both
// calibrations made through the real wizard window by XTest clicks on the clip's frozen frame,
// then "&Start": the X server's pointer follows the clip's LEDs as the mapping says, Button1
// goes down when they come together and up at rest, Button3 when they spread; and SIGTERM
// while the left button is held releases it.
//
// The program runs in a process of its own, so everything is seen from outside: windows and
// screenshots through the X tools, the pointer and its buttons through XQueryPointer. Where
// the wizard's widgets lie comes from a wizard built here from the same form, which is laid
// out at fixed positions; what its button says is read by comparing the screen with that
// button drawn here with each label.

#include "support/Clips.h"
#include "support/Gant.h"
#include "support/TestMain.h"
#include "support/XEcran.h"
#include "support/XPointer.h"

#include "Kep/DisplayCouleurs.h"
#include "Kep/DisplayMouvement.h"
#include "UI/UIKep.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <iterator>
#include <memory>

namespace {

using OrvTest::Scene;
using OrvTest::XWindow;

const int attente = 30000;
const int recherche = 600000;
const double fps = 25.0;

// The clip: the hand at rest long enough for each calibration's "Capture", a move, the LEDs
// drawn together and held, back to rest, a move back, the LEDs spread apart and held, rest.
// Each pose lasts seconds, so that it is seen whatever the machine's load: the clip plays in
// real time.
const Scene A{300, 300, 1.0, true};
const Scene B{400, 340, 1.0, true};
struct Segment {
    Scene debut;
    Scene fin; // reached linearly over the segment
    double secondes;
};
const Segment segments[] = {
    {A, A, 10.0}, {A, B, 1.0},
    {B, B, 4.0},  {Scene{B.cx, B.cy, 0.3, true}, Scene{B.cx, B.cy, 0.3, true}, 4.0},
    {B, B, 3.0},  {B, A, 1.0},
    {A, A, 2.0},  {Scene{A.cx, A.cy, 1.6, true}, Scene{A.cx, A.cy, 1.6, true}, 4.0},
    {A, A, 4.0},
};

int imagesDuClip()
{
    double total = 0;
    for (const Segment& s : segments)
        total += s.secondes;
    return int(std::lround(total * fps));
}

Scene sceneDuClip(int image)
{
    double t = image / fps;
    for (const Segment& s : segments) {
        if (t < s.secondes) {
            return OrvTest::entre(s.debut, s.fin, t / s.secondes);
        }
        t -= s.secondes;
    }
    return segments[std::size(segments) - 1].fin;
}

// Where the LEDs of the resting hand appear on the wizard's displays: mirrored.
QPoint surAffichage(const cv::Point& led)
{
    return QPoint(639 - led.x, led.y);
}

// The mapping, from the calibrated centres and the frame's LEDs to the pointer: each blob's
// reference point (centre across, bottom edge plus half its height less 60 down) mirrored,
// less twice the admissible zone, scaled so that 70 % of the field spans the screen, then the
// integer centroid of the three. A drawn LED of radius 8 makes a blob of half-size 6 to 10,
// after the colour mask's closing (at most 3 pixels around the calibrated colour's pixels)
// within the lit disc and its one-pixel rim, and the smoothing's one pixel, depending on how
// much of the disc the calibrated colour takes in; the height is given as that range.
struct Attendu {
    int x = 0;
    int yMin = 0;
    int yMax = 0;
};

Attendu pointeurAttendu(const Scene& s, const QVector<QPoint>& centres, const QSize& ecran)
{
    const int cx = (centres[0].x() + centres[1].x() + centres[2].x()) / 3;
    const int cy = (centres[0].y() + centres[1].y() + centres[2].y()) / 3;
    double zx = 0, zy = 0;
    for (const QPoint& c : centres) {
        zx += std::abs(c.x() - cx) / 3.0;
        zy += std::abs(c.y() - cy) / 3.0;
    }
    const double ox = zx + zx, oy = zy + zy;
    const double kx = ecran.width() / (0.7 * 640), ky = ecran.height() / (0.7 * 480);
    const auto borne = [](double v, int max) { return std::clamp(int(v), 0, max); };
    Attendu r;
    int sx = 0, syMin = 0, syMax = 0;
    for (const cv::Point& led : OrvTest::ledCentres(s)) {
        sx += borne(((640 - led.x) - ox) * kx, ecran.width());
        for (int a : {6, 10}) {
            const int h = 2 * a + 1;
            const int ry = (led.y - a) + h + h / 2 - 60;
            (a == 6 ? syMin : syMax) += borne((ry - oy) * ky, ecran.height());
        }
    }
    r.x = sx / 3;
    r.yMin = syMin / 3;
    r.yMax = syMax / 3;
    return r;
}

QVector<QPoint> litPoints(const QString& fichier)
{
    QFile f(fichier);
    QVector<QPoint> points;
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return points;
    const QStringList v =
        QString::fromUtf8(f.readAll()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (int i = 0; i + 1 < v.size(); i += 2)
        points << QPoint(v[i].trimmed().toInt(), v[i + 1].trimmed().toInt());
    return points;
}

// How far two pictures of one widget differ inside its frame: the share of pixels whose colour
// differs clearly. The frame is left out: it shows focus and hovering.
double ecart(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.width() < 12 || a.height() < 12)
        return 1.0;
    int differents = 0, total = 0;
    for (int y = 5; y < a.height() - 5; ++y)
        for (int x = 5; x < a.width() - 5; ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            differents += std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                    std::abs(qBlue(p) - qBlue(q))}) > 48;
            ++total;
        }
    return double(differents) / total;
}

QImage dessin(QWidget* w)
{
    return w->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

class TestWholeProgram : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString clip;
    std::unique_ptr<QProcess> program;
    OrvTest::Pointer pointer;
    // The same form as the program's window, for where its widgets lie and how they look.
    std::unique_ptr<UIKep> modele;
    XWindow fenetre;

    QPoint global(QWidget* w, const QPoint& local) const
    {
        return fenetre.geometry.topLeft() + w->mapTo(modele.get(), local);
    }
    QPoint centre(QWidget* w) const { return global(w, w->rect().center()); }
    QImage vu(QWidget* w) const
    {
        const QImage shot = OrvTest::screenshot(fenetre.id);
        return shot.isNull() ? shot
                             : shot.copy(QRect(w->mapTo(modele.get(), QPoint(0, 0)), w->size()));
    }
    // Out of the way of every widget the pictures are read from.
    void pointeurAuRepos() { pointer.moveTo(QPoint(5, 790)); }

    // What the wizard's action button shows: its label, with " (grisé)" while disabled; "?"
    // when it matches none of its labels.
    QString bouton()
    {
        QPushButton* b = modele->pushButton_Control;
        const QImage ecran = vu(b);
        QString meilleur = QStringLiteral("?");
        double plusPetit = 0.03;
        for (const char* texte : {"Commencer", "Capture", "Calcul", "Enregistrer", "Retour"})
            for (bool actif : {true, false}) {
                b->setText(QString::fromUtf8(texte));
                b->setEnabled(actif);
                const double e = ecart(ecran, dessin(b));
                if (e < plusPetit) {
                    plusPetit = e;
                    meilleur = QString::fromUtf8(texte) + (actif ? "" : " (grisé)");
                }
            }
        return meilleur;
    }

    void attendBouton(const QString& attendu, int delai = attente)
    {
        pointeurAuRepos();
        QString lu;
        const bool ok = QTest::qWaitFor([&] { return (lu = bouton()) == attendu; }, delai);
        QVERIFY2(ok, qPrintable(
                         QStringLiteral("the wizard's button shows %1, not %2").arg(lu, attendu)));
    }

    // Clicks the action button showing `label`, and waits until it shows `suivant`.
    void appuie(const QString& label, const QString& suivant, int delai = attente)
    {
        ETAPE(attendBouton(label));
        pointer.click(centre(modele->pushButton_Control));
        ETAPE(attendBouton(suivant, delai));
    }

    // The resting hand on the display: its three LEDs lit where they should be, and dark
    // around them, where the other poses of the clip put theirs.
    bool montreLeRepos(QWidget* affichage)
    {
        const QImage image = vu(affichage);
        if (image.isNull())
            return false;
        for (const cv::Point& led : OrvTest::ledCentres(A)) {
            const QPoint p = surAffichage(led);
            const QRgb c = image.pixel(p);
            if (qRed(c) < 190 || qGreen(c) > 215 || qGreen(c) < 110)
                return false;
            for (const QPoint& d : {QPoint(30, 0), QPoint(-30, 0), QPoint(0, 30), QPoint(0, -30)})
                if (qRed(image.pixel(p + d)) > 80)
                    return false;
        }
        return true;
    }

    // The calibration procedure's live picture, then "Capture" on the resting hand.
    void captureLeRepos(QWidget* affichage, const QString& depuis, const QString& ensuite)
    {
        ETAPE(appuie(depuis, QStringLiteral("Capture")));
        pointeurAuRepos();
        QVERIFY2(QTest::qWaitFor([&] { return montreLeRepos(affichage); }, attente),
                 "the preview does not show the clip's resting hand");
        pointer.click(centre(modele->pushButton_Control));
        ETAPE(attendBouton(ensuite));
        // The frozen frame is the resting hand's.
        QVERIFY2(montreLeRepos(affichage), "the frozen frame is not the resting hand");
    }

    QString comboVu()
    {
        QComboBox* combo = modele->comboBox_Etape;
        const QImage ecran = vu(combo);
        for (int i = 0; i < combo->count(); ++i) {
            combo->setCurrentIndex(i);
            if (ecart(ecran, dessin(combo)) < 0.03)
                return combo->currentText();
        }
        return QStringLiteral("?");
    }

    // Opens the combo box and clicks its second entry, in the list it opens as a window.
    void choisitMouvement()
    {
        QStringList avant;
        for (const XWindow& w : OrvTest::programWindows())
            avant << w.id;
        pointer.click(centre(modele->comboBox_Etape));
        XWindow liste;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         for (const XWindow& w : OrvTest::programWindows())
                             if (w.depth == 1 && !avant.contains(w.id) && w.geometry.height() > 20)
                                 return !(liste = w).id.isEmpty();
                         return false;
                     },
                     attente),
                 "the combo box's list did not open");
        const QRect g = liste.geometry;
        pointer.click(QPoint(g.center().x(), g.top() + g.height() * 3 / 4));
        pointeurAuRepos();
        QString vu;
        QVERIFY2(
            QTest::qWaitFor(
                [&] { return (vu = comboVu()) == QString::fromUtf8("Calibrage du mouvement"); },
                attente),
            qPrintable(vu));
    }

    // Opens the tray's menu and clicks the entry whose icon has that colour family.
    void menu(const QString& famille)
    {
        const XWindow m = OrvTest::openTrayMenu(attente);
        QVERIFY2(!m.id.isEmpty(), "the tray's menu did not open");
        pointeurAuRepos();
        QList<OrvTest::MenuRow> entrees;
        QStringList familles;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         entrees = OrvTest::menuRows(OrvTest::screenshot(), m);
                         familles.clear();
                         for (const OrvTest::MenuRow& e : entrees)
                             familles << e.family;
                         return familles.contains(famille);
                     },
                     attente),
                 qPrintable(familles.join(' ')));
        pointer.click(QPoint(m.geometry.center().x(), entrees[int(familles.indexOf(famille))].row));
        QVERIFY2(QTest::qWaitFor([&] { return !OrvTest::viewable(m.id); }, attente),
                 "the menu stayed open");
    }

    QString iconeVue()
    {
        const XWindow icon = OrvTest::trayIcon();
        if (icon.id.isEmpty())
            return QString();
        const QRect haut(icon.geometry.topLeft(),
                         QSize(icon.geometry.width(), icon.geometry.height() * 2 / 5));
        int colores = 0;
        const QString f = OrvTest::dominantFamily(OrvTest::screenshot(), haut, &colores);
        return colores >= 20 ? f : QString();
    }

    // Polls the pointer until the condition holds; the last state seen goes into the failure.
    template <typename F> bool pointeur(F condition, const char* quoi, int delai = attente)
    {
        QPoint p;
        unsigned int masque = 0;
        const bool ok = QTest::qWaitFor(
            [&] {
                p = pointer.where(&masque);
                return condition(p, masque);
            },
            delai);
        if (!ok)
            qWarning("%s: the pointer stayed at %d,%d with buttons %#x", quoi, p.x(), p.y(),
                     masque & 0x1f00);
        return ok;
    }

    // The real binary on the clip, in the test's folder, until its icon is docked.
    void demarre(QString* icone)
    {
        const QString binary = qEnvironmentVariable("ORVANE_BINARY");
        QVERIFY2(QFile::exists(binary), qPrintable(binary));
        program = std::make_unique<QProcess>();
        program->setWorkingDirectory(dir.path());
        program->setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), dir.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        program->setProcessEnvironment(env);
        program->start(binary, {QStringLiteral("--camera"), clip});
        QVERIFY(program->waitForStarted(attente));
        QVERIFY2(QTest::qWaitFor([&] { return !(*icone = iconeVue()).isEmpty(); }, attente),
                 "no icon docked in the tray");
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        QVERIFY(pointer.x);
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("calibrage")));
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("config")));
        clip = dir.filePath(QStringLiteral("gant.avi"));
        QVERIFY(OrvTest::ecritClip(clip, imagesDuClip(), fps,
                                   [](int i) { return OrvTest::drawScene(sceneDuClip(i)); }));
        modele = std::make_unique<UIKep>(nullptr);
        // Laid out as the program's shown window is (its layout settles when it is shown),
        // without a window of its own on the screen.
        modele->setAttribute(Qt::WA_DontShowOnScreen);
        modele->show();
        QCoreApplication::processEvents();
    }

    void cleanupTestCase()
    {
        if (program && program->state() != QProcess::NotRunning) {
            program->kill();
            program->waitForFinished(attente);
        }
        modele.reset();
    }

    void calibrateThenTrack()
    {
        // Uncalibrated: a red icon; "&Calibrage" opens the wizard.
        QString icone;
        ETAPE(demarre(&icone));
        QCOMPARE(icone, QStringLiteral("rouge"));
        ETAPE(menu(QStringLiteral("mauve")));
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         for (const XWindow& w : OrvTest::windows())
                             if (w.name == QStringLiteral("Calibrage") && w.depth == 1 &&
                                 OrvTest::viewable(w.id))
                                 return !(fenetre = w).id.isEmpty();
                         return false;
                     },
                     attente),
                 "no calibration window");
        QCOMPARE(fenetre.geometry.size(), modele->size());

        // Colours: the live clip, "Capture" on the resting hand, a rectangle around each LED,
        // the search, the save.
        // The window lays itself out once shown: read the list once it is drawn as the model's.
        QTRY_COMPARE_WITH_TIMEOUT(comboVu(), QString::fromUtf8("Calibrage des couleurs"), attente);
        ETAPE(captureLeRepos(modele->displayCouleurs, QStringLiteral("Commencer"),
                             QString::fromUtf8("Calcul (grisé)")));
        const std::vector<cv::Point> leds = OrvTest::ledCentres(A);
        for (const cv::Point& led : leds) {
            const QPoint c = surAffichage(led);
            pointer.drag(global(modele->displayCouleurs, c - QPoint(20, 20)),
                         global(modele->displayCouleurs, c + QPoint(20, 20)));
        }
        ETAPE(appuie(QStringLiteral("Calcul"), QStringLiteral("Enregistrer"), recherche));
        ETAPE(appuie(QStringLiteral("Enregistrer"), QStringLiteral("Retour")));
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("calibrage/calibrageCouleurs.orv"))));

        // Movement: chosen in the combo box, "Capture" on the resting hand, the three centres.
        ETAPE(choisitMouvement());
        ETAPE(captureLeRepos(modele->displayMouvement, QStringLiteral("Retour"),
                             QString::fromUtf8("Enregistrer (grisé)")));
        QVector<QPoint> clics;
        for (const cv::Point& led : leds) {
            clics << surAffichage(led);
            pointer.click(global(modele->displayMouvement, clics.last()));
        }
        ETAPE(appuie(QStringLiteral("Enregistrer"), QStringLiteral("Retour")));
        // The file the earlier, half-turned window wrote for the same LEDs: the clicks on the
        // mirrored picture turned upside down, 2 pixels past them as its marks' centres were.
        const QVector<QPoint> centres =
            litPoints(dir.filePath(QStringLiteral("calibrage/calibrageMouvement.orv")));
        QVector<QPoint> attendus;
        for (const QPoint& c : clics)
            attendus << QPoint(c.x(), 479 - c.y()) + QPoint(2, 2);
        QCOMPARE(centres, attendus);

        // Closed as a window manager closes it: the tray offers "&Start".
        pointer.closeWindow(fenetre.id.toULong(nullptr, 16));
        QVERIFY2(QTest::qWaitFor([&] { return !OrvTest::viewable(fenetre.id); }, attente),
                 "the calibration window stayed open");
        QVERIFY2(QTest::qWaitFor([&] { return (icone = iconeVue()) == QStringLiteral("bleue"); },
                                 attente),
                 qPrintable(icone));

        // Tracking: the clip starts again with the camera, the pointer follows the hand.
        const QSize ecran(1280, 800);
        const Attendu a = pointeurAttendu(A, centres, ecran),
                      b = pointeurAttendu(B, centres, ecran);
        const auto pres = [](const Attendu& e, const QPoint& p) {
            return std::abs(p.x() - e.x) <= 4 && p.y() >= e.yMin - 4 && p.y() <= e.yMax + 4;
        };
        const unsigned int gauche = 1u << 8, droit = 1u << 10;
        ETAPE(menu(QStringLiteral("bleue")));
        QVERIFY(pointeur(
            [&](const QPoint& p, unsigned m) { return pres(a, p) && !(m & (gauche | droit)); },
            "at rest"));
        const QPoint auRepos = pointer.where();
        QVERIFY(pointeur(
            [&](const QPoint& p, unsigned m) { return pres(b, p) && !(m & (gauche | droit)); },
            "moved"));
        // Mirrored left to right and scaled by 70 % of the field per screen, whatever the blobs'
        // size: 100 pixels right and 40 down in the picture.
        const QPoint deplace = pointer.where() - auRepos;
        QVERIFY2(std::abs(deplace.x() + int(100 * ecran.width() / (0.7 * 640))) <= 3 &&
                     std::abs(deplace.y() - int(40 * ecran.height() / (0.7 * 480))) <= 3,
                 qPrintable(QStringLiteral("moved by %1,%2").arg(deplace.x()).arg(deplace.y())));

        QPoint presse;
        QVERIFY(pointeur(
            [&](const QPoint& p, unsigned m) {
                presse = p;
                return (m & gauche) && !(m & droit);
            },
            "LEDs together"));
        QVERIFY2(pres(b, presse), "the left button went down away from the hand");
        QVERIFY(pointeur([&](const QPoint&, unsigned m) { return !(m & (gauche | droit)); },
                         "back at rest"));
        QVERIFY(pointeur(
            [&](const QPoint& p, unsigned m) { return pres(a, p) && !(m & (gauche | droit)); },
            "moved back"));
        QVERIFY(pointeur([&](const QPoint&, unsigned m) { return (m & droit) && !(m & gauche); },
                         "LEDs spread"));
        QVERIFY(pointeur([&](const QPoint&, unsigned m) { return !(m & (gauche | droit)); },
                         "at rest again"));

        // The clip has played at its own rate from the camera's opening: its end is near.
        const QByteArray sortie = program->readAll();
        QVERIFY2(sortie.contains("Resolution Webcam : 640 480"), sortie.constData());

        // The clip's end ends the run as a lost camera does: the pointer is the user's again,
        // and stays where it is put. "&Quitter" then ends the program with 0, holding no button.
        QPoint avant(-1, -1);
        QVERIFY(pointeur(
            [&](const QPoint& p, unsigned) {
                const bool reste = p == avant;
                pointeurAuRepos();
                QTest::qWait(500);
                avant = pointer.where();
                return reste && avant == QPoint(5, 790);
            },
            "after the clip"));
        // The tray is back to its ready state, as after a lost camera.
        QVERIFY2(QTest::qWaitFor([&] { return (icone = iconeVue()) == QStringLiteral("bleue"); },
                                 attente),
                 qPrintable(icone));
        ETAPE(menu(QStringLiteral("rouge")));
        QVERIFY2(program->waitForFinished(attente), "the program did not end");
        QCOMPARE(program->exitStatus(), QProcess::NormalExit);
        QCOMPARE(program->exitCode(), 0);
        unsigned int masque = 0;
        pointer.where(&masque);
        QCOMPARE(masque & (gauche | droit), 0u);
    }

    // A signal while the glove holds the left button (the calibration of the test above):
    // the program releases it and ends with 0. SIGKILL aside, no way out leaves it held.
    void aSignalWhileHoldingReleases()
    {
        QVERIFY2(QFile::exists(dir.filePath(QStringLiteral("calibrage/calibrageMouvement.orv"))),
                 "needs the calibration made by calibrateThenTrack");
        QString icone;
        ETAPE(demarre(&icone));
        QCOMPARE(icone, QStringLiteral("bleue"));
        const unsigned int gauche = 1u << 8, droit = 1u << 10;
        ETAPE(menu(QStringLiteral("bleue")));
        QVERIFY(pointeur([&](const QPoint&, unsigned m) { return (m & gauche) && !(m & droit); },
                         "LEDs together"));
        QCOMPARE(::kill(pid_t(program->processId()), SIGTERM), 0);
        QVERIFY2(program->waitForFinished(attente), "the program did not end");
        QCOMPARE(program->exitStatus(), QProcess::NormalExit);
        QCOMPARE(program->exitCode(), 0);
        const QByteArray sortie = program->readAll();
        QVERIFY2(sortie.contains("Arret demande par le signal : SIGTERM\n"), sortie.constData());
        unsigned int masque = 0;
        pointer.where(&masque);
        QCOMPARE(masque & (gauche | droit), 0u);
    }
};

ORVANE_X_TEST_MAIN(TestWholeProgram, true)
#include "test_whole_program.moc"
