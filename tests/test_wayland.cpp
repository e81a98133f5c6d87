// SPDX-License-Identifier: GPL-3.0-or-later
// orvane-test: threads
// The program in a Wayland session: Debian's weston on its headless backend, no X display at
// all, and a session bus whose watcher says a StatusNotifier host is there, as on a Wayland
// desktop's panel. The real program registers its item there and opens its calibration window
// as a Wayland surface, seen in the compositor's log of requests. The screen size the analyzer
// receives is the headless output's; it is read from the lines a tracking run prints at its
// start, on the test's own tray (the real program cannot be given a camera here). The mouse
// events: the program tries uinput first here, and without /dev/uinput says it cannot move
// the pointer.

#include "support/Bulles.h"
#include "support/BusTestMain.h"
#include "support/SniProgram.h"
#include "support/TraySuivi.h"

#include <QFile>
#include <QGuiApplication>

namespace {

const int attente = 20000;

using OrvTest::idOf;
using OrvTest::menuOf;
using OrvTest::WaylandWindow;

// Calibration windows the compositor was asked to show and still has.
QList<WaylandWindow> calibrationWindows()
{
    QList<WaylandWindow> shown;
    for (const WaylandWindow& w : OrvTest::wayland()->windows())
        if (w.title == QLatin1String("Calibrage") && w.drawn && !w.destroyed)
            shown << w;
    return shown;
}

} // namespace

class TestWayland : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<OrvTest::SniProgram> program;

private slots:
    void initTestCase()
    {
        // Nothing here may reach an X server: the program finds only the Wayland session.
        QVERIFY(qEnvironmentVariableIsEmpty("DISPLAY"));
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("wayland"));
    }

    void cleanup() { program.reset(); }

    void theProgramRegistersItsItem()
    {
        program = std::make_unique<OrvTest::SniProgram>();
        QVERIFY2(program->start(false, false), qPrintable(program->error()));
        const OrvTest::TrayItem item = program->item();
        CHECK_STATE(item, "rouge", menuOf("<^-_-^>", false, "bleue", true, true, true));
        QVERIFY(program->waitForBalloons(1));
        const OrvTest::Notification balloon = program->balloons().first();
        QCOMPARE(balloon.summary, QStringLiteral("Orvane"));
        QCOMPARE(balloon.body, OrvTest::Bulles::sansCalibrage());
        QCOMPARE(balloon.appIcon, QStringLiteral("dialog-information"));
        QVERIFY2(!program->output().contains("Resolution Webcam"), qPrintable(program->output()));
    }

    void calibrationWindowOpens()
    {
        program = std::make_unique<OrvTest::SniProgram>();
        QVERIFY2(program->start(true, false), qPrintable(program->error()));
        const OrvTest::TrayItem item = program->item();
        const QString blank = QStringLiteral("<^-_-^>");
        CHECK_STATE(item, "jaune", menuOf(blank, false, "bleue", true, true, true));
        QCOMPARE(calibrationWindows().size(), 0);

        QVERIFY(item.click(idOf(item.menu(), QStringLiteral("_Calibrage"))));
        QVERIFY2(QTest::qWaitFor([] { return !calibrationWindows().isEmpty(); }, attente),
                 "the compositor was shown no calibration window");
        QCOMPARE(calibrationWindows().size(), 1);
        // The tray knows the window is open: nothing but "&Aide" and the autostart entry can
        // be chosen.
        CHECK_STATE(item, "jaune", menuOf(blank, false, "bleue", false, true, false));
    }

    // "&Start" chosen through the menu on the test's own tray: the run measures the screen
    // on the GUI thread and the analyzer prints what it got.
    void screenSizeTheAnalyzerReceives()
    {
        OrvTest::SuiviSni tray;
        QVERIFY2(tray.start(), qPrintable(tray.error()));
        OrvTest::Suivi& suivi = tray.suivi();
        const OrvTest::TrayItem& item = tray.item();
        CHECK_STATE(item, "bleue", menuOf("_Start", true, "bleue", true, true, true));

        QVERIFY(item.click(idOf(item.menu(), QStringLiteral("_Start"))));
        QTRY_VERIFY_WITH_TIMEOUT(suivi.lignes(QStringLiteral("Zone Admissible : ")) == 1, attente);
        const QString ecran = QStringLiteral("Resolution Ecran : %1 %2")
                                  .arg(OrvTest::wayland()->width())
                                  .arg(OrvTest::wayland()->height());
        QVERIFY2(suivi.console.count(ecran) == 1, qPrintable(suivi.console.lines().join('\n')));
        QCOMPARE(suivi.console.count(QStringLiteral("Resolution Webcam : %1 %2")
                                         .arg(OrvTest::largeurDiodes)
                                         .arg(OrvTest::hauteurDiodes)),
                 1);
        CHECK_STATE(item, "verte", menuOf("_Stop", true, "verte", false, true, true));

        QVERIFY(item.click(idOf(item.menu(), QStringLiteral("_Stop"))));
        CHECK_STATE(item, "bleue", menuOf("_Start", true, "bleue", true, true, true));
    }

    // In this session the program chooses uinput, then XTest; with no /dev/uinput (as outside
    // the test VM) and no X display, neither can post: a Warning balloon says so at start-up and
    // "&Start" says it again instead of starting a run.
    void noBackendWithoutUinput()
    {
        QVERIFY2(!QFile::exists(QStringLiteral("/dev/uinput")),
                 "this test needs a machine without /dev/uinput");
        program = std::make_unique<OrvTest::SniProgram>();
        QVERIFY2(program->start(true, true), qPrintable(program->error()));
        const OrvTest::TrayItem item = program->item();
        CHECK_STATE(item, "bleue", menuOf("_Start", true, "bleue", true, true, true));
        QVERIFY2(program->output().contains(
                     QLatin1String("Evenements souris : aucun (essayes : uinput, xtest)\n")),
                 qPrintable(program->output()));

        const QString pourquoi = QString::fromUtf8(
            "Orvane ne peut pas déplacer le pointeur dans cette session Wayland : /dev/uinput "
            "n'est pas accessible et le serveur X ne répond pas ou n'offre pas l'extension "
            "XTest.\nInstallez la règle udev fournie avec Orvane (le guide explique comment), "
            "puis rouvrez la session.");
        QVERIFY(program->waitForBalloons(2));
        QList<OrvTest::Notification> balloons = program->balloons();
        QCOMPARE(balloons.size(), 2);
        QCOMPARE(balloons.at(0).body, OrvTest::Bulles::pret());
        QCOMPARE(balloons.at(1).summary, QStringLiteral("Orvane"));
        QCOMPARE(balloons.at(1).body, pourquoi);
        QCOMPARE(balloons.at(1).appIcon, QStringLiteral("dialog-warning"));

        QVERIFY(item.click(idOf(item.menu(), QStringLiteral("_Start"))));
        QVERIFY(program->waitForBalloons(3));
        balloons = program->balloons();
        QCOMPARE(balloons.size(), 3);
        QCOMPARE(balloons.at(2).body, pourquoi);
        QCOMPARE(balloons.at(2).appIcon, QStringLiteral("dialog-warning"));
        // No run: the icon stays blue and the entry still offers "&Start".
        CHECK_STATE(item, "bleue", menuOf("_Start", true, "bleue", true, true, true));
        QVERIFY2(!program->output().contains("Resolution Ecran"), qPrintable(program->output()));
    }
};

ORVANE_WAYLAND_TEST_MAIN(TestWayland)
#include "test_wayland.moc"
