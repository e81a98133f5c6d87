// SPDX-License-Identifier: GPL-3.0-or-later
// orvane-test: timeout 900
// The real program on a private X server with a real tray host, started and ended the way an
// unlucky user or a careless launcher does: every signal that ends a process, an output whose
// reader has gone, standard descriptors closed, a burst of signals while it ends, and SIGKILL
// or a crash while the glove holds a button (the guardian releases it; the X server's button
// mask is read back). The camera is a clip given with --camera, the calibration written here.

#include "support/Clips.h"
#include "support/Gant.h"
#include "support/TestMain.h"
#include "support/XEcran.h"
#include "support/XPointer.h"
#include "support/XWindows.h"

#include "Orv/Tools.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Orv::Tools::Fichiers;

const int attente = 30000;
const unsigned int gauche = 1u << 8, droit = 1u << 10; // Button1Mask, Button3Mask

// The clip's LEDs and the calibration that reads them: the colour interval holds the drawn
// LEDs' colours, the movement is the resting hand's. Together (0.3) is far under the left
// threshold, spread (1.6) far over the right one.
const QByteArray couleurs = "225 255 150 180 150 180\n";
const QByteArray mouvement = "220 340 380 340 300 220\n";
const double fps = 10.0;

bool ecrit(const QString& chemin, const QByteArray& contenu)
{
    QFile f(chemin);
    return f.open(QIODevice::WriteOnly) && f.write(contenu) == contenu.size();
}

// Two seconds at rest, then the pose for a minute: long enough to be seen under any load, and
// the run does not end on the clip's end meanwhile.
bool clip(const QString& fichier, double pose)
{
    const int repos = int(2 * fps);
    return OrvTest::ecritClip(fichier, repos + int(60 * fps), fps, [=](int i) {
        return OrvTest::drawScene(OrvTest::Scene{320, 260, i < repos ? 1.0 : pose, true});
    });
}

} // namespace

class TestAdverse : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<QProcess> program;
    OrvTest::Pointer pointer;

    // The real program in the test's folder, calibrated; `avant` runs in the child just before
    // the program's image replaces it (to close or replace a descriptor).
    void demarre(const QStringList& arguments = {}, std::function<void()> avant = {})
    {
        const QString binary = qEnvironmentVariable("ORVANE_BINARY");
        QVERIFY2(QFile::exists(binary), qPrintable(binary));
        QVERIFY(ecrit(dir->filePath(Fichiers::couleurs()), couleurs));
        QVERIFY(ecrit(dir->filePath(Fichiers::mouvement()), mouvement));
        program = std::make_unique<QProcess>();
        program->setWorkingDirectory(dir->path());
        program->setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), dir->path());
        // Under AddressSanitizer a segmentation fault becomes its report and exit code 1: the
        // program must die of the signal here, as it does on a user's desktop.
        const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
        env.insert(QStringLiteral("ASAN_OPTIONS"), asan.isEmpty()
                                                       ? QStringLiteral("handle_segv=0")
                                                       : asan + QStringLiteral(":handle_segv=0"));
        program->setProcessEnvironment(env);
        program->setChildProcessModifier([avant] {
            // A crash of the test's own making leaves no core file behind.
            const rlimit sansCore{0, 0};
            setrlimit(RLIMIT_CORE, &sansCore);
            if (avant)
                avant();
        });
        program->start(binary, arguments);
        QVERIFY(program->waitForStarted(attente));
        QVERIFY2(QTest::qWaitFor([] { return !OrvTest::trayIcon().id.isEmpty(); }, attente),
                 "no tray icon");
    }

    void finit(int code)
    {
        QVERIFY2(program->state() == QProcess::NotRunning || program->waitForFinished(attente),
                 "the program did not end");
        QCOMPARE(program->exitStatus(), QProcess::NormalExit);
        QCOMPARE(program->exitCode(), code);
    }

    unsigned int boutons()
    {
        unsigned int masque = 0;
        pointer.where(&masque);
        return masque & (gauche | droit);
    }

    // Clicks "&Start" in the tray's menu: the entry with the blue icon.
    void start()
    {
        const OrvTest::XWindow m = OrvTest::openTrayMenu(attente);
        QVERIFY2(!m.id.isEmpty(), "the tray's menu did not open");
        pointer.moveTo(QPoint(5, 790));
        QList<OrvTest::MenuRow> entrees;
        int ligne = -1;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         entrees = OrvTest::menuRows(OrvTest::screenshot(), m);
                         for (const OrvTest::MenuRow& e : entrees)
                             if (e.family == QStringLiteral("bleue"))
                                 ligne = e.row;
                         return ligne >= 0;
                     },
                     attente),
                 "no Start entry in the menu");
        pointer.click(QPoint(m.geometry.center().x(), ligne));
    }

