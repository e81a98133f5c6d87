// SPDX-License-Identifier: GPL-3.0-or-later
// One instance per session without a session bus: the real program on a private X server with
// the trayer tray host, its lock in a runtime folder of the test's own. Whatever a lock file
// holds, or whatever stands in its place, only a live instance keeps a start out; a dead one
// never does. And where the data go when the home cannot take them.

#include "support/TestMain.h"
#include "support/XWindows.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const int attente = 20000;

using OrvTest::trayIcon;

// A program started with its own environment: the test's, with `env` set over it (an empty
// value removes the variable).
struct Lancement {
    QProcess process;
    QByteArray sortie;
    QByteArray erreur;

    bool lance(const QString& dossier, const QStringList& arguments,
               const QMap<QString, QString>& env)
    {
        process.setWorkingDirectory(dossier);
        process.setProcessEnvironment(OrvTest::environnementAvec(env));
        process.start(qEnvironmentVariable("ORVANE_BINARY"), arguments);
        return process.waitForStarted(attente);
    }
    bool fini()
    {
        const bool ok = process.state() == QProcess::NotRunning || process.waitForFinished(attente);
        lit();
        return ok;
    }
    void lit()
    {
        sortie += process.readAllStandardOutput();
        erreur += process.readAllStandardError();
    }
    ~Lancement()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(attente);
        }
    }
};

} // namespace

class TestInstance : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> racine;
    QString runtime;
    QString travail;
    QString home;

    QMap<QString, QString> environnement() const
    {
        return {{QStringLiteral("XDG_RUNTIME_DIR"), runtime},
                {QStringLiteral("HOME"), home},
                {QStringLiteral("XDG_DATA_HOME"), QString()},
                {QStringLiteral("XDG_CONFIG_HOME"), QString()},
                {QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString()}};
    }
    QString verrou() const { return runtime + QStringLiteral("/orvane.lock"); }

    // Waits for the program's icon in the tray; the program still runs then.
    static void docke(Lancement& l)
    {
        QVERIFY2(QTest::qWaitFor([&] { return !trayIcon().id.isEmpty(); }, attente),
                 qPrintable(QStringLiteral("no tray icon; the program wrote: ") +
                            QString::fromLocal8Bit(l.process.readAll())));
        QCOMPARE(l.process.state(), QProcess::Running);
    }
    static void arrete(Lancement& l)
    {
        l.process.kill();
        QVERIFY(l.process.waitForFinished(attente));
        QVERIFY(QTest::qWaitFor([] { return trayIcon().id.isEmpty(); }, attente));
        l.lit();
    }

