// SPDX-License-Identifier: GPL-3.0-or-later
// The Debian package as Debian would take it and a user meets it: the source package built with
// `dpkg-buildpackage -us -uc` in a Debian 12 root that holds only build-essential and the
// Build-Depends (which proves they are complete), checked with lintian, its autopkgtest run with
// the chroot runner in a fresh root where `apt-get install ./orvane_VERSION_ARCH.deb` installed
// it, and the installed program started from there, on a private X server with a tray host, as
// its menu entry starts it. The build root is made once per build folder, and again when
// debian/control changes; the packages apt downloads stay in package-cache/.
// orvane-test: package
// orvane-test: timeout 3600

#include "support/TestMain.h"
#include "support/XWindows.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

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

// The packages the autopkgtest needs, from the Depends: fields of debian/tests/control, but the
// package under test itself.
QStringList dependancesDesEssais(const QByteArray& controle)
{
    QStringList paquets;
    for (const QByteArray& ligne : controle.split('\n'))
        if (ligne.startsWith("Depends:"))
            for (const QString& mot : QString::fromUtf8(ligne.mid(8)).split(','))
                if (const QString nom = mot.trimmed();
                    !nom.isEmpty() && nom != "orvane" && nom != "@" && !paquets.contains(nom))
                    paquets << nom;
    return paquets;
}

// A long command to its end; its output (merged) in *sortie, and true if it ended with 0.
bool execute(const QString& programme, const QStringList& arguments, int minutes,
             QByteArray* sortie, const QStringList& environnement = {})
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    if (!environnement.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString& v : environnement)
            env.insert(v.section('=', 0, 0), v.section('=', 1));
        p.setProcessEnvironment(env);
    }
    p.start(programme, arguments);
    if (!p.waitForStarted(attente)) {
        *sortie = (programme + " did not start").toUtf8();
        return false;
    }
    const bool fini = p.waitForFinished(minutes * 60 * 1000);
    if (!fini)
        p.kill(), p.waitForFinished(attente);
    *sortie = p.readAll();
    return fini && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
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
    QString source;
    QString versionAttendue;
    QString script;
    QString racine;
    QString produits; // what the build root made: source and binary packages, .changes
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

    QString fichierConstruit(const QString& nom) const { return produits + "/" + nom; }