private slots:
    void init()
    {
        QVERIFY(pointer.x);
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        QVERIFY(QDir(dir->path()).mkdir(Fichiers::dossierCalibrage()));
    }

    void cleanup()
    {
        if (program && program->state() != QProcess::NotRunning) {
            program->kill();
            program->waitForFinished(attente);
        }
        program.reset();
        dir.reset();
    }

    // Every signal whose default action ends the process ends it as "&Quitter" does: exit code
    // 0 and the line that names it.
    void everySignalThatEndsItQuits_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<QByteArray>("nom");
        const std::pair<int, const char*> signaux[] = {
            {SIGQUIT, "SIGQUIT"},     {SIGUSR1, "SIGUSR1"},     {SIGUSR2, "SIGUSR2"},
            {SIGALRM, "SIGALRM"},     {SIGVTALRM, "SIGVTALRM"}, {SIGPROF, "SIGPROF"},
            {SIGXCPU, "SIGXCPU"},     {SIGXFSZ, "SIGXFSZ"},     {SIGPWR, "SIGPWR"},
            {SIGSTKFLT, "SIGSTKFLT"}, {SIGIO, "SIGPOLL"}};
        for (const auto& s : signaux)
            QTest::newRow(s.second) << s.first << QByteArray(s.second);
        QTest::newRow("SIGRTMIN") << int(SIGRTMIN) << QByteArray("SIGRTMIN+0");
        QTest::newRow("SIGRTMAX") << int(SIGRTMAX)
                                  << "SIGRTMIN+" + QByteArray::number(SIGRTMAX - SIGRTMIN);
    }

    void everySignalThatEndsItQuits()
    {
        QFETCH(int, signal);
        QFETCH(QByteArray, nom);
        ETAPE(demarre());
        QCOMPARE(::kill(pid_t(program->processId()), signal), 0);
        ETAPE(finit(0));
        const QByteArray sortie = program->readAll();
        QVERIFY2(sortie.contains("Arret demande par le signal : " + nom + "\n"),
                 sortie.constData());
    }

    // "orvane | head": once the reader has gone, a write is no reason to stop. SIGPIPE itself
    // is harmless too.
    void anOutputWithoutReaderIsNoReasonToStop()
    {
        int tube[2];
        QCOMPARE(pipe2(tube, O_CLOEXEC), 0);
        const int ecriture = tube[1];
        // The read end is the parent's only, and goes before the program writes anything.
        ETAPE(demarre({}, [ecriture] { dup2(ecriture, STDOUT_FILENO); }));
        close(tube[0]);
        close(tube[1]);
        QCOMPARE(::kill(pid_t(program->processId()), SIGPIPE), 0);
        // Its start-up lines, and more on a signal it writes about: still there after them.
        QTest::qWait(1000);
        QCOMPARE(program->state(), QProcess::Running);
        QVERIFY(!OrvTest::trayIcon().id.isEmpty());
        QCOMPARE(::kill(pid_t(program->processId()), SIGTERM), 0);
        ETAPE(finit(0));
    }

    // Started with descriptors closed (as some launchers do), the program's lines do not go
    // into the X connection or a file it opens: it docks, and SIGTERM ends it with 0.
    void closedStandardDescriptorsAreFilled_data()
    {
        QTest::addColumn<QList<int>>("fermes");
        QTest::newRow("output") << QList<int>{1};
        QTest::newRow("output and errors") << QList<int>{1, 2};
        QTest::newRow("all three") << QList<int>{0, 1, 2};
    }

    void closedStandardDescriptorsAreFilled()
    {
        QFETCH(QList<int>, fermes);
        ETAPE(demarre({}, [fermes] {
            for (int fd : fermes)
                close(fd);
        }));
        // Its own lines and the X requests go on meanwhile.
        QTest::qWait(1000);
        QCOMPARE(program->state(), QProcess::Running);
        QCOMPARE(::kill(pid_t(program->processId()), SIGTERM), 0);
        ETAPE(finit(0));
    }

    // A closing session may send many SIGHUPs: those that come while the program is already
    // ending do not change its exit code.
    void aBurstOfSignalsWhileEndingKeepsZero()
    {
        ETAPE(demarre());
        const pid_t pid = pid_t(program->processId());
        QCOMPARE(::kill(pid, SIGTERM), 0);
        int envoyes = 0;
        while (program->state() != QProcess::NotRunning && envoyes < 200000) {
            for (int i = 0; i < 200 && ::kill(pid, SIGHUP) == 0; ++i)
                ++envoyes;
            program->waitForFinished(1);
        }
        ETAPE(finit(0));
        QVERIFY2(envoyes > 0, "no SIGHUP reached the program");
    }

    // "--camera gant.avi --record gant.avi", as the README shows the two commands: the clip
    // being played stays byte for byte, and each session records into the next free name.
    void aRecordingNeverReplacesAFile()
    {
        const QString fichier = dir->filePath(QStringLiteral("gant.avi"));
        QVERIFY(clip(fichier, 1.0));
        const auto contenu = [](const QString& chemin) {
            QFile f(chemin);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        const QByteArray avant = contenu(fichier);
        QVERIFY(!avant.isEmpty());
        for (const QString& attendu :
             {QStringLiteral("gant-2.avi"), QStringLiteral("gant-3.avi")}) {
            ETAPE(demarre(
                {QStringLiteral("--camera"), fichier, QStringLiteral("--record"), fichier}));
            ETAPE(start());
            const QByteArray ligne =
                QString::fromUtf8("La vidéo du suivi est enregistrée dans le fichier « %1 ».\n")
                    .arg(dir->filePath(attendu))
                    .toUtf8();
            QByteArray sortie;
            QVERIFY2(QTest::qWaitFor(
                         [&] {
                             sortie += program->readAll();
                             return sortie.contains(ligne);
                         },
                         attente),
                     sortie.constData());
            // A few frames, then the end of the session.
            QVERIFY(QTest::qWaitFor(
                [&] { return QFileInfo(dir->filePath(attendu)).size() > 20000; }, attente));
            QCOMPARE(::kill(pid_t(program->processId()), SIGTERM), 0);
            ETAPE(finit(0));
            QVERIFY(!OrvTest::litClip(dir->filePath(attendu)).empty());
            QCOMPARE(contenu(fichier), avant);
        }
    }

    // A FIFO named as the clip: its opening waits for a writer that never comes, as a hung
    // driver does. The run is given up after the opening delay: the icon is ready again,
    // every entry of the menu is offered, and "&Quitter" ends the program with 0.
    void aCameraThatNeverOpensIsGivenUp()
    {
        const QString fifo = dir->filePath(QStringLiteral("fifo"));
        QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        ETAPE(demarre({QStringLiteral("--camera"), fifo}));
        const auto icone = [] {
            const OrvTest::XWindow icon = OrvTest::trayIcon();
            if (icon.id.isEmpty())
                return QString();
            int colores = 0;
            const QString f = OrvTest::dominantFamily(
                OrvTest::screenshot(),
                QRect(icon.geometry.topLeft(),
                      QSize(icon.geometry.width(), icon.geometry.height() * 2 / 5)),
                &colores);
            return colores >= 20 ? f : QString();
        };
        QTRY_COMPARE_WITH_TIMEOUT(icone(), QStringLiteral("bleue"), attente);
        ETAPE(start());
        QTRY_COMPARE_WITH_TIMEOUT(icone(), QStringLiteral("verte"), attente);
        QElapsedTimer depuis;
        depuis.start();
        QTRY_COMPARE_WITH_TIMEOUT(icone(), QStringLiteral("bleue"), 2 * attente);
        QVERIFY(depuis.elapsed() > 5000);

        const OrvTest::XWindow m = OrvTest::openTrayMenu(attente);
        QVERIFY2(!m.id.isEmpty(), "the tray's menu did not open");
        pointer.moveTo(QPoint(5, 790));
        QStringList familles;
        QList<OrvTest::MenuRow> entrees;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         familles.clear();
                         entrees = OrvTest::menuRows(OrvTest::screenshot(), m);
                         for (const OrvTest::MenuRow& e : entrees)
                             familles << e.family;
                         return familles.size() == 5;
                     },
                     attente),
                 qPrintable(familles.join(' ')));
        // Start, Calibrage, Aide, the autostart check box (grey: no entry in the test's home)
        // and Quitter: none greyed by the run that never opened.
        QCOMPARE(familles, QStringList({"bleue", "mauve", "jaune", "grise", "rouge"}));
        pointer.click(QPoint(m.geometry.center().x(), entrees[4].row));
        ETAPE(finit(0));
    }

    // What no handler catches: SIGKILL, and a crash. The glove holds a button; the guardian
    // releases it once the program is gone.
    void aButtonHeldIsReleasedWhateverEndsIt_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<double>("pose");
        QTest::addColumn<unsigned int>("tenu");
        QTest::newRow("SIGKILL, left held") << int(SIGKILL) << 0.3 << gauche;
        QTest::newRow("SIGSEGV, right held") << int(SIGSEGV) << 1.6 << droit;
        QTest::newRow("SIGKILL, right held") << int(SIGKILL) << 1.6 << droit;
        QTest::newRow("SIGSEGV, left held") << int(SIGSEGV) << 0.3 << gauche;
        QTest::newRow("SIGABRT, left held") << int(SIGABRT) << 0.3 << gauche;
    }

    void aButtonHeldIsReleasedWhateverEndsIt()
    {
        QFETCH(int, signal);
        QFETCH(double, pose);
        QFETCH(unsigned int, tenu);
        QCOMPARE(boutons(), 0u);
        const QString fichier = dir->filePath(QStringLiteral("gant.avi"));
        QVERIFY(clip(fichier, pose));
        ETAPE(demarre({QStringLiteral("--camera"), fichier}));
        ETAPE(start());
        QVERIFY2(QTest::qWaitFor([&] { return boutons() == tenu; }, attente),
                 qPrintable(QStringLiteral("buttons %1").arg(boutons(), 0, 16)));
        QCOMPARE(::kill(pid_t(program->processId()), signal), 0);
        QVERIFY2(program->waitForFinished(attente), "the program did not end");
        QCOMPARE(program->exitStatus(), QProcess::CrashExit);
        QVERIFY2(QTest::qWaitFor([&] { return boutons() == 0u; }, attente),
                 qPrintable(QStringLiteral("buttons %1 after the program").arg(boutons(), 0, 16)));
    }
};

ORVANE_X_TEST_MAIN(TestAdverse, true)
#include "test_adverse.moc"