private slots:
    void initTestCase() { QVERIFY(QFile::exists(qEnvironmentVariable("ORVANE_BINARY"))); }

    void init()
    {
        racine = std::make_unique<QTemporaryDir>();
        QVERIFY(racine->isValid());
        runtime = racine->filePath(QStringLiteral("run"));
        travail = racine->filePath(QStringLiteral("travail"));
        home = racine->filePath(QStringLiteral("home"));
        for (const QString& d : {runtime, travail, home})
            QVERIFY(QDir().mkpath(d));
        // What Qt demands of a runtime folder.
        QVERIFY(
            QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QVERIFY(QDir(travail).mkdir(QStringLiteral("calibrage")));
    }

    void cleanup()
    {
        // A read-only home would keep the folder from being removed.
        QFile::setPermissions(home, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        racine.reset();
    }

    // What a power cut, a sudo run or a hand can leave where the lock goes: none keeps the
    // program out, and the lock is never made under the home.
    void verrouQuiNeBloquePas_data()
    {
        QTest::addColumn<QString>("quoi");
        QTest::newRow("empty file") << QStringLiteral("vide");
        QTest::newRow("garbage") << QStringLiteral("dechets");
        QTest::newRow("another machine's process id") << QStringLiteral("pid");
        QTest::newRow("directory") << QStringLiteral("dossier");
        QTest::newRow("another user's file") << QStringLiteral("etranger");
        QTest::newRow("dangling link") << QStringLiteral("lien");
    }

    void verrouQuiNeBloquePas()
    {
        QFETCH(QString, quoi);
        const QByteArray chemin = QFile::encodeName(verrou());
        if (quoi == QLatin1String("dossier")) {
            QVERIFY(QDir().mkdir(verrou()));
        } else if (quoi == QLatin1String("lien")) {
            QVERIFY(symlink("/nonexistent/orvane.lock", chemin.constData()) == 0);
        } else {
            QFile f(verrou());
            QVERIFY(f.open(QIODevice::WriteOnly));
            if (quoi == QLatin1String("dechets"))
                f.write(QByteArray("\x01\xff garbage \x00\n", 13));
            else if (quoi == QLatin1String("pid") || quoi == QLatin1String("etranger"))
                f.write("4242\nautre-machine\n");
            f.close();
            if (quoi == QLatin1String("etranger")) {
                // root's file seen by a user is one it cannot open; a user's seen by root is
                // one that belongs to someone else: either way, not an instance.
                if (geteuid() == 0)
                    QVERIFY(chown(chemin.constData(), 65534, 65534) == 0);
                QVERIFY(chmod(chemin.constData(), 0400) == 0);
            }
        }

        Lancement l;
        QVERIFY(l.lance(travail, {}, environnement()));
        ETAPE(docke(l));
        ETAPE(arrete(l));
        QVERIFY2(!l.sortie.contains("déjà lancé") && !l.erreur.contains("déjà lancé"),
                 l.erreur.constData());
        QVERIFY(!QFileInfo::exists(home + QStringLiteral("/.local/share/Orvane/orvane.lock")));
    }

    // A live instance keeps a second start out, which says so and ends with 0; killed, it
    // leaves nothing that keeps the next one out.
    void uneInstanceVivanteSeulement()
    {
        Lancement premiere;
        QVERIFY(premiere.lance(travail, {}, environnement()));
        ETAPE(docke(premiere));
        QVERIFY(QFileInfo(verrou()).isFile());
        QVERIFY(!QFileInfo::exists(home + QStringLiteral("/.local")));

        // Off screen, so that the message is a line on the standard error and not a box.
        QMap<QString, QString> env = environnement();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        Lancement seconde;
        QVERIFY(seconde.lance(travail, {}, env));
        QVERIFY(seconde.fini());
        QCOMPARE(seconde.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(seconde.process.exitCode(), 0);
        QVERIFY2(QString::fromLocal8Bit(seconde.erreur)
                     .contains(QString::fromUtf8("Orvane est déjà lancé")),
                 seconde.erreur.constData());
        QCOMPARE(premiere.process.state(), QProcess::Running);

        ETAPE(arrete(premiere));
        QVERIFY(QFileInfo(verrou()).isFile()); // left behind, as after a crash
        Lancement troisieme;
        QVERIFY(troisieme.lance(travail, {}, environnement()));
        ETAPE(docke(troisieme));
        ETAPE(arrete(troisieme));
        QVERIFY(!troisieme.erreur.contains("déjà lancé"));
    }

    // Where the calibration goes when the home cannot hold it: a writable --data-dir is
    // enough; with neither, one French line and code 1.
    void sansDossierPersonnel_data()
    {
        QTest::addColumn<QString>("home"); // "unset" or "read-only"
        QTest::addColumn<bool>("dataDir");
        QTest::addColumn<QString>("message"); // empty: it starts
        QTest::newRow("HOME unset, --data-dir") << QStringLiteral("unset") << true << QString();
        QTest::newRow("read-only home, --data-dir")
            << QStringLiteral("read-only") << true << QString();
        QTest::newRow("HOME unset, nothing else")
            << QStringLiteral("unset") << false << QString::fromUtf8("HOME n'est pas défini");
        QTest::newRow("read-only home, nothing else")
            << QStringLiteral("read-only") << false
            << QString::fromUtf8("Orvane ne peut pas créer son dossier de données");
    }

    void sansDossierPersonnel()
    {
        QFETCH(QString, home);
        QFETCH(bool, dataDir);
        QFETCH(QString, message);

        QMap<QString, QString> env = environnement();
        if (home == QLatin1String("unset")) {
            env.insert(QStringLiteral("HOME"), QString());
        } else {
            // Read-only for its user, and a file where .local goes so that root cannot write
            // there either.
            QFile local(this->home + QStringLiteral("/.local"));
            QVERIFY(local.open(QIODevice::WriteOnly));
            local.close();
            QVERIFY(QFile::setPermissions(this->home, QFile::ReadOwner | QFile::ExeOwner));
        }
        // Started elsewhere than a folder with calibrage/, as from the menu.
        const QString ailleurs = racine->filePath(QStringLiteral("ailleurs"));
        QVERIFY(QDir().mkpath(ailleurs));
        const QString donnees = racine->filePath(QStringLiteral("donnees"));
        QStringList arguments;
        if (dataDir)
            arguments << QStringLiteral("--data-dir") << donnees;
        if (!message.isEmpty())
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

        Lancement l;
        QVERIFY(l.lance(ailleurs, arguments, env));
        if (message.isEmpty()) {
            ETAPE(docke(l));
            ETAPE(arrete(l));
            QVERIFY(QFileInfo(donnees + QStringLiteral("/calibrage")).isDir());
            QVERIFY2(!QFileInfo::exists(QStringLiteral("/.local/share/Orvane")),
                     "data put under the root folder");
            return;
        }
        QVERIFY(l.fini());
        QCOMPARE(l.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(l.process.exitCode(), 1);
        const QStringList lignes =
            QString::fromLocal8Bit(l.erreur).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QVERIFY2(lignes.size() == 1, l.erreur.constData());
        QVERIFY2(lignes.first().contains(message), qPrintable(lignes.first()));
        QVERIFY(lignes.first().contains(QStringLiteral("--data-dir")));
    }
};

ORVANE_X_TEST_MAIN(TestInstance, true)

#include "test_instance.moc"
