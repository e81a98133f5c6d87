// SPDX-License-Identifier: GPL-3.0-or-later
// orvane-test: threads
// The tray on a StatusNotifier desktop: a private X server with no XEmbed tray host, and a
// session bus whose watcher says a host is there. The real program, seen as such a host sees
// it: its item's icon for each set of calibration files, its menu entries and their enabled
// states read from the dbusmenu layout, "&Calibrage" and "&Quitter" chosen through dbusmenu
// events, and its balloons as the notification server receives them. Tracking needs a camera,
// which the real program cannot be given here: that state is checked on the test's own tray,
// on the same bus, with a synthetic camera.

#include "AAC/Reglages.h"
#include "support/Bulles.h"
#include "support/BusTestMain.h"
#include "support/SniProgram.h"
#include "support/TraySuivi.h"
#include "support/XPointer.h"
#include "support/XWindows.h"

#include <QProcess>

namespace {

const int attente = 20000;

using OrvTest::idOf;
using OrvTest::menuOf;
using OrvTest::Notification;

const QString pret = OrvTest::Bulles::pret();
const QString sansMouvement = OrvTest::Bulles::sansMouvement();
const QString sansCouleurs = OrvTest::Bulles::sansCouleurs();
const QString sansCalibrage = OrvTest::Bulles::sansCalibrage();

// The calibration windows on screen: named "Calibrage" and viewable.
QStringList calibrationWindows()
{
    QStringList shown;
    const QString ids = QString::fromLocal8Bit(
        OrvTest::runTool(QStringLiteral("xdotool"), {"search", "--name", "^Calibrage$"}));
    for (const QString& id : ids.split('\n', Qt::SkipEmptyParts))
        if (OrvTest::viewable(id))
            shown << id;
    return shown;
}

// One state the calibration check leaves the tray in: the files that make it, its icon, its
// menu, and its balloon's text, icon name and urgency.
struct Etat {
    bool colour;
    bool movement;
    QString icon;
    QStringList menu;
    QString message;
    QString messageIcon;
    int urgency;
    QString tooltip; // after "Orvane — "
};

// The balloon of a state, as the notification server gets it: the title as summary,
// the text as body, the kind as icon name and urgency, the duration as timeout; the sender
// names itself after its program.
void checkBalloon(const Notification& n, const Etat& etat,
                  const QString& program = QStringLiteral("orvane"))
{
    QCOMPARE(n.appName, program);
    QCOMPARE(n.summary, QStringLiteral("Orvane"));
    QCOMPARE(n.body, etat.message);
    QCOMPARE(n.appIcon, etat.messageIcon);
    QCOMPARE(n.urgency, etat.urgency);
    QCOMPARE(n.timeout, 5000);
    // Its default action is how a click on it reaches the program.
    QCOMPARE(n.actions, (QStringList{QStringLiteral("default"), QStringLiteral("Ouvrir")}));
}

} // namespace

Q_DECLARE_METATYPE(Etat)

class TestTraySni : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<OrvTest::SniProgram> program;

    // The program never tracks here, so it never opens a camera.
    void checkNoTracking()
    {
        const QString output = program->output();
        QVERIFY2(!output.contains("Resolution Webcam") && !output.contains("VIDEOIO"),
                 qPrintable(output));
    }

    static void states()
    {
        QTest::addColumn<Etat>("etat");
        const QString blank = QStringLiteral("<^-_-^>");
        const QStringList waiting = menuOf(blank, false, "bleue", true, true, true);
        // No icon for the ready balloon; Information and Warning otherwise, the first two
        // at low urgency.
        QTest::newRow("both files")
            << Etat{true, true,      "bleue", menuOf("_Start", true, "bleue", true, true, true),
                    pret, QString(), 0,       QString::fromUtf8("prêt")};
        QTest::newRow("colour only") << Etat{true,
                                             false,
                                             "jaune",
                                             waiting,
                                             sansMouvement,
                                             "dialog-warning",
                                             1,
                                             "calibrage du mouvement à faire"};
        QTest::newRow("movement only") << Etat{false,
                                               true,
                                               "jaune",
                                               waiting,
                                               sansCouleurs,
                                               "dialog-warning",
                                               1,
                                               "calibrage des couleurs à faire"};
        QTest::newRow("no file") << Etat{false,
                                         false,
                                         "rouge",
                                         waiting,
                                         sansCalibrage,
                                         "dialog-information",
                                         0,
                                         "calibrage des couleurs et du mouvement à faire"};
    }

