// SPDX-License-Identifier: GPL-3.0-or-later
// orvane-test: threads
// No way out of tracking leaves a mouse button held on the desktop. The real tray tracks a
// synthetic glove on a real X server with a real tray host, and its events go through the real
// XTest backend; the glove holds the left button (LEDs together) or the right one (spread),
// then tracking ends: "&Stop", "&Quitter", the camera lost, SIGTERM, SIGINT or SIGHUP (handled
// as the program handles them). The X server's button mask is read back after each.

#include "support/SyntheticCamera.h"
#include "support/TestMain.h"
#include "support/TrayObserve.h"
#include "support/XPointer.h"

#include "Orv/Signaux.h"
#include "Orv/Tray.h"

#include <QAction>

#include <atomic>
#include <csignal>
#include <functional>
#include <memory>
#include <unistd.h>

// After every toolkit header: Xlib defines macros with common names.
#include <X11/Xlib.h>

namespace {

const int attente = 30000;

// What the camera shows: the glove's three LEDs drawn together, spread, or no camera at all.
enum class Main { Ensemble, Ecartee };
enum class Sortie { Stop, Quitter, CameraPerdue, Sigterm, Sigint, Sighup };

// A 320 x 240 picture with three LEDs at `rayon` pixels around one point. With the calibration
// below on a 1280 x 800 screen, radius 10 reads as together (under the left threshold, 111
// screen pixels) and 70 as spread (over the right one, 278).
cv::Mat glove(int rayon)
{
    cv::Mat frame = OrvTest::darkFrame(320, 240);
    const cv::Point c(150, 160);
    OrvTest::drawLeds(frame,
                      {c + cv::Point(0, -rayon), c + cv::Point(-rayon * 87 / 100, rayon / 2),
                       c + cv::Point(rayon * 87 / 100, rayon / 2)},
                      5, cv::Scalar(90, 120, 255));
    return frame;
}

struct Camera {
    std::atomic<int> rayon{10};
    std::atomic<bool> perdue{false};

    cv::VideoCapture* ouvre()
    {
        return new OrvTest::SyntheticCamera(
            [this](int, cv::Mat& frame) {
                if (perdue)
                    return false;
                frame = glove(rayon);
                return true;
            },
            5);
    }
};

unsigned int masque(Display* x)
{
    return OrvTest::queryPointer(x).mask & (Button1Mask | Button2Mask | Button3Mask);
}

} // namespace

Q_DECLARE_METATYPE(Main)
Q_DECLARE_METATYPE(Sortie)

class TestButtons : public QObject {
    Q_OBJECT

    Display* x = nullptr;
    std::unique_ptr<OrvTest::CalibrationDir> dir;
    Camera camera;
    std::unique_ptr<OrvTest::CameraScope> scope;

private slots:
    void initTestCase()
    {
        x = XOpenDisplay(nullptr);
        QVERIFY2(x, "no connection to the test's X server");
        dir = std::make_unique<OrvTest::CalibrationDir>();
        QVERIFY(dir->isValid());
        QVERIFY(dir->writeColours("200 255 0 120 0 90\n"));
        QVERIFY(dir->writeMovement("312 240 355 198 398 236\n"));
        scope = std::make_unique<OrvTest::CameraScope>([this] { return camera.ouvre(); });
    }

    void cleanupTestCase()
    {
        scope.reset();
        dir.reset();
        if (x)
            XCloseDisplay(x);
    }

    // Left and right rows alternate, so that no press comes within the double-click delay
    // of the same button's press before.
    void noButtonStaysHeld_data()
    {
        QTest::addColumn<Sortie>("sortie");
        QTest::addColumn<Main>("main");
        const std::pair<const char*, Sortie> sorties[] = {{"Stop", Sortie::Stop},
                                                          {"Quitter", Sortie::Quitter},
                                                          {"camera lost", Sortie::CameraPerdue},
                                                          {"SIGTERM", Sortie::Sigterm},
                                                          {"SIGINT", Sortie::Sigint},
                                                          {"SIGHUP", Sortie::Sighup}};
        for (const auto& s : sorties) {
            QTest::addRow("%s, left held", s.first) << s.second << Main::Ensemble;
            QTest::addRow("%s, right held", s.first) << s.second << Main::Ecartee;
        }
    }

    void noButtonStaysHeld()
    {
        QFETCH(Sortie, sortie);
        QFETCH(Main, main);
        QCOMPARE(masque(x), 0u);
        camera.perdue = false;
        camera.rayon = main == Main::Ensemble ? 10 : 70;
        const unsigned int tenu = main == Main::Ensemble ? Button1Mask : Button3Mask;

        // The program installs its signal handling before the tray.
        Orv::Signaux signaux;
        QVERIFY(signaux.estInstalle());
        OrvTest::TrayObserve tray;
        tray.start();
        QAction* startStop = tray.findChild<QAction*>(QStringLiteral("startStopAction"));
        QAction* quit = tray.findChild<QAction*>(QStringLiteral("quitAction"));
        QVERIFY(startStop && quit);
        QCOMPARE(startStop->text(), QStringLiteral("&Start"));
        startStop->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(masque(x), tenu, attente);

        const auto boucle = [](std::function<void()> sortir) {
            return OrvTest::boucle(sortir, attente);
        };
        const auto signal = [](int s) { return [s] { ::kill(::getpid(), s); }; };
        switch (sortie) {
        case Sortie::Stop:
            startStop->trigger();
            QCOMPARE(startStop->text(), QStringLiteral("&Start"));
            break;
        case Sortie::Quitter:
            QCOMPARE(boucle([quit] { quit->trigger(); }), 0);
            break;
        case Sortie::CameraPerdue:
            camera.perdue = true;
            QTRY_COMPARE_WITH_TIMEOUT(startStop->text(), QStringLiteral("&Start"), attente);
            break;
        case Sortie::Sigterm:
            QCOMPARE(boucle(signal(SIGTERM)), 0);
            break;
        case Sortie::Sigint:
            QCOMPARE(boucle(signal(SIGINT)), 0);
            break;
        case Sortie::Sighup:
            QCOMPARE(boucle(signal(SIGHUP)), 0);
            break;
        }
        // "&Quitter" and the signals end the loop only once the run has ended and the release
        // has reached the server; after "&Stop" or a lost camera it comes as the run ends.
        if (sortie == Sortie::Stop || sortie == Sortie::CameraPerdue)
            QTRY_COMPARE_WITH_TIMEOUT(masque(x), 0u, attente);
        else
            QCOMPARE(masque(x), 0u);
        QTRY_VERIFY_WITH_TIMEOUT(!tray.suiviActif(), attente);
        QCOMPARE(masque(x), 0u);
    }
};

ORVANE_X_TEST_MAIN(TestButtons, true)
#include "test_buttons.moc"
