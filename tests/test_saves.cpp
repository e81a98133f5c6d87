// SPDX-License-Identifier: GPL-3.0-or-later
// Saves that survive: a real save, watched with strace, syncs its data before the rename
// and the calibrage folder after it, so that it survives a power cut; what a save killed at
// its rename leaves (strace kills it there) is removed by the next save, and nothing else.
// No worker thread runs here; the programs this test starts are strace and itself.

#include "support/SyntheticCamera.h"
#include "support/TestMain.h"

#include "Orv/Sauvegarde.h"
#include "Orv/Tools.h"
#include "UI/UIKep.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <csignal>
#include <memory>

namespace {

using Orv::Tools::Fichiers;

const int attente = 60000;

QByteArray contenu(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Where uneSauvegarde() saves when another run of this program is told so: a folder that holds
// calibrage/.
const char* const dossierSurveille = "ORVANE_TEST_DOSSIER_SAUVEGARDE";

// This program run again under strace, with only uneSauvegarde(), saving into `dossier`.
// Returns strace's log; `ok` says whether the run ended as `attendu` says.
QStringList sousStrace(const QString& dossier, const QStringList& options, bool tue, bool* ok)
{
    QTemporaryDir journal;
    const QString log = journal.filePath(QStringLiteral("strace.log"));
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(dossierSurveille), dossier);
    // The leak check of an AddressSanitizer build cannot run under ptrace, and says so by
    // failing the run; the parent's run checks for leaks.
    const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               (asan.isEmpty() ? QString() : asan + QLatin1Char(':')) +
                   QStringLiteral("detect_leaks=0"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(
        QStringLiteral("strace"),
        QStringList{QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-o"), log} +
            options +
            QStringList{QCoreApplication::applicationFilePath(), QStringLiteral("uneSauvegarde")});
    const bool fini = p.waitForFinished(attente);
    // Killed by the injected signal, strace itself ends with the signal's code.
    *ok = fini && (tue ? p.exitCode() == 128 + SIGKILL || p.exitStatus() == QProcess::CrashExit
                       : p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0);
    if (!*ok)
        qWarning("strace: %s %d %s", fini ? "ended" : "did not end", p.exitCode(),
                 p.readAllStandardOutput().constData());
    QFile f(log);
    return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()).split('\n')
                                       : QStringList();
}

} // namespace

class TestSaves : public QObject {
    Q_OBJECT

private slots:
    // Two saves of the movement calibration, the second over the first, as the wizard makes
    // them. Also what the runs under strace below do, in the folder they name.
    void uneSauvegarde()
    {
        std::unique_ptr<OrvTest::CalibrationDir> temporaire;
        const QString dossier = qEnvironmentVariable(dossierSurveille);
        if (dossier.isEmpty()) {
            temporaire = std::make_unique<OrvTest::CalibrationDir>();
            QVERIFY(temporaire->isValid());
        } else {
            Fichiers::setRacine(dossier);
        }
        UIKep window;
        QVERIFY(window.sauvegarde2());
        QVERIFY(window.sauvegarde2());
        Fichiers::setRacine(QString());
        if (dossier.isEmpty()) {
            QCOMPARE(contenu(Fichiers::mouvement()), QByteArray("0 0 0 0 0 0\n"));
            QCOMPARE(QDir(Fichiers::dossierCalibrage()).entryList(QDir::Files | QDir::Hidden),
                     QStringList{QStringLiteral("calibrageMouvement.orv")});
        }
    }

