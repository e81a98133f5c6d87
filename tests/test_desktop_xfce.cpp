// SPDX-License-Identifier: GPL-3.0-or-later
// orvane-test: timeout 900
// The real program under Xfce's own panel on a private Xvfb: xfce4-panel with its systray
// plugin (a StatusNotifier host and an XEmbed tray at once), the openbox window manager it
// needs, and dunst as the notification server, all on a private session bus. Started before
// the panel, as a login's autostart may be, the program docks its icon once the panel comes:
// as a StatusNotifier item when it reaches the bus, in the XEmbed tray when it does not. A
// balloon shown meanwhile leaves the state's icon in the panel; on the StatusNotifier way it
// is dunst's notification.

#include "support/Bureau.h"
#include "support/BusSession.h"
#include "support/BusTestMain.h"
#include "support/TestMain.h"
#include "support/TrayItem.h"
#include "support/TrayObserve.h"
#include "support/XEcran.h"
#include "support/XSession.h"

#include "AAC/Reglages.h"
#include "Orv/Guide.h"

#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <X11/Xlib.h>

#include <memory>

namespace {

const int attente = 20000;

// A panel along the top of the screen, 32 px high, holding only the systray plugin.
const char* const panneau = R"(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="32"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
)";

bool xembedTray()
{
    Display* dpy = XOpenDisplay(qgetenv("DISPLAY").constData());
    if (!dpy)
        return false;
    const bool owned =
        XGetSelectionOwner(dpy, XInternAtom(dpy, "_NET_SYSTEM_TRAY_S0", False)) != None;
    XCloseDisplay(dpy);
    return owned;
}

// How many blue pixels of the program's ready icon the panel shows, and the colour most of
// its coloured pixels have.
int bluePixels(QString* dominant = nullptr)
{
    int count = 0;
    const QString f = OrvTest::dominantFamily(OrvTest::screenshot(), QRect(0, 0, 1280, 32), &count);
    if (dominant)
        *dominant = f;
    return f == QLatin1String("bleue") ? count : 0;
}

} // namespace

class TestDesktopXfce : public QObject {
    Q_OBJECT

private:
    pid_t openbox = -1;
    pid_t dunst = -1;
    pid_t panel = -1;
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<QProcess> program;
    QStringList avant;

    // The notifications dunst has shown since the test function began.
    QStringList shown() const
    {
        QStringList bodies = OrvTest::dunstBodies();
        for (const QString& b : avant)
            bodies.removeOne(b);
        return bodies;
    }

    bool startPanel()
    {
        panel = OrvTest::spawn({QStringLiteral("xfce4-panel")}, QString(),
                               dir->filePath(QStringLiteral("panel.log")));
        return QTest::qWaitFor(
            [&] {
                return xembedTray() &&
                       OrvTest::busName(QStringLiteral("org.kde.StatusNotifierWatcher"));
            },
            attente);
    }

private slots:
    void initTestCase()
    {
        const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
        QVERIFY2(!config.isEmpty(), "XDG_CONFIG_HOME is not set for this test");
        QVERIFY(OrvTest::writeFileIn(config + "/xfce4/xfconf/xfce-perchannel-xml/xfce4-panel.xml",
                                     panneau));
        QVERIFY(OrvTest::writeFileIn(config + "/dunst/dunstrc",
                                     "[global]\n    font = DejaVu Sans 10\n"));
        openbox =
            OrvTest::spawn({QStringLiteral("openbox")}, QString(), QStringLiteral("/dev/null"));
        dunst = OrvTest::spawn({QStringLiteral("dunst"), QStringLiteral("-config"),
                                config + QStringLiteral("/dunst/dunstrc")},
                               QString(), QStringLiteral("/dev/null"));
        QVERIFY2(QTest::qWaitFor([] { return OrvTest::busName("org.freedesktop.Notifications"); },
                                 attente),
                 "dunst did not take org.freedesktop.Notifications (is the dunst package "
                 "installed?)");
    }

