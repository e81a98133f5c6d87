// SPDX-License-Identifier: GPL-3.0-or-later
// The real program on a private X server, seen from outside as a user sees it: the refusal
// without a tray, the tray icon's colour, its menu, and "&Quitter". It never starts tracking,
// so no camera is opened.

#include "support/TestMain.h"
#include "support/XEcran.h"
#include "support/XWindows.h"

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

// Waits until the check holds, and says whether it did. It stops at the first success (QTRY_*
// evaluates once more), so a check that reads the screen keeps what it saw then.
template <typename F> bool eventually(F check)
{
    return QTest::qWaitFor(check, attente);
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
    void startProgram(const QMap<QString, QString>& env = {}, bool apart = false)
    {
        const QString binary = qEnvironmentVariable("ORVANE_BINARY");
        QVERIFY2(QFile::exists(binary), qPrintable(binary));
        program = std::make_unique<QProcess>();
        program->setWorkingDirectory(dir->path());
        program->setProcessChannelMode(apart ? QProcess::SeparateChannels
                                             : QProcess::MergedChannels);
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        for (auto it = env.cbegin(); it != env.cend(); ++it) {
            if (it.value().isEmpty())
                e.remove(it.key());
            else
                e.insert(it.key(), it.value());
        }
        program->setProcessEnvironment(e);
        program->start(binary, {});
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

    void withoutTrayItRefusesToStart()
    {
        OrvTest::session()->stopTray();
        startProgram();

        QString box;
        QVERIFY2(eventually([&] {
                     box = QString::fromLocal8Bit(
                               runTool("xdotool", {"search", "--name", "^Erreur$"}))
                               .trimmed();
                     return !box.isEmpty();
                 }),
                 "no window named Erreur");
        box = box.split('\n').first();
        // The window has its name before it is mapped.
        QVERIFY2(eventually([&] { return viewable(box); }), "the Erreur window is not shown");
        QCOMPARE(program->state(), QProcess::Running);
        QCOMPARE(trayIcon().id, QString());

        // The same box drawn here, on the same server: the program's shows the same picture.
        QMessageBox reference(QMessageBox::Critical, QString::fromUtf8("Erreur"),
                              QString::fromUtf8("Impossible de détecter la zone de notification"),
                              QMessageBox::Ok);
        reference.setDefaultButton(QMessageBox::NoButton);
        // Away from the program's box, which sits in the middle of the screen.
        reference.move(0, 0);
        reference.show();
        QVERIFY(QTest::qWaitForWindowExposed(&reference, attente));
        const QString referenceId = QString::number(reference.winId());
        const auto grab = [](const QString& id) { return screenshot(id); };
        QImage mine;
        QImage theirs;
        // Both boxes may take a moment to be painted; wait until the pictures agree.
        const bool same = eventually([&] {
            mine = grab(referenceId);
            theirs = grab(box);
            return !mine.isNull() && drawn(mine) && mine == theirs;
        });
        QVERIFY2(same, "the program's box differs from a box with that title and text");
        reference.hide();

        // Closing the box with its button ends the program, with 0.
        clickOk(box, reference);
        waitForEnd(0);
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
        QVERIFY2(eventually([&] {
                     const XWindow icon = trayIcon();
                     if (icon.id.isEmpty())
                         return false;
                     int coloured = 0;
                     shown = dominantFamily(
                         screenshot(),
                         QRect(icon.geometry.topLeft(),
                               QSize(icon.geometry.width(), icon.geometry.height() * 2 / 5)),
                         &coloured);
                     return coloured >= 20;
                 }),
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
        const bool painted = eventually([&] {
            const XWindow icon = trayIcon();
            if (icon.id.isEmpty())
                return false;
            const QRect upper(icon.geometry.topLeft(),
                              QSize(icon.geometry.width(), icon.geometry.height() * 2 / 5));
            int coloured = 0;
            shown = dominantFamily(screenshot(), upper, &coloured);
            return coloured >= 20;
        });
        QVERIFY2(painted, "no coloured icon in the tray");
        QCOMPARE(shown, expected);
    }

    // SIGTERM (kill), SIGINT (Ctrl-C) and SIGHUP (the end of the session) end the program as
    // "&Quitter" does, with 0 and one line saying which signal it was; also while the no-tray
    // box waits for its click.
    void signalsEndItWithZero_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("withTray");
        QTest::newRow("SIGTERM") << int(SIGTERM) << true;
        QTest::newRow("SIGINT") << int(SIGINT) << true;
        QTest::newRow("SIGHUP") << int(SIGHUP) << true;
        QTest::newRow("SIGTERM with the no-tray box up") << int(SIGTERM) << false;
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
            QVERIFY2(eventually([&] {
                         const QString box = QString::fromLocal8Bit(
                             runTool("xdotool", {"search", "--name", "^Erreur$"}));
                         return !box.trimmed().isEmpty() && viewable(box.split('\n').first());
                     }),
                     "no Erreur box shown");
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
        QTest::addColumn<bool>("display");
        QTest::addColumn<QString>("session");
        QTest::addColumn<QByteArray>("line");
        const QByteArray debut = "orvane : impossible de détecter la zone de notification, ";
        QTest::newRow("no DISPLAY")
            << QString() << false << QString()
            << debut + "aucun affichage n'est disponible (DISPLAY est vide)\n";
        QTest::newRow("xcb asked, no DISPLAY")
            << QStringLiteral("xcb") << false << QString()
            << debut + "aucun affichage n'est disponible (DISPLAY est vide)\n";
        QTest::newRow("Wayland session without a compositor")
            << QString() << false << QStringLiteral("wayland")
            << debut + "aucun affichage n'est disponible (WAYLAND_DISPLAY et DISPLAY sont vides)\n";
        QTest::newRow("offscreen") << QStringLiteral("offscreen") << true << QString()
                                   << debut + "la plateforme offscreen n'affiche rien\n";
        QTest::newRow("minimal") << QStringLiteral("minimal") << true << QString()
                                 << debut + "la plateforme minimal n'affiche rien\n";
    }

    void withoutADisplayOneLineAndZero()
    {
        QFETCH(QString, platform);
        QFETCH(bool, display);
        QFETCH(QString, session);
        QFETCH(QByteArray, line);
        QTemporaryDir runtime;
        QVERIFY(runtime.isValid());
        startProgram(
            {{QStringLiteral("QT_QPA_PLATFORM"), platform},
             {QStringLiteral("DISPLAY"), display ? qEnvironmentVariable("DISPLAY") : QString()},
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
