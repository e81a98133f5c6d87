// SPDX-License-Identifier: GPL-3.0-or-later
// orvane-test: threads
// orvane-test: timeout 900
// From no calibration to tracking, on a real X server with a real tray host: the tray's menu,
// the calibration window and the tracked pointer are all driven through the X server, with a
// synthetic camera showing the glove's three LEDs.

#include "support/Bulles.h"
#include "support/Gant.h"
#include "support/SyntheticCamera.h"
#include "support/TestMain.h"
#include "support/TrayObserve.h"
#include "support/XPointer.h"

#include "AAC/Analyzer.h"
#include "AAC/Reglages.h"
#include "Kep/DisplayCouleurs.h"
#include "Kep/DisplayMouvement.h"
#include "Kep/Webcam.h"
#include "Orv/Tray.h"
#include "UI/UIKep.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMutex>
#include <QPushButton>
#include <QScreen>
#include <QTextBrowser>

#include <opencv2/imgproc.hpp>

#include <atomic>
#include <cmath>
#include <memory>

namespace {

const int attente = 30000;
const int recherche = 600000;

using OrvTest::Scene;
using OrvTest::spread;

struct Camera {
    QMutex mutex;
    Scene scene;
    std::atomic<int> opens{0};
    std::atomic<int> releases{0};

    void set(const Scene& s)
    {
        QMutexLocker l(&mutex);
        scene = s;
    }
    cv::VideoCapture* open()
    {
        ++opens;
        auto* cam = new OrvTest::SyntheticCamera(
            [this](int, cv::Mat& m) {
                Scene s;
                {
                    QMutexLocker l(&mutex);
                    s = scene;
                }
                m = OrvTest::drawScene(s);
                return true;
            },
            5);
        cam->setOnRelease([this] { ++releases; });
        return cam;
    }
};

using OrvTest::Pointer;

QPoint global(QWidget* w, const QPoint& local)
{
    return w->mapToGlobal(local);
}
QPoint centre(QWidget* w)
{
    return global(w, w->rect().center());
}

using OrvTest::TrayObserve;

bool sameIcon(const QIcon& icon, const char* path)
{
    const auto pixels = [](const QIcon& i) {
        return i.pixmap(QSize(32, 32)).toImage().convertToFormat(QImage::Format_ARGB32);
    };
    return !icon.isNull() && pixels(icon) == pixels(QIcon(QString::fromLatin1(path)));
}

QWidget* balloon()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qstrcmp(w->metaObject()->className(), "QBalloonTip") == 0 && w->isVisible())
            return w;
    return nullptr;
}

QStringList balloonTexts()
{
    QStringList texts;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qstrcmp(w->metaObject()->className(), "QBalloonTip") == 0 && w->isVisible())
            for (QLabel* label : w->findChildren<QLabel*>())
                texts << label->text();
    return texts;
}

// The icon's own window, embedded in the tray host.
QWidget* dockedIcon()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qstrcmp(w->metaObject()->className(), "QSystemTrayIconSys") == 0 && w->isVisible())
            return w;
    return nullptr;
}

UIKep* calibrationWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (UIKep* u = qobject_cast<UIKep*>(w); u && u->isVisible())
            return u;
    return nullptr;
}

// Where the tracking will put the pointer for a scene: the centre of the three points that the
// analyzer finds in its frame, with this calibration. Also the spread class of the scene.
struct Attendu {
    int points = 0;
    QPoint centre;
    double rayon = 0;
    QVector<double> seuils;
};

Attendu attendu(const Scene& s, const QSize& screen)
{
    AAC::Analyzer a;
    a.setScreenSize(QPoint(screen.width(), screen.height()));
    Attendu r;
    if (!a.update(QPoint(640, 480)))
        return r;
    a.analyze(OrvTest::drawScene(s));
    r.points = a.getPoints();
    const QVector<cv::Point> p = a.getListePoints();
    r.seuils = a.getRayonC();
    if (p.size() != 3)
        return r;
    r.centre = QPoint((p[0].x + p[1].x + p[2].x) / 3, (p[0].y + p[1].y + p[2].y) / 3);
    for (const cv::Point& q : p)
        r.rayon += std::hypot(q.x - r.centre.x(), q.y - r.centre.y()) / 3.0;
    return r;
}

} // namespace

