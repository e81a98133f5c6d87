// SPDX-License-Identifier: GPL-3.0-or-later
// The Debian package as a user meets it: made by CPack, installed with
// `apt-get install ./orvane_VERSION_ARCH.deb` into a fresh Debian 12 root that mmdebstrap makes
// from Debian's packages, and the installed program started from there, on a private X server
// with a tray host, as its menu entry starts it.
// orvane-test: package
// orvane-test: timeout 1800

#include "support/TestMain.h"
#include "support/XWindows.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>

#include <memory>
#include <unistd.h>

namespace {

using OrvTest::programWindows;
using OrvTest::runTool;
using OrvTest::trayIcon;
using OrvTest::XWindow;

const int attente = 20000;
// The user the root has for the program, and its home there.
const QString utilisateur = QStringLiteral("1000:1000");
const QString maison = QStringLiteral("/home/essai");

QByteArray lit(const QString& chemin)
{
    QFile f(chemin);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The command of a desktop entry's Exec= line, without its field codes (%f, %U...).
QStringList commandeExec(const QByteArray& entree)
{
    for (const QByteArray& ligne : entree.split('\n'))
        if (ligne.startsWith("Exec=")) {
            QStringList mots = QProcess::splitCommand(QString::fromUtf8(ligne.mid(5)));
            mots.removeIf([](const QString& m) { return m.size() == 2 && m.startsWith('%'); });
            return mots;
        }
    return {};
}

} // namespace

class TestPackage : public QObject {
    Q_OBJECT

private:
    QString script;
    QString racine;
    QString deb;
    std::unique_ptr<QProcess> programme;
    bool echec = false;

    // A command run in the root, to its end.
    QByteArray dansLaRacine(const QString& qui, const QStringList& commande, int* code)
    {
        QProcess p;
        p.start(script, QStringList{"run", racine, qui} + commande);
        *code = p.waitForFinished(attente * 3) && p.exitStatus() == QProcess::NormalExit
                    ? p.exitCode()
                    : -1;
        return p.readAllStandardOutput() + p.readAllStandardError();
    }

    QStringList environnement() const
    {
        return {"env",
                "-i",
                "HOME=" + maison,
                "DISPLAY=" + OrvTest::session()->display(),
                "PATH=/usr/local/bin:/usr/bin:/bin",
                "LANG=C.UTF-8"};
    }

private slots:
    void initTestCase()
    {
        const QString source = qEnvironmentVariable("ORVANE_SOURCE_DIR");
        deb = qEnvironmentVariable("ORVANE_DEB");
        QVERIFY2(!source.isEmpty() && !deb.isEmpty(), "ORVANE_SOURCE_DIR or ORVANE_DEB not set");
        QVERIFY2(QFileInfo(deb).isFile(), qPrintable("no package " + deb));
        bool ok = false;
        const QString arch =
            QString::fromLatin1(runTool("dpkg", {"--print-architecture"}, &ok)).trimmed();
        QVERIFY(ok);
        QCOMPARE(
            QFileInfo(deb).fileName(),
            QStringLiteral("orvane_%1_%2.deb").arg(qEnvironmentVariable("ORVANE_VERSION"), arch));
        QVERIFY2(geteuid() == 0, "making a Debian root with mmdebstrap needs root");

        script = source + "/tests/support/debian-root.sh";
        racine = QDir::current().absoluteFilePath("package-root");
        // The packages apt downloads stay here between runs; the root is made anew each time.
        const QString cache = QDir::current().absoluteFilePath("package-cache");
        const bool dejaLa = !QDir(cache).isEmpty(QDir::Files);
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        QElapsedTimer duree;
        duree.start();
        p.start(script, {"make", racine, cache, deb});
        QVERIFY(p.waitForStarted(attente));
        const bool fini = p.waitForFinished(25 * 60 * 1000);
        const QByteArray sortie = p.readAll();
        QVERIFY2(fini && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0,
                 sortie.right(4000).constData());
        qInfo("Debian 12 root made and the package installed in %.1f s (packages %s)",
              duree.elapsed() / 1000.0, dejaLa ? "from the cache" : "downloaded");
    }

    void cleanup()
    {
        echec = echec || QTest::currentTestFailed();
        if (programme) {
            programme->kill();
            programme->waitForFinished(attente);
            programme.reset();
        }
    }

    // The root takes some 700 MB; it stays for a look when something failed.
    void cleanupTestCase()
    {
        if (!echec && !racine.isEmpty())
            QVERIFY(QDir(racine).removeRecursively());
    }

    void installe()
    {
        int code = -1;
        const QByteArray etat =
            dansLaRacine("0:0", {"dpkg-query", "-W", "-f", "${Status}", "orvane"}, &code);
        QCOMPARE(code, 0);
        QCOMPARE(etat, QByteArray("install ok installed"));
    }

