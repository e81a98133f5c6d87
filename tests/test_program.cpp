// SPDX-License-Identifier: GPL-3.0-or-later
// The real program on a private X server, seen from outside as a user sees it: the refusal
// without a tray, the tray icon's colour, its menu, and "&Quitter". It never starts tracking,
// so no camera is opened.

#include "support/Clips.h"
#include "support/SyntheticCamera.h"
#include "support/TestMain.h"
#include "support/TraySuivi.h"
#include "support/XEcran.h"
#include "support/XWindows.h"

#include "AAC/Reglages.h"
#include "Orv/Tools.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMessageBox>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <csignal>
#include <cstdlib>
#include <memory>

namespace {

using Orv::Tools::Fichiers;

const int attente = 20000;

using OrvTest::dominantFamily;
using OrvTest::programWindows;
using OrvTest::runTool;
using OrvTest::screenshot;
using OrvTest::trayIcon;
using OrvTest::viewable;
using OrvTest::windows;
using OrvTest::XWindow;

// A window that is really drawn, not an empty or hidden area.
bool drawn(const QImage& image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            colours.insert(image.pixel(x, y));
    return colours.size() > 8;
}

// The program's window that stands for its icon when there is no tray, if it is shown.
QString fenetreSansZone()
{
    const QList<XWindow> shown = OrvTest::programWindows(QStringLiteral("Orvane"));
    return shown.isEmpty() ? QString() : shown.first().id;
}

// Waits until the check holds, and says whether it did. It stops at the first success (QTRY_*
// evaluates once more), so a check that reads the screen keeps what it saw then.
template <typename F> bool eventually(F check)
{
    return QTest::qWaitFor(check, attente);
}

// The colour of the docked icon, read in its upper part (a balloon hangs below it); empty
// until it is docked and painted.
QString iconColour()
{
    const XWindow icon = trayIcon();
    if (icon.id.isEmpty())
        return QString();
    const QRect upper(icon.geometry.topLeft(),
                      QSize(icon.geometry.width(), icon.geometry.height() * 2 / 5));
    int coloured = 0;
    const QString shown = dominantFamily(screenshot(), upper, &coloured);
    return coloured >= 20 ? shown : QString();
}

void writeFile(const QString& path, const QByteArray& content)
{
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly | QIODevice::Text), qPrintable(path));
    f.write(content);
}

} // namespace

class TestProgram : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<QProcess> program;

    // The program in the test's folder; `env` adds (or, with an empty value, removes)
    // variables; `apart` keeps the standard error apart from the standard output.
    void startProgram(const QMap<QString, QString>& env = {}, bool apart = false,
                      const QStringList& arguments = {})
    {
        const QString binary = qEnvironmentVariable("ORVANE_BINARY");
        QVERIFY2(QFile::exists(binary), qPrintable(binary));
        program = std::make_unique<QProcess>();
        program->setWorkingDirectory(dir->path());
        program->setProcessChannelMode(apart ? QProcess::SeparateChannels
                                             : QProcess::MergedChannels);
        program->setProcessEnvironment(OrvTest::environnementAvec(env));
        program->start(binary, arguments);
        QVERIFY(program->waitForStarted(attente));
    }

    // How many docked tray icons belong to the process.
    static int trayIconsOf(qint64 pid)
    {
        const QString ids =
            QString::fromLocal8Bit(runTool("xdotool", {"search", "--pid", QString::number(pid)}));
        int n = 0;
        for (const XWindow& w : windows())
            if (w.depth > 1 && w.geometry.top() < 40 && w.geometry.left() > 1000 &&
                w.geometry.width() <= 48 &&
                ids.split('\n').contains(QString::number(w.id.toULongLong(nullptr, 16))))
                ++n;
        return n;
    }

    // Clicks the OK button of the program's box `id`, which looks like `reference`, so the
    // button lies where it lies in ours.
    static void clickOk(const QString& id, QMessageBox& reference)
    {
        QAbstractButton* button = reference.button(QMessageBox::Ok);
        QVERIFY(button);
        const QPoint ok = button->mapTo(&reference, button->rect().center());
        QRect boxGeometry;
        for (const XWindow& w : windows())
            if (w.id == QStringLiteral("0x%1").arg(id.toULongLong(), 0, 16))
                boxGeometry = w.geometry;
        QVERIFY(!boxGeometry.isEmpty());
        runTool("xdotool", {"mousemove", "--sync", QString::number(boxGeometry.left() + ok.x()),
                            QString::number(boxGeometry.top() + ok.y()), "click", "1"});
    }

    void waitForEnd(int expectedCode)
    {
        QVERIFY(program);
        QVERIFY2(program->waitForFinished(attente), "the program did not end");
        QCOMPARE(program->exitStatus(), QProcess::NormalExit);
        QCOMPARE(program->exitCode(), expectedCode);
        checkNoTracking();
        program.reset();
    }

    // Tracking starts with the calibration's diagnostic lines and a camera being opened.
    void checkNoTracking()
    {
        const QByteArray output = program->readAll();
        QVERIFY2(!output.contains("Resolution Webcam") && !output.contains("VIDEOIO"),
                 output.constData());
    }

