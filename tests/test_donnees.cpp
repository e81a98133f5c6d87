// SPDX-License-Identifier: GPL-3.0-or-later
// Where the calibration lives, the one-instance lock and the autostart entry, on a real file
// system under a private XDG home.
#include "Orv/Donnees.h"
#include "support/TestMain.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/wait.h>
#include <unistd.h>

// Checks Orv::Donnees and Orv::Instance by what they leave on disk: the folder chosen for the
// calibration, the lock file and the autostart entry. QtTest runs initTestCase() first, and it
// points both XDG variables below the home member, so the paths looked up afterwards resolve
// inside that temporary folder. The slots then run in declaration order and share home, so each
// one clears or recreates the files it depends on. The _data slots supply rows whose paths contain
// markers, and the matching test replaces these with real paths before calling the code.
class TestDonnees : public QObject {
    Q_OBJECT

    QTemporaryDir home;

    // Built from home alone, so initTestCase() can compare it with the answer of
    // dossierUtilisateur() instead of trusting that answer.
    QString donnees() const { return home.filePath(QStringLiteral("data/Orvane")); }

private slots:
    void initTestCase()
    {
        QVERIFY(home.isValid());
        // Must precede every call into Orv::Donnees, otherwise the lock and the autostart entry
        // would go to the real folders of whoever runs the tests.
        qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
        QCOMPARE(Orv::Donnees::dossierUtilisateur(), donnees());
    }

    // The rule: a named folder, else a working directory that holds calibrage/, else the
    // user's data folder; whichever is chosen gets its calibrage/.
    void racine_data()
    {
        // Paths use markers because racine() makes a new working directory for each row, unknown
        // while the table is filled.
        QTest::addColumn<QString>("demande");
        QTest::addColumn<bool>("courantACalibrage");
        QTest::addColumn<QString>("attendue"); // "" = the working directory, relative paths
        QTest::addColumn<QString>("creee");    // a calibrage/ that must exist afterwards

        QTest::newRow("repository folder") << QString() << true << QString() << QString();
        QTest::newRow("home folder without calibrage")
            << QString() << false << QStringLiteral("@donnees") << QStringLiteral("@donnees");
        // A relative name is resolved against the working directory passed in, not the one of the
        // test process.
        QTest::newRow("named folder, relative") << QStringLiteral("ailleurs/orvane") << true
                                                << QStringLiteral("@courant/ailleurs/orvane")
                                                << QStringLiteral("@courant/ailleurs/orvane");
        QTest::newRow("named folder wins over calibrage/ here")
            << QStringLiteral("@home/choisi") << true << QStringLiteral("@home/choisi")
            << QStringLiteral("@home/choisi");
    }

    void racine()
    {
        QFETCH(QString, demande);
        QFETCH(bool, courantACalibrage);
        QFETCH(QString, attendue);
        QFETCH(QString, creee);

        QTemporaryDir courant;
        QVERIFY(courant.isValid());
        if (courantACalibrage)
            QVERIFY(QDir(courant.path()).mkdir(QStringLiteral("calibrage")));
        // An earlier row may have created this folder, which would defeat the check at the end
        // that it does not exist.
        QDir(donnees()).removeRecursively();
        auto remplace = [&](QString s) {
            s.replace(QStringLiteral("@donnees"), donnees());
            s.replace(QStringLiteral("@courant"), courant.path());
            s.replace(QStringLiteral("@home"), home.path());
            return s;
        };

        // The first row expects an empty root; starting from a non-empty value proves that
        // choisitRacine() really wrote it.
        QString racine = QStringLiteral("unchanged");
        QString erreur;
        QVERIFY(Orv::Donnees::choisitRacine(remplace(demande), courant.path(), &racine, &erreur));
        QCOMPARE(racine, remplace(attendue));
        QVERIFY(erreur.isEmpty());
        if (!creee.isEmpty())
            QVERIFY(QFileInfo(remplace(creee) + QStringLiteral("/calibrage")).isDir());
        // Choosing the working directory must not create the user's data folder as a side effect.
        if (attendue.isEmpty())
            QVERIFY(!QFileInfo::exists(donnees()));
    }

    void racineImpossible()
    {
        QTemporaryDir courant;
        QFile bloque(courant.filePath(QStringLiteral("fichier")));
        QVERIFY(bloque.open(QIODevice::WriteOnly));
        bloque.close();

        QString racine;
        QString erreur;
        // A regular file stands where a parent folder is needed, so creation fails whatever the
        // user's rights, even for root.
        QVERIFY(!Orv::Donnees::choisitRacine(courant.filePath(QStringLiteral("fichier/sous")),
                                             courant.path(), &racine, &erreur));
        QVERIFY2(erreur.contains(QString::fromUtf8("n'a pas pu être créé")), qPrintable(erreur));
        QVERIFY(erreur.contains(courant.filePath(QStringLiteral("fichier/sous"))));
    }

    void uneSeuleInstance()
    {
        // In a full run the last row of racine() has removed the data folder, so taking the lock
        // must also create it.
        Orv::Instance premiere;
        QVERIFY(premiere.prend());
        QVERIFY(QFileInfo::exists(donnees() + QStringLiteral("/orvane.lock")));
        {
            Orv::Instance seconde;
            QVERIFY(!seconde.prend());
            // Being refused because another instance holds the lock still leaves possible() true.
            QVERIFY(seconde.possible());
        }
    }