private slots:
    void initTestCase()
    {
        source = qEnvironmentVariable("ORVANE_SOURCE_DIR");
        versionAttendue = qEnvironmentVariable("ORVANE_VERSION");
        QVERIFY2(!source.isEmpty() && !versionAttendue.isEmpty(),
                 "ORVANE_SOURCE_DIR or ORVANE_VERSION not set");
        bool ok = false;
        const QString arch =
            QString::fromLatin1(runTool("dpkg", {"--print-architecture"}, &ok)).trimmed();
        QVERIFY(ok);
        QVERIFY2(geteuid() == 0, "making Debian roots with mmdebstrap needs root");

        script = source + "/tests/support/debian-root.sh";
        const QString racineConstruction = QDir::current().absoluteFilePath("package-build-root");
        racine = QDir::current().absoluteFilePath("package-root");
        produits = QDir::current().absoluteFilePath("package-out");
        const QString cache = QDir::current().absoluteFilePath("package-cache");
        deb = fichierConstruit(QStringLiteral("orvane_%1_%2.deb").arg(versionAttendue, arch));

        // Eight jobs at most: the machine is shared.
        const int travaux = qBound(1, QThread::idealThreadCount(), 8);
        const struct {
            const char* quoi;
            QStringList arguments;
            int minutes;
        } etapes[] = {
            {"build root", {"build-root", racineConstruction, cache, source}, 40},
            {"source and binary packages built",
             {"build", racineConstruction, source, produits},
             60},
            {"fresh root with the package installed",
             // apt-utils: autopkgtest serves the .deb to the root's apt with apt-ftparchive.
             QStringList{"make", racine, cache, deb, "apt-utils"} +
                 dependancesDesEssais(lit(source + "/debian/tests/control")),
             25},
        };
        for (const auto& etape : etapes) {
            QElapsedTimer duree;
            duree.start();
            QByteArray texte;
            const bool fait =
                execute(script, etape.arguments, etape.minutes, &texte,
                        {QStringLiteral("DEB_BUILD_OPTIONS=parallel=%1").arg(travaux)});
            QVERIFY2(fait, (QByteArray(etape.quoi) + " failed:\n" + texte.right(6000)).constData());
            qInfo("%s in %.1f s", etape.quoi, duree.elapsed() / 1000.0);
        }
        QVERIFY2(QFileInfo(deb).isFile(), qPrintable("no package " + deb));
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

    // The fresh root takes some 700 MB; it stays for a look when something failed. The build
    // root is kept for the next run.
    void cleanupTestCase()
    {
        if (!echec && !racine.isEmpty())
            QVERIFY(QDir(racine).removeRecursively());
    }

    // What `dpkg-buildpackage -us -uc` makes of a native source package.
    void construits()
    {
        const QString arch = QFileInfo(deb).completeBaseName().section('_', 2);
        const QString v = versionAttendue;
        QStringList attendus{"orvane_" + v + ".dsc",
                             "orvane_" + v + ".tar.xz",
                             "orvane_" + v + "_" + arch + ".deb",
                             "orvane-dbgsym_" + v + "_" + arch + ".deb",
                             "orvane_" + v + "_" + arch + ".buildinfo",
                             "orvane_" + v + "_" + arch + ".changes"};
        attendus.sort();
        QCOMPARE(QDir(produits).entryList(QDir::Files, QDir::Name), attendus);
    }

    // Lintian on the source and binary packages, through their .changes: no error and no
    // warning. A tag that must stay is overridden in debian/, with its reason beside it and in
    // the README.
    void lintian()
    {
        const QString changes = QDir(produits).entryList({"*.changes"}).value(0);
        QVERIFY(!changes.isEmpty());
        QByteArray texte;
        const bool propre = execute("lintian",
                                    {"--fail-on", "error,warning", "--display-level", ">=info",
                                     "--tag-display-limit", "0", fichierConstruit(changes)},
                                    20, &texte);
        qInfo("%s", texte.constData());
        QVERIFY2(propre, texte.constData());
        // Lintian reads the source package through the .changes that names it.
        QVERIFY(lit(fichierConstruit(changes)).contains(".dsc\n"));

        const QByteArray readme = lit(source + "/README.md");
        const QRegularExpression surcharge(QStringLiteral(R"(^[\w-]+(?: source)?: ([\w-]+))"),
                                           QRegularExpression::MultilineOption);
        for (const QString& fichier : {QStringLiteral("debian/orvane.lintian-overrides"),
                                       QStringLiteral("debian/source/lintian-overrides")}) {
            auto it = surcharge.globalMatch(QString::fromUtf8(lit(source + "/" + fichier)));
            while (it.hasNext()) {
                const QString tag = it.next().captured(1);
                QVERIFY2(readme.contains(tag.toUtf8()),
                         qPrintable(tag + " is overridden in " + fichier +
                                    " but the README does not explain it"));
            }
        }
    }

    // The package's own tests (debian/tests/control), run by autopkgtest against the installed
    // package in the fresh root, with the chroot runner.
    void autopkgtest()
    {
        // The tree the package was built from, as dpkg-buildpackage left it: autopkgtest takes
        // the tests from it and the package from the .deb.
        const QString arbre =
            QDir::current().absoluteFilePath("package-build-root/build/orvane-" + versionAttendue);
        QVERIFY2(QFileInfo::exists(arbre + "/debian/files"), qPrintable(arbre + " was not built"));
        QByteArray texte;
        const bool reussi = execute(
            script, {"mounted", racine, "autopkgtest", deb, arbre + "/", "--", "chroot", racine},
            20, &texte);
        qInfo("%s", texte.right(4000).constData());
        QVERIFY2(reussi, texte.right(6000).constData());
        // The summary: one line per test, each of them passed.
        for (const QByteArray& essai : {QByteArray("command1"), QByteArray("start-quit")}) {
            const QRegularExpression passe(
                "^" + QRegularExpression::escape(QString::fromLatin1(essai)) + R"(\s+PASS\b)",
                QRegularExpression::MultilineOption);
            QVERIFY2(passe.match(QString::fromUtf8(texte)).hasMatch(),
                     qPrintable("no PASS for " + essai + " in the summary"));
        }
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
        QTest::newRow("menu entry") << "usr/share/applications/org.orvane.orvane.desktop"
                                    << "packaging/org.orvane.orvane.desktop";
        QTest::newRow("AppStream") << "usr/share/metainfo/org.orvane.orvane.metainfo.xml"
                                   << "packaging/org.orvane.orvane.metainfo.xml";
        QTest::newRow("man page") << "usr/share/man/man1/orvane.1.gz"
                                  << "";
        QTest::newRow("French man page") << "usr/share/man/fr/man1/orvane.1.gz"
                                         << "";
        QTest::newRow("udev rule") << "usr/lib/udev/rules.d/70-orvane-uinput.rules"
                                   << "debian/orvane.orvane-uinput.udev";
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

    // DEB_BUILD_OPTIONS=nocheck leaves out the check at build time: run where nothing was
    // built, the check fails, and nocheck (alone or among other options) skips it.
    void sansVerification_data()
    {
        QTest::addColumn<QString>("options");
        QTest::addColumn<bool>("reussit");
        QTest::newRow("check") << "" << false;
        QTest::newRow("other options") << "parallel=2" << false;
        QTest::newRow("nocheck") << "nocheck" << true;
        QTest::newRow("nocheck among others") << "parallel=2 nocheck" << true;
    }

    void sansVerification()
    {
        QFETCH(QString, options);
        QFETCH(bool, reussit);
        QTemporaryDir vide;
        QVERIFY(vide.isValid());
        QByteArray texte;
        const bool fait = execute("sh",
                                  {"-c", "cd \"$1\" && make -s -f \"$2\" override_dh_auto_test",
                                   "sh", vide.path(), source + "/debian/rules"},
                                  2, &texte, {"DEB_BUILD_OPTIONS=" + options});
        QVERIFY2(fait == reussit, texte.constData());
    }

    // What the postinst does, in the root where it was installed: with a running udev
    // (/run/udev) at configure time, it loads uinput, reloads the rules and applies them to
    // /dev/uinput; with none, or on any other call, it does nothing. The root has no udev nor
    // kernel of its own: modprobe and udevadm there are stand-ins that write down their
    // arguments.
    void postinst_data()
    {
        QTest::addColumn<bool>("udev");
        QTest::addColumn<QString>("appel");
        QTest::addColumn<QString>("attendu");

        const QString charge = "modprobe uinput\n"
                               "udevadm control --reload-rules\n"
                               "udevadm trigger --action=change --subsystem-match=misc "
                               "--sysname-match=uinput\n";
        QTest::newRow("installed, udev running") << true << "configure" << charge;
        QTest::newRow("installed, no udev") << false << "configure"
                                            << "";
        QTest::newRow("upgrade undone") << true << "abort-upgrade"
                                        << "";
    }

    void postinst()
    {
        QFETCH(bool, udev);
        QFETCH(QString, appel);
        QFETCH(QString, attendu);

        const QString journal = racine + "/tmp/appels";
        const QString bin = racine + "/tmp/postinst-bin";
        QFile::remove(journal);
        QVERIFY(QDir().mkpath(bin));
        for (const QString& outil : {QStringLiteral("modprobe"), QStringLiteral("udevadm")}) {
            QFile f(bin + "/" + outil);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write("#!/bin/sh\necho \"$(basename \"$0\") $*\" >> /tmp/appels\n");
            f.close();
            QVERIFY(f.setPermissions(f.permissions() | QFileDevice::ExeOwner));
        }
        QDir udevDir(racine + "/run/udev");
        QVERIFY(udev ? udevDir.mkpath(".") : udevDir.removeRecursively());

        int code = -1;
        const QByteArray texte =
            dansLaRacine("0:0",
                         {"env", "-i", "PATH=/tmp/postinst-bin:/usr/sbin:/usr/bin:/sbin:/bin", "sh",
                          "/var/lib/dpkg/info/orvane.postinst", appel},
                         &code);
        udevDir.removeRecursively();
        QVERIFY2(code == 0, texte.constData());
        QCOMPARE(QString::fromUtf8(lit(journal)), attendu);
    }

    void version()
    {
        int code = -1;
        const QByteArray sortie =
            dansLaRacine(utilisateur, environnement() + QStringList{"orvane", "--version"}, &code);
        QCOMPARE(code, 0);
        QCOMPARE(sortie, ("orvane " + versionAttendue + "\n").toUtf8());
    }

    // Started as its menu entry starts it, by a user whose home is empty: its icon docks in
    // the tray, and "&Quitter" ends it with 0.
    void depuisLeMenu()
    {
        const QStringList commande =
            commandeExec(lit(racine + "/usr/share/applications/org.orvane.orvane.desktop"));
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