private slots:
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        QVERIFY(QDir(dir->path()).mkdir(Fichiers::dossierCalibrage()));
    }

    void cleanup()
    {
        if (program) {
            checkNoTracking();
            program->kill();
            program->waitForFinished(attente);
            program.reset();
        }
        dir.reset();
        QVERIFY(OrvTest::session()->startTray());
    }

    // Started before the tray host (a login's autostart racing its panel), the program waits
    // for it, and its icon docks once the host is there; it never shows its window meanwhile.
    void aTrayThatComesLaterDocksTheIcon()
    {
        OrvTest::session()->stopTray();
        startProgram();
        // Well within the wait, whatever the machine's load.
        QTest::qWait(3000);
        QCOMPARE(program->state(), QProcess::Running);
        QCOMPARE(trayIcon().id, QString());
        QVERIFY(OrvTest::session()->startTray());
        QVERIFY2(eventually([&] { return !trayIcon().id.isEmpty(); }), "no tray icon");
        QCOMPARE(fenetreSansZone(), QString());
    }

    // With no tray host at all, the window stands for the icon once the wait is over: the
    // state's icon (red: nothing calibrated) and the menu's entries; it goes when a tray host
    // comes, and the icon takes its place.
    void withoutTrayTheWindowUntilOneComes()
    {
        OrvTest::session()->stopTray();
        startProgram();
        QString fenetre;
        QVERIFY2(QTest::qWaitFor([&] { return !(fenetre = fenetreSansZone()).isEmpty(); },
                                 AAC::Reglages::ATTENTE_ZONE_MS + attente),
                 "no window named Orvane");
        QCOMPARE(program->state(), QProcess::Running);
        QCOMPARE(trayIcon().id, QString());
        // The state's icon at the top left, then a button for each entry of the menu, each
        // with the entry's icon: purple "&Calibrage", yellow "&Aide", red "&Quitter".
        QImage vue;
        QStringList couleurs;
        QVERIFY2(eventually([&] {
                     vue = screenshot(fenetre);
                     if (vue.isNull() || !drawn(vue))
                         return false;
                     couleurs.clear();
                     for (int y = 0; y < vue.height(); y += 2) {
                         const QString f =
                             dominantFamily(vue, QRect(0, y, qMin(64, vue.width()), 2));
                         if (!f.isEmpty() && (couleurs.isEmpty() || couleurs.last() != f))
                             couleurs << f;
                     }
                     return couleurs.size() >= 4;
                 }),
                 qPrintable(couleurs.join(' ')));
        QCOMPARE(couleurs.first(), QStringLiteral("rouge"));
        QVERIFY2(couleurs.join(' ').contains(QStringLiteral("mauve jaune rouge")),
                 qPrintable(couleurs.join(' ')));

        QVERIFY(OrvTest::session()->startTray());
        QVERIFY2(eventually([&] { return !trayIcon().id.isEmpty(); }), "no tray icon");
        QVERIFY2(eventually([&] { return fenetreSansZone().isEmpty(); }),
                 "the window stays once the icon is docked");
        QCOMPARE(program->state(), QProcess::Running);
    }

    // A start as a user's session makes it: nothing on the standard error, neither Qt's
    // complaint about an icon shown before it has a picture nor anything else.
    void aNormalStartWritesNoWarning()
    {
        writeFile(QDir(dir->path()).filePath(Fichiers::couleurs()), "200 255 0 120 0 90\n");
        writeFile(QDir(dir->path()).filePath(Fichiers::mouvement()), "312 240 355 198 398 236\n");
        QTemporaryDir runtime;
        QVERIFY(runtime.isValid());
        QVERIFY(QFile::setPermissions(runtime.path(),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        startProgram({{QStringLiteral("XDG_RUNTIME_DIR"), runtime.path()}}, true);
        QVERIFY2(eventually([&] { return !trayIcon().id.isEmpty(); }), "no tray icon");
        // The first balloon comes once the icon is docked.
        QVERIFY2(eventually([&] { return !OrvTest::programWindows().isEmpty(); }),
                 "nothing of the program on screen");
        QTest::qWait(1000);
        QCOMPARE(program->state(), QProcess::Running);
        QCOMPARE(QString::fromLocal8Bit(program->readAllStandardError()), QString());
    }

    // Started where there is no calibrage/ (a menu entry starts it in the home folder), the
    // program makes its folder in the user's data folder and reads its calibration there.
    void homeInTheDataFolder()
    {
        QVERIFY(QDir(dir->path()).rmdir(Fichiers::dossierCalibrage()));
        const QString donnees = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Orvane");
        QVERIFY2(!donnees.startsWith(QLatin1Char('/') + QStringLiteral("Orvane")),
                 "XDG_DATA_HOME is not set for this test");
        QDir(donnees).removeRecursively();
        startProgram();
        QVERIFY2(eventually([&] { return !trayIcon().id.isEmpty(); }), "no tray icon");
        QVERIFY(QFileInfo(donnees + QStringLiteral("/calibrage")).isDir());
        QVERIFY(!QFileInfo::exists(dir->filePath(Fichiers::dossierCalibrage())));
        program->kill();
        QVERIFY(program->waitForFinished(attente));
        program.reset();

        writeFile(donnees + QStringLiteral("/calibrage/calibrageCouleurs.orv"),
                  "200 255 0 120 0 90\n");
        writeFile(donnees + QStringLiteral("/calibrage/calibrageMouvement.orv"),
                  "312 240 355 198 398 236\n");
        startProgram();
        QString shown;
        QVERIFY2(eventually([&] { return !(shown = iconColour()).isEmpty(); }),
                 "no coloured icon in the tray");
        QCOMPARE(shown, QStringLiteral("bleue"));
        program->kill();
        QVERIFY(program->waitForFinished(attente));
        program.reset();
    }

    // A second start says that Orvane already runs and leaves with 0; once the first one has
    // died without cleaning up (SIGKILL), its lock does not keep the next start out.
    void oneInstanceAtATime()
    {
        startProgram();
        QVERIFY2(eventually([&] { return !trayIcon().id.isEmpty(); }), "no tray icon");

        QProcess second;
        second.setWorkingDirectory(dir->path());
        second.start(qEnvironmentVariable("ORVANE_BINARY"), {});
        QVERIFY(second.waitForStarted(attente));
        QString box;
        QVERIFY2(eventually([&] {
                     box.clear();
                     const QString ids = QString::fromLocal8Bit(runTool(
                         "xdotool", {"search", "--pid", QString::number(second.processId())}));
                     for (const QString& id : ids.split('\n', Qt::SkipEmptyParts))
                         if (viewable(id))
                             box = id;
                     return !box.isEmpty();
                 }),
                 "the second instance shows no box");
        QCOMPARE(trayIconsOf(second.processId()), 0);
        QMessageBox reference(QMessageBox::Information, QStringLiteral("Orvane"),
                              QString::fromUtf8("Orvane est déjà lancé : son icône se trouve "
                                                "dans la zone de notification."),
                              QMessageBox::Ok);
        reference.move(0, 0);
        reference.show();
        QVERIFY(QTest::qWaitForWindowExposed(&reference, attente));
        reference.hide();
        clickOk(box, reference);
        QVERIFY2(second.waitForFinished(attente), "the second instance did not end");
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QVERIFY(QString::fromUtf8(second.readAllStandardError())
                    .contains(QString::fromUtf8("Orvane est déjà lancé")));
        QCOMPARE(program->state(), QProcess::Running);

        program->kill();
        QVERIFY(program->waitForFinished(attente));
        program.reset();
        startProgram();
        QVERIFY2(eventually([&] { return !trayIcon().id.isEmpty(); }),
                 "the lock of a killed instance kept the next one out");
        QVERIFY(!program->readAll().contains("déjà lancé"));
        program->kill();
        QVERIFY(program->waitForFinished(attente));
        program.reset();
    }

    // A left click on the docked icon starts and stops tracking once both calibrations exist
    // and opens the calibration otherwise; a middle click opens the live view.
    void clicksOnTheIcon()
    {
        // No LEDs in view: tracking runs but leaves the pointer where the clicks put it.
        const QString clip = dir->filePath(QStringLiteral("sombre.avi"));
        QVERIFY(
            OrvTest::ecritClip(clip, 1500, 25.0, [](int) { return OrvTest::darkFrame(160, 120); }));
        writeFile(QDir(dir->path()).filePath(Fichiers::couleurs()), OrvTest::couleursDiodes());
        writeFile(QDir(dir->path()).filePath(Fichiers::mouvement()), OrvTest::mouvementDiodes());
        startProgram({}, false, {QStringLiteral("--camera"), clip});
        QString shown;
        QVERIFY2(eventually([&] { return (shown = iconColour()) == QLatin1String("bleue"); }),
                 qPrintable(shown));

        const auto click = [](const char* button) {
            // Two clicks within Qt's double-click interval would make a double click.
            QTest::qWait(2 * QApplication::doubleClickInterval());
            // No --sync: from the second click on the pointer is already there and would never
            // be seen to move.
            const XWindow icon = trayIcon();
            runTool("xdotool", {"mousemove", QString::number(icon.geometry.center().x()),
                                QString::number(icon.geometry.center().y()), "click", button});
        };
        click("1");
        QVERIFY2(eventually([&] { return (shown = iconColour()) == QLatin1String("verte"); }),
                 qPrintable(shown));
        QVERIFY2(eventually([&] { return program->readAll().contains("Resolution Webcam"); }),
                 "the click started no run");
        click("1");
        QVERIFY2(eventually([&] { return (shown = iconColour()) == QLatin1String("bleue"); }),
                 qPrintable(shown));

        const auto shownWindow = [](const char* title) {
            return !runTool("xdotool", {"search", "--onlyvisible", "--name", title})
                        .trimmed()
                        .isEmpty();
        };
        QVERIFY(!shownWindow("aper.*u du suivi"));
        click("2");
        QVERIFY2(eventually([&] { return shownWindow("aper.*u du suivi"); }),
                 "the middle click opened no live view");
        program->kill();
        QVERIFY(program->waitForFinished(attente));
        program.reset();

        // Without the movement calibration the left click opens the wizard instead.
        QVERIFY(QFile::remove(QDir(dir->path()).filePath(Fichiers::mouvement())));
        startProgram();
        QVERIFY2(eventually([&] { return (shown = iconColour()) == QLatin1String("jaune"); }),
                 qPrintable(shown));
        QVERIFY(!shownWindow("^Calibrage$"));
        click("1");
        QVERIFY2(eventually([&] { return shownWindow("^Calibrage$"); }),
                 "the left click opened no calibration window");
        checkNoTracking();
        program->kill();
        QVERIFY(program->waitForFinished(attente));
        program.reset();
        // Off the icon: the other tests move there with --sync, which waits for a movement.
        runTool("xdotool", {"mousemove", "--sync", "600", "600"});
    }

    void iconColourFollowsTheFiles_data()
    {
        QTest::addColumn<bool>("colour");
        QTest::addColumn<bool>("movement");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QByteArray>("colourContent");
        const QByteArray good = "200 255 0 120 0 90\n";
        QTest::newRow("both files") << true << true << QStringLiteral("bleue") << good;
        QTest::newRow("colour only") << true << false << QStringLiteral("jaune") << good;
        QTest::newRow("movement only") << false << true << QStringLiteral("jaune") << good;
        QTest::newRow("no file") << false << false << QStringLiteral("rouge") << good;
        // A damaged calibration counts as missing.
        QTest::newRow("colour file damaged")
            << true << true << QStringLiteral("jaune") << QByteArray("1.5 255 0 120 0 90\n");
    }

    void iconColourFollowsTheFiles()
    {
        QFETCH(bool, colour);
        QFETCH(bool, movement);
        QFETCH(QString, expected);
        QFETCH(QByteArray, colourContent);
        if (colour)
            writeFile(QDir(dir->path()).filePath(Fichiers::couleurs()), colourContent);
        if (movement)
            writeFile(QDir(dir->path()).filePath(Fichiers::mouvement()),
                      "312 240 355 198 398 236\n");
        startProgram();

        // Once the icon is docked and painted, its colour is read in its upper part: the
        // balloon hangs below it.
        QString shown;
        const bool painted = eventually([&] { return !(shown = iconColour()).isEmpty(); });
        QVERIFY2(painted, "no coloured icon in the tray");
        QCOMPARE(shown, expected);
    }

    // SIGTERM (kill), SIGINT (Ctrl-C) and SIGHUP (the end of the session) end the program as
    // "&Quitter" does, with 0 and one line saying which signal it was; also while the program
    // waits for a tray host.
    void signalsEndItWithZero_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("withTray");
        QTest::newRow("SIGTERM") << int(SIGTERM) << true;
        QTest::newRow("SIGINT") << int(SIGINT) << true;
        QTest::newRow("SIGHUP") << int(SIGHUP) << true;
        QTest::newRow("SIGTERM while waiting for a tray") << int(SIGTERM) << false;
    }

    void signalsEndItWithZero()
    {
        QFETCH(int, signal);
        QFETCH(bool, withTray);
        writeFile(QDir(dir->path()).filePath(Fichiers::couleurs()), "200 255 0 120 0 90\n");
        writeFile(QDir(dir->path()).filePath(Fichiers::mouvement()), "312 240 355 198 398 236\n");
        if (!withTray)
            OrvTest::session()->stopTray();
        startProgram();
        if (withTray) {
            QVERIFY2(eventually([&] { return !trayIcon().id.isEmpty(); }), "no tray icon");
        } else {
            QTest::qWait(2000);
            QCOMPARE(program->state(), QProcess::Running);
        }
        QCOMPARE(::kill(pid_t(program->processId()), signal), 0);
        QVERIFY2(program->waitForFinished(attente), "the program did not end");
        QCOMPARE(program->exitStatus(), QProcess::NormalExit);
        QCOMPARE(program->exitCode(), 0);
        const QByteArray output = program->readAll();
        const QByteArray name = signal == SIGTERM  ? "SIGTERM"
                                : signal == SIGINT ? "SIGINT"
                                                   : "SIGHUP";
        QVERIFY2(output.contains("Arret demande par le signal : " + name + "\n"),
                 output.constData());
        program.reset();
    }

    // Where nothing can show a tray, one line on the standard error and the no-tray case's
    // exit, 0, at once: no display at all (Qt would abort), or a platform that draws into
    // memory (the box would wait for a click no one can give).
    void withoutADisplayOneLineAndZero_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("display"); // "session": the test's own
        QTest::addColumn<QString>("session");
        QTest::addColumn<QByteArray>("line");
        const QByteArray debut = "orvane : impossible de détecter la zone de notification, ";
        QTest::newRow("no DISPLAY")
            << QString() << QString() << QString()
            << debut + "aucun affichage n'est disponible (DISPLAY est vide)\n";
        QTest::newRow("xcb asked, no DISPLAY")
            << QStringLiteral("xcb") << QString() << QString()
            << debut + "aucun affichage n'est disponible (DISPLAY est vide)\n";
        QTest::newRow("Wayland session without a compositor")
            << QString() << QString() << QStringLiteral("wayland")
            << debut + "aucun affichage n'est disponible (WAYLAND_DISPLAY et DISPLAY sont vides)\n";
        // A display left from an ended session: Qt would abort with its own words.
        QTest::newRow("DISPLAY that does not answer")
            << QString() << QStringLiteral(":4096") << QString()
            << debut + "aucun affichage n'est disponible (DISPLAY (:4096) ne répond pas)\n";
        QTest::newRow("Wayland session, DISPLAY that does not answer")
            << QString() << QStringLiteral(":4096") << QStringLiteral("wayland")
            << debut + "aucun affichage n'est disponible (WAYLAND_DISPLAY est vide, DISPLAY "
                       "(:4096) ne répond pas)\n";
        QTest::newRow("offscreen")
            << QStringLiteral("offscreen") << QStringLiteral("session") << QString()
            << debut + "la plateforme offscreen n'affiche rien\n";
        QTest::newRow("minimal") << QStringLiteral("minimal") << QStringLiteral("session")
                                 << QString() << debut + "la plateforme minimal n'affiche rien\n";
    }

    void withoutADisplayOneLineAndZero()
    {
        QFETCH(QString, platform);
        QFETCH(QString, display);
        QFETCH(QString, session);
        QFETCH(QByteArray, line);
        QTemporaryDir runtime;
        QVERIFY(runtime.isValid());
        startProgram(
            {{QStringLiteral("QT_QPA_PLATFORM"), platform},
             {QStringLiteral("DISPLAY"),
              display == QLatin1String("session") ? qEnvironmentVariable("DISPLAY") : display},
             {QStringLiteral("WAYLAND_DISPLAY"), QString()},
             {QStringLiteral("XDG_SESSION_TYPE"), session},
             {QStringLiteral("XDG_RUNTIME_DIR"), runtime.path()}},
            true);
        QVERIFY2(program->waitForFinished(attente), "the program did not end");
        QCOMPARE(program->exitStatus(), QProcess::NormalExit);
        QCOMPARE(program->exitCode(), 0);
        QCOMPARE(program->readAllStandardError(), line);
        program.reset();
    }

    // Uncalibrated, so that "&Start" is disabled: the right click's release may land on the
    // first entry of a menu that opens under the pointer, and must not start tracking.
    void menuThenQuit()
    {
        startProgram();
        XWindow icon;
        QVERIFY2(eventually([&] { return !(icon = trayIcon()).id.isEmpty(); }), "no tray icon");
        // The start-up balloon comes first; it is a window of its own too, not the menu.
        const auto bigWindows = [] {
            QStringList ids;
            for (const XWindow& w : programWindows())
                if (w.depth == 1 && w.geometry.height() > 40)
                    ids << w.id;
            return ids;
        };
        QStringList before;
        QVERIFY2(eventually([&] { return !(before = bigWindows()).isEmpty(); }), "no balloon");

        // A right click on the icon opens the menu as a window of its own.
        const XWindow menu = OrvTest::openTrayMenu(attente);
        QVERIFY2(!menu.id.isEmpty(), "no menu opened");
        // The pointer away from the menu, so that no entry is drawn highlighted.
        runTool("xdotool", {"mousemove", "--sync", "10", "400"});

        // Its entries, read down the icon column.
        QStringList entries;
        QList<int> rows;
        const auto readEntries = [&] {
            entries.clear();
            rows.clear();
            for (const OrvTest::MenuRow& e : OrvTest::menuRows(screenshot(), menu)) {
                entries << e.family;
                rows << e.row;
            }
            return entries.size() == 5;
        };
        QVERIFY2(eventually(readEntries), qPrintable(entries.join(' ')));
        // The disabled Start/Stop entry is drawn grey, then purple, yellow, the autostart
        // entry's empty check box (grey: no autostart entry in the test's home) and red.
        QCOMPARE(entries, QStringList({"grise", "mauve", "jaune", "grise", "rouge"}));

        // "&Quitter" ends the program with 0.
        const QPoint quit(menu.geometry.left() + menu.geometry.width() / 2, rows[4]);
        runTool("xdotool", {"mousemove", "--sync", QString::number(quit.x()),
                            QString::number(quit.y()), "click", "1"});
        waitForEnd(0);
    }
};

ORVANE_X_TEST_MAIN(TestProgram, true)
#include "test_program.moc"