    void fichiers_data()
    {
        QTest::addColumn<QString>("installe");
        QTest::addColumn<QString>("source"); // the same bytes in the repository; "" if built

        QTest::newRow("program") << "usr/bin/orvane"
                                 << "";
        QTest::newRow("menu entry") << "usr/share/applications/orvane.desktop"
                                    << "packaging/orvane.desktop";
        QTest::newRow("AppStream") << "usr/share/metainfo/org.orvane.orvane.metainfo.xml"
                                   << "packaging/org.orvane.orvane.metainfo.xml";
        QTest::newRow("man page") << "usr/share/man/fr/man1/orvane.1.gz"
                                  << "";
        QTest::newRow("udev rule") << "usr/lib/udev/rules.d/70-orvane-uinput.rules"
                                   << "packaging/70-orvane-uinput.rules";
        QTest::newRow("uinput module") << "usr/lib/modules-load.d/orvane.conf"
                                       << "packaging/orvane-modules.conf";
        QTest::newRow("guide") << "usr/share/orvane/guide/index.html"
                               << "doc/guide/index.html";
        QTest::newRow("guide's icon") << "usr/share/orvane/guide/icones/icone_verte.png"
                                      << "doc/guide/icones/icone_verte.png";
        QTest::newRow("copyright") << "usr/share/doc/orvane/copyright"
                                   << "debian/copyright";
        QTest::newRow("changelog") << "usr/share/doc/orvane/changelog.gz"
                                   << "";
    }

    void fichiers()
    {
        QFETCH(QString, installe);
        QFETCH(QString, source);
        const QFileInfo f(racine + "/" + installe);
        QVERIFY2(f.isFile() && f.size() > 0, qPrintable(installe));
        QCOMPARE(f.permissions() & QFileDevice::ReadOther, QFileDevice::ReadOther);
        if (!source.isEmpty())
            QVERIFY(lit(f.filePath()) ==
                    lit(qEnvironmentVariable("ORVANE_SOURCE_DIR") + "/" + source));
        if (installe.startsWith("usr/bin/"))
            QVERIFY(f.permissions() & QFileDevice::ExeOther);
    }

    // The application icon at each size of the hicolor theme, up to 256.
    void icones()
    {
        for (int t : {16, 22, 24, 32, 36, 42, 48, 64, 72, 96, 128, 192, 256}) {
            const QString chemin =
                racine + QStringLiteral("/usr/share/icons/hicolor/%1x%1/apps/orvane.png").arg(t);
            QCOMPARE(QImage(chemin).size(), QSize(t, t));
        }
    }

    void version()
    {
        int code = -1;
        const QByteArray sortie =
            dansLaRacine(utilisateur, environnement() + QStringList{"orvane", "--version"}, &code);
        QCOMPARE(code, 0);
        QCOMPARE(sortie, ("orvane " + qEnvironmentVariable("ORVANE_VERSION") + "\n").toUtf8());
    }

    // Started as its menu entry starts it, by a user whose home is empty: its icon docks in
    // the tray, and "&Quitter" ends it with 0.
    void depuisLeMenu()
    {
        const QStringList commande =
            commandeExec(lit(racine + "/usr/share/applications/orvane.desktop"));
        QVERIFY2(!commande.isEmpty(), "no Exec= line in the installed desktop entry");
        QVERIFY2(QFileInfo(racine + "/usr/bin/" + commande.first()).isExecutable(),
                 qPrintable(commande.first()));

        QDir home(racine + maison);
        QVERIFY(home.removeRecursively());
        QVERIFY(QDir().mkpath(home.path()));
        QCOMPARE(chown(QFile::encodeName(home.path()).constData(), 1000, 1000), 0);
        QVERIFY(
            home.isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));

        programme = std::make_unique<QProcess>();
        programme->setProcessChannelMode(QProcess::MergedChannels);
        programme->start(script,
                         QStringList{"run", racine, utilisateur} + environnement() + commande);
        QVERIFY(programme->waitForStarted(attente));

        XWindow icone;
        QVERIFY2(QTest::qWaitFor([&] { return !(icone = trayIcon()).id.isEmpty(); }, attente * 3),
                 programme->readAll().constData());

        // Started from its home, which holds no calibrage/, it keeps its calibration in the
        // user's data folder, made on this first start.
        QVERIFY(QFileInfo(home.filePath(".local/share/Orvane/calibrage")).isDir());

        // The menu opens on a right click on the icon; "q" chooses "&Quitter" in it. A click
        // that comes while the icon is still being docked is lost, so it is tried again.
        bool fini = false;
        for (int essai = 0; essai < 8 && !fini; ++essai) {
            QStringList avant;
            for (const XWindow& w : programWindows())
                avant << w.id;
            if (const XWindow maintenant = trayIcon(); !maintenant.id.isEmpty())
                icone = maintenant;
            const QPoint centre = icone.geometry.center();
            runTool("xdotool", {"mousemove", "--sync", QString::number(centre.x()),
                                QString::number(centre.y()), "click", "3"});
            const bool menu = QTest::qWaitFor(
                [&] {
                    for (const XWindow& w : programWindows())
                        if (w.depth == 1 && w.geometry.height() > 40 && !avant.contains(w.id))
                            return true;
                    return false;
                },
                attente / 4);
            if (menu)
                runTool("xdotool", {"key", "q"});
            fini = programme->waitForFinished(attente / 4);
        }
        const QByteArray sortie = programme->readAll();
        QVERIFY2(fini, sortie.constData());
        QCOMPARE(programme->exitStatus(), QProcess::NormalExit);
        QVERIFY2(programme->exitCode() == 0, sortie.constData());
        programme.reset();
    }
};

ORVANE_X_TEST_MAIN(TestPackage, true)
#include "test_package.moc"
