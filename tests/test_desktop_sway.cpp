// SPDX-License-Identifier: GPL-3.0-or-later
// orvane-test: timeout 900
// The real program in a Wayland session as sway users have it: sway on its headless backend,
// waybar's tray as the StatusNotifier host and dunst as the notification server. sway refuses
// to run as root, so the session and every client of it run as an unprivileged user (nobody),
// with a runtime folder of its own and a session bus the test reaches too. Started before
// waybar, as a login's autostart may be, the program registers its item once the tray is
// there; a balloon shown then is dunst's notification and leaves the item's icon as it was,
// where Qt's own balloon would paint the item red ("needs attention").

#include "support/Bureau.h"
#include "support/BusSession.h"
#include "support/BusTestMain.h"
#include "support/TestMain.h"
#include "support/TrayItem.h"
#include "support/XEcran.h"
#include "support/XSession.h"
#include "support/XWindows.h"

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

#include <memory>
#include <unistd.h>

namespace {

const int attente = 20000;
const uid_t personne = 65534;

// The bus of the session's user, which the test (another user) may reach too.
const char* const configurationBus =
    "<!DOCTYPE busconfig PUBLIC\n"
    " \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
    " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
    "<busconfig>\n"
    "  <type>session</type>\n"
    "  <listen>unix:path=@SOCKET@</listen>\n"
    "  <auth>EXTERNAL</auth>\n"
    "  <standard_session_servicedirs/>\n"
    "  <policy context=\"default\">\n"
    "    <allow user=\"*\"/>\n"
    "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
    "    <allow eavesdrop=\"true\"/>\n"
    "    <allow own=\"*\"/>\n"
    "  </policy>\n"
    "</busconfig>\n";

// The tray alone, top right; the item's background as waybar's own style draws it, red when
// the item asks for attention.
const char* const configurationBarre =
    "{\"layer\": \"top\", \"position\": \"top\", \"height\": 30, \"modules-right\": [\"tray\"],\n"
    "        \"tray\": {\"icon-size\": 22, \"spacing\": 4}}";
const char* const styleBarre = "* { font-family: \"DejaVu Sans\"; font-size: 12px; }\n"
                               "window#waybar { background-color: #303030; }\n"
                               "#tray { background-color: #303030; }\n"
                               "#tray > .needs-attention { background-color: #eb4d4b; }\n";

// Gives a file or a folder, and what it holds, to the session's user.
bool donne(const QString& path)
{
    bool ok = chown(path.toLocal8Bit().constData(), personne, personne) == 0;
    if (QFileInfo(path).isDir())
        for (const QString& e : QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
            ok = donne(path + QLatin1Char('/') + e) && ok;
    return ok;
}

QStringList commeLui(const QStringList& argv)
{
    return QStringList{QStringLiteral("setpriv"), QStringLiteral("--reuid=65534"),
                       QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups")} +
           argv;
}

} // namespace

class TestDesktopSway : public QObject {
    Q_OBJECT

private:
    QTemporaryDir runtime;
    pid_t sway = -1;
    pid_t dunst = -1;
    pid_t waybar = -1;

    // The top right corner of the output, where waybar's tray sits, as grim takes it.
    QImage tray()
    {
        const QString fichier = runtime.filePath(QStringLiteral("ecran.png"));
        QFile::remove(fichier);
        OrvTest::runTool(QStringLiteral("setpriv"),
                         commeLui({QStringLiteral("grim"), QStringLiteral("-g"),
                                   QStringLiteral("1080,0 200x30"), fichier})
                             .mid(1));
        return QImage(fichier);
    }

    QString trayColour(int* count)
    {
        const QImage image = tray();
        *count = 0;
        if (image.isNull())
            return QStringLiteral("(no screenshot)");
        return OrvTest::dominantFamily(image, image.rect(), count);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(runtime.isValid());
        QVERIFY(QFile::setPermissions(runtime.path(),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QString home = runtime.filePath(QStringLiteral("home"));
        QVERIFY(QDir().mkpath(home + QStringLiteral("/.config")));
        QVERIFY(OrvTest::writeFileIn(runtime.filePath("sway.conf"),
                                     "xwayland disable\noutput HEADLESS-1 resolution 1280x720\n"));
        QVERIFY(OrvTest::writeFileIn(runtime.filePath("waybar.json"), configurationBarre));
        QVERIFY(OrvTest::writeFileIn(runtime.filePath("waybar.css"), styleBarre));
        QVERIFY(OrvTest::writeFileIn(runtime.filePath("dunstrc"),
                                     "[global]\n    font = DejaVu Sans 10\n"));
        QVERIFY(donne(runtime.path()));

        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
        qputenv("HOME", home.toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/.config")).toLocal8Bit());
        qputenv("XDG_DATA_HOME", (home + QStringLiteral("/.local/share")).toLocal8Bit());
        qunsetenv("DISPLAY");
        qputenv("WAYLAND_DISPLAY", "wayland-1");
        qputenv("WLR_BACKENDS", "headless");
        qputenv("WLR_LIBINPUT_NO_DEVICES", "1");
        qputenv("WLR_RENDERER", "pixman");
        sway = OrvTest::spawn(
            commeLui({QStringLiteral("sway"), QStringLiteral("-c"), runtime.filePath("sway.conf")}),
            QString(), runtime.filePath("sway.log"));
        QVERIFY2(QTest::qWaitFor([&] { return QFileInfo::exists(runtime.filePath("wayland-1")); },
                                 attente),
                 "sway made no Wayland socket (is the sway package installed?)");
        dunst = OrvTest::spawn(commeLui({QStringLiteral("dunst"), QStringLiteral("-config"),
                                         runtime.filePath("dunstrc")}),
                               QString(), runtime.filePath("dunst.log"));
        QVERIFY2(QTest::qWaitFor([] { return OrvTest::busName("org.freedesktop.Notifications"); },
                                 attente),
                 "dunst did not take org.freedesktop.Notifications (is the dunst package "
                 "installed?)");
    }

    void cleanupTestCase()
    {
        OrvTest::killAndReap(waybar);
        OrvTest::killAndReap(dunst);
        OrvTest::killAndReap(sway);
    }

    void waybarStartedAfterTheProgram()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(OrvTest::writeFileIn(dir.filePath("calibrage/calibrageCouleurs.orv"),
                                     "200 255 0 120 0 90\n"));
        QVERIFY(OrvTest::writeFileIn(dir.filePath("calibrage/calibrageMouvement.orv"),
                                     "312 240 355 198 398 236\n"));
        // An xdg-open that finds no way to open the guide.
        QVERIFY(OrvTest::writeFileIn(dir.filePath("bin/xdg-open"), "#!/bin/sh\nexit 3\n"));
        QVERIFY(QFile::setPermissions(dir.filePath("bin/xdg-open"),
                                      QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther |
                                          QFile::ExeOther));
        QVERIFY(donne(dir.path()));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PATH"), dir.filePath("bin") + ":" + env.value("PATH"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        QProcess program;
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(dir.path());
        program.setProcessChannelMode(QProcess::MergedChannels);
        const QStringList argv =
            commeLui({qEnvironmentVariable("ORVANE_BINARY"), QStringLiteral("--quiet")});
        program.start(argv.first(), argv.mid(1));
        QVERIFY(program.waitForStarted(attente));
        const auto fin = qScopeGuard([&] {
            program.kill();
            program.waitForFinished(attente);
        });
        QTest::qWait(3000);
        QVERIFY2(program.state() == QProcess::Running, program.readAll().constData());

        waybar = OrvTest::spawn(commeLui({QStringLiteral("waybar"), QStringLiteral("-c"),
                                          runtime.filePath("waybar.json"), QStringLiteral("-s"),
                                          runtime.filePath("waybar.css")}),
                                QString(), runtime.filePath("waybar.log"));
        QString item;
        QVERIFY2(
            QTest::qWaitFor(
                [&] { return !(item = OrvTest::bus()->itemOf(program.processId())).isEmpty(); },
                attente),
            "the program registered no item with waybar's watcher");
        int count = 0;
        QString colour;
        QVERIFY2(
            QTest::qWaitFor([&] { return (colour = trayColour(&count)) == "bleue" && count >= 20; },
                            attente),
            qPrintable("waybar's tray shows " + colour));

        // The start-up balloon, then "&Aide" with an xdg-open that fails.
        QVERIFY(QTest::qWaitFor(
            [] {
                return OrvTest::dunstBodies().contains("Vous pouvez maintenant utiliser Orvane") ||
                       OrvTest::dunstShowing() > 0;
            },
            attente));
        OrvTest::runTool(QStringLiteral("dunstctl"), {"close-all"});
        QTRY_COMPARE_WITH_TIMEOUT(OrvTest::dunstShowing(), 0, attente);
        const OrvTest::TrayItem trayItem(*OrvTest::bus(), item);
        QVERIFY(trayItem.click(OrvTest::idOf(trayItem.menu(), QStringLiteral("_Aide"))));
        QVERIFY2(QTest::qWaitFor([] { return OrvTest::dunstShowing() > 0; }, attente),
                 "dunst shows no notification after \"&Aide\"");
        // While dunst shows it, waybar still draws the state's icon, not the attention red.
        colour = trayColour(&count);
        QVERIFY2(colour == QLatin1String("bleue") && count >= 20,
                 qPrintable("during the balloon waybar's tray shows " + colour));
        QCOMPARE(trayItem.status(), QStringLiteral("Active"));
        OrvTest::runTool(QStringLiteral("dunstctl"), {"close-all"});
        QVERIFY(QTest::qWaitFor(
            [] {
                return OrvTest::dunstBodies().contains(
                    QString::fromUtf8("Le guide d'utilisation n'a pas pu être ouvert : aucun "
                                      "navigateur n'a répondu. Vous le trouverez ici : ") +
                    Orv::cheminGuide(QFileInfo(qEnvironmentVariable("ORVANE_BINARY")).path()));
            },
            attente));
    }
};

int main(int argc, char** argv)
{
    if (geteuid() != 0) {
        std::fprintf(stderr, "this test starts sway as another user (nobody): run it as root\n");
        return 1;
    }
    // The test itself draws nothing; only its children use the Wayland session.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir busDir;
    if (!busDir.isValid())
        return 1;
    // The bus lives in a folder that the session's user can reach.
    const QString socket = QStringLiteral("/tmp/orvane-bus-%1").arg(getpid());
    QFile::remove(socket);
    QFile conf(busDir.filePath("bus.conf"));
    if (!conf.open(QIODevice::WriteOnly))
        return 1;
    conf.write(QByteArray(configurationBus).replace("@SOCKET@", socket.toLocal8Bit()));
    conf.close();
    auto b = std::make_unique<OrvTest::BusSession>(
        false, QStringList{QStringLiteral("--config-file=") + conf.fileName()});
    ORVANE_BUS_TEST_START("D-Bus session", b)
    QFile::setPermissions(socket, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther |
                                      QFile::WriteOther);
    qputenv("DBUS_SESSION_BUS_ADDRESS", b->address().toLocal8Bit());
    OrvTest::setBus(b.get());
    const int rc = ORVANE_TEST_EXEC(TestDesktopSway);
    OrvTest::setBus(nullptr);
    QFile::remove(socket);
    return rc;
}

#include "test_desktop_sway.moc"