class TestJourney : public QObject {
    Q_OBJECT

    Pointer pointer;
    Camera camera;
    std::unique_ptr<OrvTest::CameraScope> scope;
    std::unique_ptr<OrvTest::CalibrationDir> dir;
    std::unique_ptr<TrayObserve> tray;

    // Right click on the docked icon, then a left click on the entry.
    void choose(const char* name)
    {
        QAction* action = tray->findChild<QAction*>(QString::fromLatin1(name));
        QVERIFY(action);
        QVERIFY(action->isEnabled());
        QMenu* menu = tray->contextMenu();
        QVERIFY(menu);
        QWidget* icon = dockedIcon();
        QVERIFY2(icon, "the icon is not docked");
        // A balloon may lie over the icon; a click puts it away.
        if (QWidget* tip = balloon()) {
            pointer.click(centre(tip));
            QTRY_VERIFY_WITH_TIMEOUT(!balloon(), attente);
        }
        QSignalSpy triggered(action, &QAction::triggered);
        // Under load the X server may deliver the right click before the icon's window has
        // settled in the tray, or a move before the menu has taken the pointer, and the menu
        // never sees it; a person would try again, and so do we: click the icon again, move
        // again within the entry, and if the menu still does not highlight it, close the menu
        // with a click elsewhere and start over.
        for (int essai = 0; essai < 4 && menu->activeAction() != action; ++essai) {
            if (menu->isVisible()) {
                pointer.click(QPoint(5, 790));
                QTRY_VERIFY_WITH_TIMEOUT(!menu->isVisible(), attente);
            }
            for (int clic = 0; clic < 5 && !menu->isVisible(); ++clic) {
                icon = dockedIcon();
                QVERIFY2(icon, "the icon is not docked");
                pointer.click(centre(icon), 3);
                if (QTest::qWaitFor([menu] { return menu->isVisible(); }, attente / 5))
                    break;
            }
            QVERIFY(menu->isVisible());
            QTRY_VERIFY_WITH_TIMEOUT(!menu->actionGeometry(action).isEmpty(), attente);
            const QPoint entree = global(menu, menu->actionGeometry(action).center());
            for (int pas = 0; pas < 10 && menu->activeAction() != action; ++pas) {
                pointer.moveTo(entree + QPoint(pas % 2 ? 2 : -2, 0));
                if (QTest::qWaitFor([menu, action] { return menu->activeAction() == action; }, 500))
                    break;
            }
        }
        QCOMPARE(menu->activeAction(), action);
        pointer.button(1, true);
        pointer.button(1, false);
        QTRY_COMPARE_WITH_TIMEOUT(triggered.size(), 1, attente);
        QTRY_VERIFY_WITH_TIMEOUT(!menu->isVisible(), attente);
    }

    void press(QPushButton* b, const QString& label)
    {
        QCOMPARE(b->text(), label);
        QTRY_VERIFY_WITH_TIMEOUT(b->isEnabled(), attente);
        // Every action changes the button's label or disables it until the next step.
        pointer.click(centre(b));
        QTRY_VERIFY_WITH_TIMEOUT(b->text() != label || !b->isEnabled(), attente);
    }

    void pick(QComboBox* combo, int index)
    {
        pointer.click(centre(combo));
        QAbstractItemView* view = combo->view();
        QTRY_VERIFY_WITH_TIMEOUT(view->isVisible(), attente);
        const QRect item = view->visualRect(view->model()->index(index, 0));
        pointer.click(global(view->viewport(), item.center()));
        QTRY_VERIFY_WITH_TIMEOUT(!view->isVisible(), attente);
        QCOMPARE(combo->currentIndex(), index);
    }

    void frame(QWidget* display, const QRect& r)
    {
        pointer.drag(global(display, r.topLeft()), global(display, r.bottomRight()));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(pointer.x);
        dir = std::make_unique<OrvTest::CalibrationDir>();
        QVERIFY(dir->isValid());
        scope = std::make_unique<OrvTest::CameraScope>([this] { return camera.open(); });
    }