    // An instance that died without removing its lock: the next one takes it over.
    void verrouDUneInstanceMorte()
    {
        QVERIFY(QDir().mkpath(donnees()));
        const QString chemin = donnees() + QStringLiteral("/orvane.lock");
        QFile::remove(chemin);
        // The lock file records its owner's pid, so a separate process is needed: once it ends,
        // the file names a dead owner.
        const pid_t enfant = fork();
        QVERIFY(enfant >= 0);
        if (enfant == 0) {
            QLockFile verrou(chemin);
            // _exit() skips the QLockFile destructor, which would unlock and delete the file. The
            // exit status tells the parent whether the lock was obtained.
            _exit(verrou.tryLock(0) ? 0 : 1); // leaves the file behind, like a crash
        }
        int statut = 0;
        // Reaping comes before the takeover: an unreaped child keeps its pid, and QLockFile would
        // still see the owner as alive.
        QCOMPARE(waitpid(enfant, &statut, 0), enfant);
        QVERIFY(WIFEXITED(statut) && WEXITSTATUS(statut) == 0);
        QVERIFY(QFileInfo::exists(chemin));

        Orv::Instance suivante;
        QVERIFY(suivante.prend());
    }

    void autostart_data()
    {
        QTest::addColumn<QString>("racine");
        QTest::addColumn<QString>("execAttendu"); // after the program's own path

        // The user's data folder is the default, so the entry carries no --data-dir.
        QTest::newRow("user data folder")
            << QStringLiteral("@donnees") << QStringLiteral(" --quiet");
        QTest::newRow("plain folder")
            << QStringLiteral("@home/cal") << QStringLiteral(" --quiet --data-dir @home/cal");
        // Two levels of escaping add up. In the file each inner quote and the dollar follow two
        // backslashes; reading the desktop entry string leaves one, and unquoting the Exec
        // argument removes that one, giving back mon "cal" $x.
        QTest::newRow("folder with space, quote and dollar")
            << QStringLiteral("@home/mon \"cal\" $x")
            << QStringLiteral(" --quiet --data-dir \"@home/mon \\\\\"cal\\\\\" \\\\$x\"");
    }

    void autostart()
    {
        QFETCH(QString, racine);
        QFETCH(QString, execAttendu);
        racine.replace(QStringLiteral("@donnees"), donnees());
        racine.replace(QStringLiteral("@home"), home.path());
        execAttendu.replace(QStringLiteral("@home"), home.path());

        const QString chemin = Orv::Donnees::cheminAutostart();
        QCOMPARE(chemin, home.filePath(QStringLiteral("config/autostart/orvane.desktop")));
        QString erreur;
        QVERIFY(Orv::Donnees::setAutostart(true, racine, &erreur));
        QVERIFY(Orv::Donnees::autostartActif());
        QFile f(chemin);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Splitting makes contains() compare whole lines, so an Exec line with anything extra does
        // not match.
        const QStringList lignes = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
        QVERIFY(lignes.contains(QStringLiteral("[Desktop Entry]")));
        QVERIFY(lignes.contains(QStringLiteral("Type=Application")));
        // The program's path is expected as it is, without quotes or escapes.
        const QString exec = QStringLiteral("Exec=") + QCoreApplication::applicationFilePath();
        QVERIFY2(lignes.contains(exec + execAttendu), qPrintable(lignes.join(QLatin1Char('|'))));
        f.close();

        QVERIFY(Orv::Donnees::setAutostart(false, racine, &erreur));
        QVERIFY(!QFileInfo::exists(chemin));
        QVERIFY(!Orv::Donnees::autostartActif());
        QVERIFY(Orv::Donnees::setAutostart(false, racine, &erreur)); // already off
    }

    // The entry as a desktop reads it: desktop-file-validate accepts it when installed.
    void autostartValide()
    {
        QString erreur;
        // The space in the folder name makes the validator parse a quoted argument too.
        QVERIFY(Orv::Donnees::setAutostart(true, home.filePath(QStringLiteral("a b")), &erreur));
        QProcess p;
        p.start(QStringLiteral("desktop-file-validate"), {Orv::Donnees::cheminAutostart()});
        // waitForFinished() also returns false when the program could not be started, so that case
        // ends here with this message.
        QVERIFY2(p.waitForFinished(30000), "desktop-file-validate did not run");
        QVERIFY2(p.exitCode() == 0 && p.exitStatus() == QProcess::NormalExit,
                 p.readAllStandardOutput() + p.readAllStandardError());
        QVERIFY(Orv::Donnees::setAutostart(false, QString(), &erreur));
    }

    void autostartImpossible()
    {
        // autostart/ is a regular file: the entry cannot be written, and that is said.
        QDir(home.filePath(QStringLiteral("config"))).removeRecursively();
        // With config/ present and empty, the file put at autostart is the only obstacle left.
        QVERIFY(QDir().mkpath(home.filePath(QStringLiteral("config"))));
        QFile bloque(home.filePath(QStringLiteral("config/autostart")));
        QVERIFY(bloque.open(QIODevice::WriteOnly));
        bloque.close();
        QString erreur;
        QVERIFY(!Orv::Donnees::setAutostart(true, QString(), &erreur));
        QVERIFY2(!erreur.isEmpty(), "no message");
        QVERIFY(!Orv::Donnees::autostartActif());
        // Removal succeeds only if the file is still there, so the failed call must not have
        // deleted it or replaced it with a folder.
        QVERIFY(QFile::remove(home.filePath(QStringLiteral("config/autostart"))));
    }
};

ORVANE_TEST_MAIN(TestDonnees)
#include "test_donnees.moc"