private slots:
    void cleanup()
    {
        if (program && program->process().state() != QProcess::NotRunning)
            checkNoTracking();
        program.reset();
    }

    void theItemShowsTheCalibrationState_data() { states(); }

    void theItemShowsTheCalibrationState()
    {
        QFETCH(Etat, etat);
        program = std::make_unique<OrvTest::SniProgram>();
        QVERIFY2(program->start(etat.colour, etat.movement), qPrintable(program->error()));
        const OrvTest::TrayItem item = program->item();
        QCOMPARE(item.menuPath(), QStringLiteral("/MenuBar"));
        CHECK_STATE(item, etat.icon, etat.menu);

        QVERIFY(program->waitForBalloons(1));
        const QList<Notification> balloons = program->balloons();
        QCOMPARE(balloons.size(), 1);
        checkBalloon(balloons[0], etat);
        if (QTest::currentTestFailed())
            return;
        // While the balloon shows, the item keeps the state's status, icon and tooltip: the
        // balloon is the notification server's, not the item's.
        QCOMPARE(item.status(), QStringLiteral("Active"));
        CHECK_STATE(item, etat.icon, etat.menu);
        // All of the tooltip is in its title, as Qt sends it: the state, then what a left click
        // does (start once calibrated, else calibrate).
        QCOMPARE(item.toolTipTitle(),
                 QString::fromUtf8("Orvane — ") + etat.tooltip +
                     QString::fromUtf8("\nClic : %1 ; clic du milieu : aperçu du suivi")
                         .arg(etat.icon == QLatin1String("bleue")
                                  ? QString::fromUtf8("lancer le suivi")
                                  : QString::fromUtf8("ouvrir le calibrage")));
    }

    void calibrationThroughTheMenu_data() { states(); }

    void calibrationThroughTheMenu()
    {
        QFETCH(Etat, etat);
        QCOMPARE(calibrationWindows(), QStringList());
        program = std::make_unique<OrvTest::SniProgram>();
        QVERIFY2(program->start(etat.colour, etat.movement), qPrintable(program->error()));
        const OrvTest::TrayItem item = program->item();
        CHECK_STATE(item, etat.icon, etat.menu);
        QVERIFY(program->waitForBalloons(1));

        QVERIFY(item.click(idOf(item.menu(), QStringLiteral("_Calibrage"))));
        QStringList windows;
        QVERIFY2(
            QTest::qWaitFor([&] { return !(windows = calibrationWindows()).isEmpty(); }, attente),
            "no calibration window on screen");
        QCOMPARE(windows.size(), 1);
        // While it is open nothing but "&Aide" and the autostart entry can be chosen; the icon
        // keeps its colour.
        const QString startLabel = etat.menu[0].section(' ', 0, 0);
        CHECK_STATE(item, etat.icon, menuOf(startLabel, false, "bleue", false, true, false));

        // Closed as a window manager closes it: the state from before, and its balloon again.
        // As a window manager closes it.
        OrvTest::Pointer().closeWindow(windows[0].toULong());
        CHECK_STATE(item, etat.icon, etat.menu);
        QVERIFY(QTest::qWaitFor([] { return calibrationWindows().isEmpty(); }, attente));
        QVERIFY(program->waitForBalloons(2));
        const QList<Notification> balloons = program->balloons();
        QCOMPARE(balloons.size(), 2);
        checkBalloon(balloons[1], etat);
    }

    void quitThroughTheMenu()
    {
        program = std::make_unique<OrvTest::SniProgram>();
        QVERIFY2(program->start(true, true), qPrintable(program->error()));
        const OrvTest::TrayItem item = program->item();
        CHECK_STATE(item, "bleue", menuOf("_Start", true, "bleue", true, true, true));
        const QString name = OrvTest::bus()->itemOf(program->process().processId());
        QVERIFY(OrvTest::bus()->items().contains(name));

        QVERIFY(item.click(idOf(item.menu(), QStringLiteral("_Quitter"))));
        QVERIFY2(program->waitForEnd(), "the program did not end");
        QCOMPARE(program->process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(program->process().exitCode(), 0);
        checkNoTracking();
        // Its connection is gone, so the watcher forgets the item as a host would.
        QVERIFY(QTest::qWaitFor([&] { return !OrvTest::bus()->items().contains(name); }, attente));
    }

    // A watcher that no host has registered with (a panel still starting) shows no icon: the
    // program waits for a host, then shows its window, which stays while there is none,
    // whichever way Qt's tray took.
    void aWatcherWithoutAHostIsNoTray()
    {
        OrvTest::BusSession sansHote(true, {}, false);
        QVERIFY2(sansHote.isUp(), qPrintable(sansHote.error()));
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QProcess orvane;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), sansHote.address());
        orvane.setProcessEnvironment(env);
        orvane.setWorkingDirectory(dir.path());
        orvane.setProcessChannelMode(QProcess::MergedChannels);
        orvane.start(qEnvironmentVariable("ORVANE_BINARY"), {QStringLiteral("--quiet")});
        QVERIFY(orvane.waitForStarted(attente));
        const auto fin = qScopeGuard([&] {
            orvane.kill();
            orvane.waitForFinished(attente);
        });
        QVERIFY2(QTest::qWaitFor(
                     [] { return !OrvTest::programWindows(QStringLiteral("Orvane")).isEmpty(); },
                     AAC::Reglages::ATTENTE_ZONE_MS + attente),
                 orvane.readAll().constData());
        // Several looks of the window at whether the icon can take its place.
        QTest::qWait(4 * AAC::Reglages::SONDE_ZONE_MS + 1000);
        QVERIFY(!OrvTest::programWindows(QStringLiteral("Orvane")).isEmpty());
        QCOMPARE(orvane.state(), QProcess::Running);
    }

    void aRunWithoutItsCameraSaysWhich_data()
    {
        QTest::addColumn<QString>("camera");
        QTest::addColumn<QByteArray>("contenu"); // of the file, when there is one
        QTest::addColumn<QString>("message");
        QTest::newRow("no camera at that index")
            << QStringLiteral("9") << QByteArray()
            << QString::fromUtf8(
                   "Attention, aucune webcam n'a pu être ouverte : le suivi est arrêté.");
        QTest::newRow("missing clip")
            << QStringLiteral("absent.avi") << QByteArray()
            << QString::fromUtf8(
                   "Attention, la vidéo « absent.avi » est introuvable : le suivi est arrêté.");
        QTest::newRow("unreadable clip")
            << QStringLiteral("illisible.avi") << QByteArray("pas une vidéo\n")
            << QString::fromUtf8("Attention, la vidéo « illisible.avi » n'a pas pu être lue : le "
                                 "suivi est arrêté.");
    }

    // "&Start" with a camera that cannot be opened: the balloon says which, in the program's
    // own words, and nothing of Qt's or OpenCV's is printed, from the start on.
    void aRunWithoutItsCameraSaysWhich()
    {
        QFETCH(QString, camera);
        QFETCH(QByteArray, contenu);
        QFETCH(QString, message);
        program = std::make_unique<OrvTest::SniProgram>();
        if (!contenu.isEmpty()) {
            QFile f(program->workingDir() + QLatin1Char('/') + camera);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(contenu);
        }
        QVERIFY2(program->start(true, true, {QStringLiteral("--camera"), camera}),
                 qPrintable(program->error()));
        const OrvTest::TrayItem item = program->item();
        CHECK_STATE(item, "bleue", menuOf("_Start", true, "bleue", true, true, true));
        QVERIFY(program->waitForBalloons(1));
        QVERIFY(item.click(idOf(item.menu(), QStringLiteral("_Start"))));
        QVERIFY(program->waitForBalloons(2));
        const Notification n = program->balloons().at(1);
        QCOMPARE(n.body, message);
        QCOMPARE(n.appIcon, QStringLiteral("dialog-warning"));
        CHECK_STATE(item, "bleue", menuOf("_Start", true, "bleue", true, true, true));
        const QString output = program->output();
        for (const char* etranger : {"WARN", "ERROR", "VIDEOIO", "QSystemTrayIcon", "Qt"})
            QVERIFY2(!output.contains(QLatin1String(etranger)), qPrintable(output));
        program.reset();
    }

    // The test's own tray on the same bus tracks a synthetic camera: "&Start" and "&Stop"
    // chosen through dbusmenu, the green icon while it tracks, no balloon for either.
    void trackingThroughTheMenu()
    {
        OrvTest::SuiviSni tray;
        QVERIFY2(tray.start(), qPrintable(tray.error()));
        OrvTest::Suivi& suivi = tray.suivi();
        const OrvTest::TrayItem& item = tray.item();
        const QStringList ready = menuOf("_Start", true, "bleue", true, true, true);
        CHECK_STATE(item, "bleue", ready);
        QVERIFY(QTest::qWaitFor(
            [&] {
                return OrvTest::bus()->notificationsOf(QCoreApplication::applicationPid()).size() ==
                       1;
            },
            attente));

        QVERIFY(item.click(idOf(item.menu(), QStringLiteral("_Start"))));
        CHECK_STATE(item, "verte", menuOf("_Stop", true, "verte", false, true, true));
        QVERIFY(suivi.suit());
        const int read = suivi.cameras.lues.load();
        QTRY_VERIFY_WITH_TIMEOUT(suivi.cameras.lues.load() >= read + 3, attente);

        QVERIFY(item.click(idOf(item.menu(), QStringLiteral("_Stop"))));
        CHECK_STATE(item, "bleue", ready);
        QVERIFY(suivi.arrete());
        QCOMPARE(suivi.cameras.detruites.load(), suivi.cameras.faites.load());

        const QList<Notification> mine =
            OrvTest::bus()->notificationsOf(QCoreApplication::applicationPid());
        QCOMPARE(mine.size(), 1);
        checkBalloon(mine[0],
                     {true, true, "bleue", ready, pret, QString(), 0, QString::fromUtf8("prêt")},
                     QCoreApplication::applicationName());
    }
};

ORVANE_SNI_TEST_MAIN(TestTraySni)
#include "test_tray_sni.moc"