    void cleanupTestCase()
    {
        OrvTest::killAndReap(dunst);
        OrvTest::killAndReap(openbox);
    }

    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        QVERIFY(OrvTest::writeFileIn(dir->filePath("calibrage/calibrageCouleurs.orv"),
                                     "200 255 0 120 0 90\n"));
        QVERIFY(OrvTest::writeFileIn(dir->filePath("calibrage/calibrageMouvement.orv"),
                                     "312 240 355 198 398 236\n"));
        // Closed notifications go to the history, which this dunst cannot clear: what is
        // there now is left out of what the test reads.
        OrvTest::runTool(QStringLiteral("dunstctl"), {"close-all"});
        QTRY_COMPARE_WITH_TIMEOUT(OrvTest::dunstShowing(), 0, attente);
        avant = OrvTest::dunstBodies();
    }

    void cleanup()
    {
        if (program) {
            program->kill();
            program->waitForFinished(attente);
            program.reset();
        }
        OrvTest::killAndReap(panel);
        QTRY_VERIFY_WITH_TIMEOUT(!xembedTray(), attente);
        dir.reset();
    }

    void panelStartedAfterTheProgram_data()
    {
        QTest::addColumn<bool>("statusNotifier");
        QTest::newRow("StatusNotifier") << true;
        // Without the session bus Qt can only dock the icon in the XEmbed tray.
        QTest::newRow("XEmbed") << false;
    }

    void panelStartedAfterTheProgram()
    {
        QFETCH(bool, statusNotifier);
        // An xdg-open that finds no way to open the guide, as on a desktop with no browser.
        QVERIFY(OrvTest::writeFileIn(dir->filePath("bin/xdg-open"), "#!/bin/sh\nexit 3\n"));
        QVERIFY(QFile::setPermissions(dir->filePath("bin/xdg-open"),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PATH"), dir->filePath("bin") + ":" + env.value("PATH"));
        if (!statusNotifier)
            env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        program = std::make_unique<QProcess>();
        program->setProcessEnvironment(env);
        program->setWorkingDirectory(dir->path());
        program->setProcessChannelMode(QProcess::MergedChannels);
        program->start(qEnvironmentVariable("ORVANE_BINARY"), {QStringLiteral("--quiet")});
        QVERIFY(program->waitForStarted(attente));
        QTest::qWait(3000);
        QCOMPARE(program->state(), QProcess::Running);
        QVERIFY(OrvTest::programWindows(QStringLiteral("Orvane")).isEmpty());

        QVERIFY2(startPanel(), "xfce4-panel offers no tray (is the xfce4-panel package "
                               "installed?)");
        QString dominant;
        QVERIFY2(QTest::qWaitFor([&] { return bluePixels(&dominant) >= 20; }, attente),
                 qPrintable("the panel shows no blue icon; most coloured pixels: " + dominant));
        const QString item = OrvTest::bus()->itemOf(program->processId());
        QCOMPARE(!item.isEmpty(), statusNotifier);
        QVERIFY(OrvTest::programWindows(QStringLiteral("Orvane")).isEmpty());

        if (!statusNotifier) {
            // Qt draws the balloons at the docked icon: none goes to dunst.
            QTest::qWait(4000);
            QCOMPARE(shown(), QStringList());
            return;
        }
        // The start-up balloon as dunst's notification; then "&Aide", whose xdg-open fails,
        // gives the balloon that says where the guide is.
        QVERIFY(QTest::qWaitFor(
            [&] {
                return shown().contains(QStringLiteral("Vous pouvez maintenant utiliser Orvane")) ||
                       OrvTest::dunstShowing() > 0;
            },
            attente));
        OrvTest::runTool(QStringLiteral("dunstctl"), {"close-all"});
        const OrvTest::TrayItem trayItem(*OrvTest::bus(), item);
        QVERIFY(trayItem.click(OrvTest::idOf(trayItem.menu(), QStringLiteral("_Aide"))));
        QVERIFY2(QTest::qWaitFor([&] { return OrvTest::dunstShowing() > 0; }, attente),
                 "dunst shows no notification after \"&Aide\"");
        // While dunst shows it, the panel still shows the state's icon.
        QVERIFY2(bluePixels(&dominant) >= 20,
                 qPrintable("during the balloon the panel shows " + dominant));
        QCOMPARE(trayItem.status(), QStringLiteral("Active"));
        OrvTest::runTool(QStringLiteral("dunstctl"), {"close-all"});
        QVERIFY(QTest::qWaitFor(
            [&] {
                return shown().contains(
                    QString::fromUtf8("Le guide d'utilisation n'a pas pu être ouvert : aucun "
                                      "navigateur n'a répondu. Vous le trouverez ici : ") +
                    Orv::cheminGuide(QFileInfo(qEnvironmentVariable("ORVANE_BINARY")).path()));
            },
            attente));
    }

    // No panel at all: once the wait is over, the window stands for the icon; closing it from
    // the window manager (Alt+F4 in openbox) ends the program, with 0, since nothing else would
    // be left to reach it.
    void withoutAPanelClosingTheWindowQuits()
    {
        program = std::make_unique<QProcess>();
        program->setWorkingDirectory(dir->path());
        program->setProcessChannelMode(QProcess::MergedChannels);
        program->start(qEnvironmentVariable("ORVANE_BINARY"), {QStringLiteral("--quiet")});
        QVERIFY(program->waitForStarted(attente));
        QList<OrvTest::XWindow> shown;
        QVERIFY2(
            QTest::qWaitFor(
                [&] {
                    return !(shown = OrvTest::programWindows(QStringLiteral("Orvane"))).isEmpty();
                },
                AAC::Reglages::ATTENTE_ZONE_MS + attente),
            "no window named Orvane");
        QCOMPARE(program->state(), QProcess::Running);
        const QString id = QString::number(shown.first().id.toULongLong(nullptr, 16));
        OrvTest::runTool(QStringLiteral("xdotool"),
                         {"windowactivate", "--sync", id, "key", "--clearmodifiers", "alt+F4"});
        QVERIFY2(program->waitForFinished(attente), "closing the window did not end the program");
        QCOMPARE(program->exitStatus(), QProcess::NormalExit);
        QCOMPARE(program->exitCode(), 0);
    }

    // A click on the notification reaches the tray as a click on Qt's balloon does
    // (messageClicked), here on the test's own tray, made once the panel is there; a click on
    // someone else's notification does not.
    void clickingTheNotification()
    {
        QVERIFY2(startPanel(), "xfce4-panel offers no tray");
        OrvTest::TrayObserve tray;
        QSignalSpy clicks(&tray, &QSystemTrayIcon::messageClicked);
        tray.start();
        QVERIFY2(QTest::qWaitFor([] { return OrvTest::dunstShowing() > 0; }, attente),
                 "dunst shows no notification from the tray");
        OrvTest::runTool(QStringLiteral("dunstctl"), {"action", "0"});
        QTRY_COMPARE_WITH_TIMEOUT(clicks.count(), 1, attente);

        OrvTest::runTool(QStringLiteral("dunstctl"), {"close-all"});
        QTRY_COMPARE_WITH_TIMEOUT(OrvTest::dunstShowing(), 0, attente);
        // Another program's notification, with a default action of its own.
        bool sent = false;
        OrvTest::runTool(QStringLiteral("gdbus"),
                         {"call", "--session", "--dest", "org.freedesktop.Notifications",
                          "--object-path", "/org/freedesktop/Notifications", "--method",
                          "org.freedesktop.Notifications.Notify", "autre", "0", "", "Autre",
                          "pas Orvane", "['default', 'Ouvrir']", "{}", "20000"},
                         &sent);
        QVERIFY(sent);
        QVERIFY(QTest::qWaitFor([] { return OrvTest::dunstShowing() > 0; }, attente));
        OrvTest::runTool(QStringLiteral("dunstctl"), {"action", "0"});
        QTest::qWait(1000);
        QCOMPARE(clicks.count(), 1);
    }
};

int main(int argc, char** argv)
{
    const auto x = OrvTest::demarreSessionX(false);
    if (!x)
        return 1;
    auto b = std::make_unique<OrvTest::BusSession>(false);
    ORVANE_BUS_TEST_START("D-Bus session", b)
    qputenv("DBUS_SESSION_BUS_ADDRESS", b->address().toLocal8Bit());
    OrvTest::setBus(b.get());
    const int rc = ORVANE_TEST_EXEC(TestDesktopXfce);
    OrvTest::setBus(nullptr);
    OrvTest::setSession(nullptr);
    return rc;
}

#include "test_desktop_xfce.moc"