    // The data is synced before the new file takes the name (the save file's part), and the
    // folder after, so that the name is on the disk too: the order of the real system calls.
    void savedThenTheFolderIsSynced()
    {
        OrvTest::CalibrationDir dir;
        QVERIFY(dir.isValid());
        bool ok = false;
        const QStringList log = sousStrace(
            dir.path(),
            {QStringLiteral("-e"),
             QStringLiteral("trace=openat,linkat,rename,renameat,renameat2,fsync,fdatasync")},
            false, &ok);
        QVERIFY(ok);
        QCOMPARE(contenu(dir.path() + QStringLiteral("/calibrage/calibrageMouvement.orv")),
                 QByteArray("0 0 0 0 0 0\n"));

        // The second save: the line that gives the file its name, the syncs around it.
        static const QRegularExpression renomme(
            QStringLiteral("(?:rename|renameat2?)\\(.*\"([^\"]*/calibrageMouvement\\.orv\\.[^\"/"
                           "]*)\".*\"[^\"]*calibrageMouvement\\.orv\"[^)]*\\)\\s+= 0"));
        static const QRegularExpression dossierOuvert(QStringLiteral(
            "openat\\(AT_FDCWD, \"([^\"]*)\", [^)]*O_DIRECTORY[^)]*\\)\\s+= (\\d+)"));
        static const QRegularExpression synchro(
            QStringLiteral("\\b(fsync|fdatasync)\\((\\d+)\\)\\s+= 0"));
        int rename = -1;
        QString temporaire;
        for (int i = 0; i < log.size(); ++i) {
            const auto m = renomme.match(log[i]);
            if (m.hasMatch()) {
                rename = i;
                temporaire = m.captured(1);
            }
        }
        QVERIFY2(rename >= 0, qPrintable(log.join('\n')));
        // The new data is the file this save opened last before the rename (unnamed, or under
        // its temporary name): that very descriptor is synced in between.
        static const QRegularExpression fichierCree(QStringLiteral(
            "openat\\(AT_FDCWD, \"[^\"]*\", [^)]*(?:O_TMPFILE|O_CREAT)[^)]*\\)\\s+= (\\d+)"));
        int ouverture = -1;
        QString fdDonnees;
        for (int i = 0; i < rename; ++i) {
            const auto o = fichierCree.match(log[i]);
            if (o.hasMatch()) {
                ouverture = i;
                fdDonnees = o.captured(1);
            }
        }
        QVERIFY2(ouverture >= 0, qPrintable(log.mid(0, rename + 1).join('\n')));
        bool donneesAvant = false;
        for (int i = ouverture + 1; i < rename && !donneesAvant; ++i) {
            const auto f = synchro.match(log[i]);
            donneesAvant = f.hasMatch() && f.captured(2) == fdDonnees;
        }
        QVERIFY2(donneesAvant, qPrintable(log.mid(ouverture, rename - ouverture + 1).join('\n')));
        QString fdDossier;
        bool dossierApres = false;
        for (int i = rename + 1; i < log.size() && !dossierApres; ++i) {
            const auto o = dossierOuvert.match(log[i]);
            if (o.hasMatch() && QDir(o.captured(1)).canonicalPath() ==
                                    QDir(dir.path() + QStringLiteral("/calibrage")).canonicalPath())
                fdDossier = o.captured(2);
            const auto f = synchro.match(log[i]);
            dossierApres = !fdDossier.isEmpty() && f.hasMatch() && f.captured(2) == fdDossier;
        }
        QVERIFY2(dossierApres, qPrintable(log.mid(rename).join('\n')));

        // The temporary name the save file really uses is one the next save removes.
        QVERIFY(!temporaire.isEmpty());
        QCOMPARE(Orv::Sauvegarde::effaceRestes(QFileInfo(temporaire).path() +
                                               QStringLiteral("/calibrageMouvement.orv")),
                 0);
        QVERIFY(dir.write(QStringLiteral("calibrage/") + QFileInfo(temporaire).fileName(), "1"));
        QCOMPARE(Orv::Sauvegarde::effaceRestes(Fichiers::mouvement()), 1);
        QVERIFY(!QFile::exists(QStringLiteral("calibrage/") + QFileInfo(temporaire).fileName()));
    }

    // A save killed between writing its temporary file and the rename (strace kills it as it
    // calls rename) leaves that file; the next save, of either calibration, removes it and
    // such leftovers of the other calibration, and leaves every other file alone.
    void leftoversOfAKilledSaveGoAtTheNextSave_data()
    {
        QTest::addColumn<int>("procedure");
        QTest::newRow("next save: colours") << 0;
        QTest::newRow("next save: movement") << 1;
    }

    void leftoversOfAKilledSaveGoAtTheNextSave()
    {
        QFETCH(int, procedure);
        OrvTest::CalibrationDir dir;
        QVERIFY(dir.isValid());
        bool ok = false;
        sousStrace(dir.path(),
                   {QStringLiteral("-e"), QStringLiteral("trace=rename,renameat,renameat2"),
                    QStringLiteral("-e"),
                    QStringLiteral("inject=rename,renameat,renameat2:signal=KILL")},
                   true, &ok);
        QVERIFY(ok);
        QDir calibrage(Fichiers::dossierCalibrage());
        const QStringList restes = calibrage.entryList({QStringLiteral("calibrageMouvement.orv.*")},
                                                       QDir::Files | QDir::Hidden);
        QCOMPARE(restes.size(), 1);
        // The first save had finished; the second one's line is whole in its temporary file.
        QCOMPARE(contenu(Fichiers::mouvement()), QByteArray("0 0 0 0 0 0\n"));
        QCOMPARE(contenu(calibrage.filePath(restes[0])), QByteArray("0 0 0 0 0 0\n"));

        // Beside it, a leftover of the other calibration and files that are not leftovers.
        const QStringList autres{QStringLiteral("calibrageMouvement.orv.bak"),
                                 QStringLiteral("calibrageMouvement.orv.abc"),
                                 QStringLiteral("calibrageMouvement.orv.Ab-12x"),
                                 QStringLiteral("calibrageCouleurs.orv.1234567"),
                                 QStringLiteral("notes.txt")};
        for (const QString& nom : autres)
            QVERIFY(dir.write(QStringLiteral("calibrage/") + nom, "garder\n"));
        QVERIFY(dir.write(QStringLiteral("calibrage/calibrageCouleurs.orv.Qx7pZ2"), "200 2"));

        UIKep window;
        QVERIFY(procedure == 0 ? window.sauvegarde1() : window.sauvegarde2());
        QStringList attendus = autres;
        attendus << QStringLiteral("calibrageMouvement.orv");
        if (procedure == 0)
            attendus << QStringLiteral("calibrageCouleurs.orv");
        attendus.sort();
        QCOMPARE(calibrage.entryList(QDir::Files | QDir::Hidden, QDir::Name), attendus);
        for (const QString& nom : autres)
            QCOMPARE(contenu(calibrage.filePath(nom)), QByteArray("garder\n"));
    }
};

ORVANE_TEST_MAIN(TestSaves)
#include "test_saves.moc"