    void cleanupTestCase()
    {
        tray.reset();
        scope.reset();
        dir.reset();
    }

    void fromNoCalibrationToTracking()
    {
        const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
        tray = std::make_unique<TrayObserve>();
        tray->start();
        QTRY_VERIFY_WITH_TIMEOUT(dockedIcon(), attente);
        QVERIFY(sameIcon(tray->icon(), ":/images/icone_rouge.png"));
        QCOMPARE(tray->messages.size(), 1);
        QCOMPARE(tray->messages[0].texte, OrvTest::Bulles::sansCalibrage());
        QVERIFY(!tray->findChild<QAction*>("startStopAction")->isEnabled());

        // The calibration window, through the tray's menu.
        ETAPE(choose("calibrateAction"));
        QTRY_VERIFY_WITH_TIMEOUT(calibrationWindow(), attente);
        UIKep* w = calibrationWindow();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        auto* control = w->findChild<QPushButton*>("pushButton_Control");
        auto* etape = w->findChild<QComboBox*>("comboBox_Etape");
        auto* text = w->findChild<QTextBrowser*>("textBrowser_Control");
        Kep::DisplayCouleurs* couleurs = w->displayCouleurs;
        Kep::DisplayMouvement* mouvement = w->displayMouvement;
        QVERIFY(control && etape && text);

        // The LEDs as the displays show them: turned by a half-turn.
        const Scene rest;
        QRect boxes[3];
        QPoint centres[3];
        for (int i = 0; i < 3; ++i) {
            const QPoint led(rest.cx + spread[i].x, rest.cy + spread[i].y);
            centres[i] = QPoint(639 - led.x(), led.y()); // mirrored
            boxes[i] = QRect(centres[i] - QPoint(20, 20), centres[i] + QPoint(20, 20));
        }
        camera.set(rest);

        // Colours: preview, capture, three rectangles, the search, the save.
        ETAPE(press(control, QStringLiteral("Commencer")));
        QTRY_VERIFY_WITH_TIMEOUT(!couleurs->copieImage().isNull(), attente);
        ETAPE(press(control, QStringLiteral("Capture")));
        QTRY_VERIFY_WITH_TIMEOUT(!w->webcam->isRunning(), attente);
        for (const QRect& r : boxes) {
            frame(couleurs, r);
            QTRY_VERIFY_WITH_TIMEOUT(couleurs->rectangles[&r - boxes]->existe(), attente);
        }
        ETAPE(press(control, QStringLiteral("Calcul")));
        QTRY_COMPARE_WITH_TIMEOUT(control->text(), QStringLiteral("Enregistrer"), recherche);
        ETAPE(press(control, QStringLiteral("Enregistrer")));
        QCOMPARE(text->toPlainText(),
                 QString::fromUtf8("Félicitations, le calibrage des couleurs a été enregistré "
                                   "avec succès.\nIl reste à calibrer le mouvement : choisissez "
                                   "« Calibrage du mouvement » en bas à gauche, puis cliquez sur "
                                   "le bouton « Retour »."));

        // Movement: chosen in the combo box, then the three centres.
        ETAPE(pick(etape, 1));
        ETAPE(press(control, QStringLiteral("Retour")));
        QTRY_VERIFY_WITH_TIMEOUT(!mouvement->copieImage().isNull(), attente);
        ETAPE(press(control, QStringLiteral("Capture")));
        QTRY_VERIFY_WITH_TIMEOUT(!w->webcam->isRunning(), attente);
        for (int i = 0; i < 3; ++i) {
            pointer.click(global(mouvement, centres[i]));
            QTRY_VERIFY_WITH_TIMEOUT(mouvement->rectangles[i]->existe(), attente);
        }
        ETAPE(press(control, QStringLiteral("Enregistrer")));
        QCOMPARE(text->toPlainText(),
                 QString::fromUtf8("Félicitations, le calibrage du mouvement a été enregistré "
                                   "avec succès.\nLe calibrage est terminé : fermez cette "
                                   "fenêtre, puis choisissez « Start » dans le menu de l'icône "
                                   "d'Orvane pour piloter le pointeur."));

        // Closed as a window manager closes it: the tray sees both files.
        tray->messages.clear();
        pointer.closeWindow(w->winId());
        QTRY_VERIFY_WITH_TIMEOUT(!w->isVisible(), attente);
        QTRY_VERIFY_WITH_TIMEOUT(sameIcon(tray->icon(), ":/images/icone_bleue.png"), attente);
        QCOMPARE(tray->messages.size(), 1);
        QCOMPARE(tray->messages[0].texte, OrvTest::Bulles::pret());
        QTRY_VERIFY_WITH_TIMEOUT(balloonTexts().contains(OrvTest::Bulles::pret()), attente);
        QAction* startStop = tray->findChild<QAction*>("startStopAction");
        QCOMPARE(startStop->text(), QStringLiteral("&Start"));
        QVERIFY(startStop->isEnabled());

        // What tracking must do with this calibration, worked out by an analyzer of our own.
        Scene moved = rest;
        moved.cx += 100;
        moved.cy += 50;
        Scene together = moved;
        together.scale = 0.3;
        const Attendu a = attendu(rest, screen), b = attendu(moved, screen),
                      c = attendu(together, screen);
        QCOMPARE(a.points, 3);
        QCOMPARE(b.points, 3);
        QCOMPARE(c.points, 3);
        QCOMPARE(a.seuils.size(), 3);
        QVERIFY2(a.seuils[1] < a.rayon && a.rayon < a.seuils[2], "rest must read as rest");
        QVERIFY2(c.rayon <= c.seuils[1], "together must read as together");
        // The picture is mirrored left to right and scaled by 70 % of the field per screen.
        QVERIFY(std::abs((b.centre.x() - a.centre.x()) +
                         100.0 * screen.width() / (AAC::Reglages::CHAMP_UTILE * 640)) <= 2);
        QVERIFY(std::abs((b.centre.y() - a.centre.y()) -
                         50.0 * screen.height() / (AAC::Reglages::CHAMP_UTILE * 480)) <= 2);

        // Tracking: the pointer follows the hand, and drawing the LEDs together presses the left
        // button until they are back at rest.
        pointer.moveTo(QPoint(5, 5));
        const int opensBefore = camera.opens;
        ETAPE(choose("startStopAction"));
        QCOMPARE(startStop->text(), QStringLiteral("&Stop"));
        QTRY_VERIFY_WITH_TIMEOUT(camera.opens == opensBefore + 1, attente);
        QTRY_COMPARE_WITH_TIMEOUT(pointer.where(), a.centre, attente);
        QVERIFY(!pointer.leftDown());

        camera.set(moved);
        QTRY_COMPARE_WITH_TIMEOUT(pointer.where(), b.centre, attente);
        QVERIFY(!pointer.leftDown());

        camera.set(together);
        QTRY_VERIFY_WITH_TIMEOUT(pointer.leftDown(), attente);
        camera.set(moved);
        QTRY_VERIFY_WITH_TIMEOUT(!pointer.leftDown(), attente);

        // While the glove is in view it drives the pointer; the user puts the hand away before
        // reaching for the menu, and the pointer then stays where the hand left it.
        Scene hidden;
        hidden.lit = false;
        camera.set(hidden);
        QPoint last = pointer.where();
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                QTest::qWait(200);
                const QPoint now = pointer.where();
                const bool still = now == last;
                last = now;
                return still;
            }(),
            attente);
        const int releasesBefore = camera.releases;
        ETAPE(choose("startStopAction"));
        QTRY_COMPARE_WITH_TIMEOUT(camera.releases.load(), releasesBefore + 1, attente);
        QCOMPARE(startStop->text(), QStringLiteral("&Start"));
        QVERIFY(sameIcon(tray->icon(), ":/images/icone_bleue.png"));
    }
};

ORVANE_X_TEST_MAIN(TestJourney, true)
#include "test_journey.moc"
