// SPDX-License-Identifier: GPL-3.0-or-later
#include "Orv/Options.h"
#include "support/TestMain.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

// Each row: the arguments after the program's name, what should come out.
class TestOptions : public QObject {
    Q_OBJECT

private:
    // Parses in this process, without starting the program. The name is put in front because the
    // parser takes a whole argument list, where entry 0 is the program and not an option.
    static Orv::LigneDeCommande lit(const QStringList& arguments)
    {
        return Orv::litLigneDeCommande(QStringList{"orvane"} + arguments);
    }

    // The real program with no display at all: what it prints must not need one.
    struct Sortie {
        // Starts as a failure: a program that never ran gives false and -1, which cannot be
        // mistaken for a normal end with code 0.
        bool fini = false;
        int code = -1;
        QByteArray out, err;
    };
    // Starts the binary named by ORVANE_BINARY, waits for its end and collects both outputs. When
    // it cannot start or has to be killed, fini stays false, so callers check fini before anything
    // else.
    static Sortie lance(const QStringList& arguments)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The last two names matter as well: an inherited QT_QPA_PLATFORM could select a platform
        // that needs no display, and the run would prove nothing.
        for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XAUTHORITY"})
            env.remove(QString::fromLatin1(v));
        p.setProcessEnvironment(env);
        p.start(qEnvironmentVariable("ORVANE_BINARY"), arguments);
        Sortie s;
        if (!p.waitForStarted(10000))
            return s;
        s.fini = p.waitForFinished(30000);
        // A program still running after 30 seconds probably went on to its event loop. It is
        // killed and waited for, so that no process outlives the test.
        if (!s.fini) {
            p.kill();
            p.waitForFinished();
            return s;
        }
        // waitForFinished() is also true after a crash, so fini is narrowed to a normal exit. The
        // exit code has no meaning otherwise.
        s.fini = p.exitStatus() == QProcess::NormalExit;
        s.code = p.exitCode();
        s.out = p.readAllStandardOutput();
        s.err = p.readAllStandardError();
        return s;
    }

private slots:
    // Qt Test runs this slot first and skips the tests if it fails. An unset variable reads as an
    // empty string, which would otherwise surface later as a confusing start failure or version
    // mismatch.
    void initTestCase()
    {
        QVERIFY2(!qEnvironmentVariable("ORVANE_BINARY").isEmpty(), "ORVANE_BINARY is not set");
        QVERIFY2(!qEnvironmentVariable("ORVANE_VERSION").isEmpty(), "ORVANE_VERSION is not set");
    }

    // Rows give the arguments and the five option values expected from them. An option that is not
    // on the command line stays empty, or false for the switch.
    void lit_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("camera");
        QTest::addColumn<QString>("enregistrement");
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("dossier");
        QTest::addColumn<bool>("silencieux");

        QTest::newRow("nothing") << QStringList() << ""
                                 << ""
                                 << ""
                                 << "" << false;
        QTest::newRow("camera index") << QStringList{"--camera", "0"} << "0"
                                      << ""
                                      << ""
                                      << "" << false;
        QTest::newRow("camera path, joined") << QStringList{"--camera=/dev/video2"} << "/dev/video2"
                                             << ""
                                             << ""
                                             << "" << false;
        // A single dash works like two for a long name, and a value containing a space stays one
        // argument.
        QTest::newRow("camera file, one dash")
            << QStringList{"-camera", "clip gant.avi"} << "clip gant.avi"
            << ""
            << ""
            << "" << false;
        // The options come in another order than the columns, so a parser relying on position
        // would fail.
        QTest::newRow("every option")
            << QStringList{"--quiet",    "--backend", "uinput",   "--record", "/tmp/r.avi",
                           "--data-dir", "/tmp/o",    "--camera", "1"}
            << "1"
            << "/tmp/r.avi"
            << "uinput"
            << "/tmp/o" << true;
        QTest::newRow("backend xtest") << QStringList{"--backend=xtest"} << ""
                                       << ""
                                       << "xtest"
                                       << "" << false;
        QTest::newRow("the last one wins") << QStringList{"--camera", "0", "--camera", "2"} << "2"
                                           << ""
                                           << ""
                                           << "" << false;
        // A value starting with a dash is accepted when it is a number. The "-q" row of
        // refuse_data() is the counterpart that must be refused.
        QTest::newRow("negative camera index, separate") << QStringList{"--camera", "-1"} << "-1"
                                                         << ""
                                                         << ""
                                                         << "" << false;
        QTest::newRow("negative camera index, joined") << QStringList{"--camera=-1"} << "-1"
                                                       << ""
                                                       << ""
                                                       << "" << false;
        // Not just the Qt names must pass but also their values: "offscreen" and "1a2b" would
        // otherwise be refused as stray arguments. The --quiet at the end shows that parsing picks
        // up again after them.
        QTest::newRow("Qt's own options are left to Qt")
            << QStringList{"-platform", "offscreen", "-session", "1a2b", "-reverse", "--quiet"}
            << ""
            << ""
            << ""
            << "" << true;
    }

    void lit()
    {
        QFETCH(QStringList, arguments);
        const Orv::LigneDeCommande l = lit(arguments);
        // Checked first and with the parser's own message, so a row that is wrongly refused says
        // why.
        QVERIFY2(l.lancer, qPrintable(l.erreur));
        QCOMPARE(l.code, 0);
        QVERIFY(l.erreur.isEmpty());
        QVERIFY(l.sortie.isEmpty());
        // QTEST compares with the column of that name in the current row, so these names must
        // match those in lit_data().
        QTEST(l.options.camera, "camera");
        QTEST(l.options.enregistrement, "enregistrement");
        QTEST(l.options.backend, "backend");
        QTEST(l.options.dossier, "dossier");
        QTEST(l.options.silencieux, "silencieux");
    }

    // Each row holds the part of the message that varies. refuse() puts it into the fixed sentence
    // around it.
    void refuse_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("attendu"); // what the line must say

        // "--cam" is the beginning of "--camera", yet shortened names are not completed.
        QTest::newRow("unknown option") << QStringList{"--cam", "0"} << "option inconnue « --cam »";
        QTest::newRow("unknown short option") << QStringList{"-x"} << "option inconnue « -x »";
        QTest::newRow("missing value at the end")
            << QStringList{"--quiet", "--camera"} << "il manque la valeur de l'option --camera";
        // The next option is not swallowed as the value: --record must not end up writing to a
        // file called "--quiet".
        QTest::newRow("option where the value goes")
            << QStringList{"--record", "--quiet"} << "il manque la valeur de l'option --record";
        QTest::newRow("a dash that is no number where the value goes")
            << QStringList{"--camera", "-q"} << "il manque la valeur de l'option --camera";
        // An empty value counts as a missing one in both spellings, so it cannot pass for an
        // option that was not given.
        QTest::newRow("empty joined value")
            << QStringList{"--data-dir="} << "il manque la valeur de l'option --data-dir";
        QTest::newRow("empty separate value")
            << QStringList{"--backend", ""} << "il manque la valeur de l'option --backend";
        QTest::newRow("value given to a switch")
            << QStringList{"--quiet=oui"} << "l'option --quiet ne prend pas de valeur";
        QTest::newRow("unknown backend") << QStringList{"--backend", "wayland"}
                                         << "--backend attend xtest ou uinput, pas « wayland »";
        QTest::newRow("stray argument")
            << QStringList{"clip.avi"} << "argument inattendu « clip.avi »";
        // Asking for help does not stop the parsing: a mistake later on the line still wins over
        // it.
        QTest::newRow("error before help")
            << QStringList{"--help", "--bogus"} << "option inconnue « --bogus »";
    }

    void refuse()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, attendu);
        const Orv::LigneDeCommande l = lit(arguments);
        QVERIFY(!l.lancer);
        // Code 2 marks a command line error, while help and version end with 0.
        QCOMPARE(l.code, 2);
        QVERIFY(l.sortie.isEmpty());
        // Compared in full, with the closing newline: the message is a single line ready to be
        // printed as it is.
        QCOMPARE(l.erreur, QStringLiteral("orvane : %1 ; « orvane --help » donne la liste des "
                                          "options.\n")
                               .arg(attendu));
    }

    void aideEtVersion_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("aide");
        QTest::newRow("--help") << QStringList{"--help"} << true;
        QTest::newRow("-h") << QStringList{"-h"} << true;
        // Help wins even when --version comes before it, so the order of the two does not matter.
        QTest::newRow("help wins over the rest")
            << QStringList{"--camera", "0", "--version", "-h"} << true;
        QTest::newRow("--version") << QStringList{"--version"} << false;
        QTest::newRow("-v") << QStringList{"-v", "--quiet"} << false;
    }

    void aideEtVersion()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, aide);
        const Orv::LigneDeCommande l = lit(arguments);
        QVERIFY(!l.lancer);
        QCOMPARE(l.code, 0);
        QVERIFY(l.erreur.isEmpty());
        // texteAide() already ends with a newline and texteVersion() does not, hence the one added
        // here.
        QCOMPARE(l.sortie, aide ? Orv::texteAide() : Orv::texteVersion() + "\n");
    }

    // Every option and what the help has to tell a user who cannot read the code.
    void aideDitTout_data()
    {
        QTest::addColumn<QString>("texte");
        // The spaces around an option are part of the text looked for. The trailing one makes sure
        // the name of the value ends there, so "--camera SOURCES" would not match.
        for (const char* t :
             {"Utilisation : orvane [options]", "  --camera SOURCE ", "(0)", "(/dev/video2)",
              "fichier vidéo", "  --record FICHIER.avi ", "  --backend xtest|uinput ",
              "  --data-dir DOSSIER ", "  --quiet ", "  -h, --help ", "  -v, --version ",
              "qui contient calibrage/", "~/.local/share/Orvane/calibrage/", "DOSSIER/calibrage/",
              "session Wayland", "/dev/uinput", "règle udev"})
            QTest::newRow(t) << QString::fromUtf8(t);
    }

    void aideDitTout()
    {
        QFETCH(QString, texte);
        QVERIFY2(Orv::texteAide().contains(texte), qPrintable(texte));
    }

    void aideTientDansUnTerminal()
    {
        const QStringList lignes = Orv::texteAide().split('\n');
        // size() counts UTF-16 units and not UTF-8 bytes, so an accented letter counts as one, as
        // it does on the screen.
        for (const QString& l : lignes)
            QVERIFY2(l.size() <= 80, qPrintable(l));
        // Exactly one newline at the end: the shell prompt starts on its own line with no blank
        // line before it.
        QVERIFY(Orv::texteAide().endsWith("\n"));
        QVERIFY(!Orv::texteAide().endsWith("\n\n"));
    }

    void version()
    {
        // The expected number comes from the environment, so a new version needs no change here.
        QCOMPARE(Orv::texteVersion(), "orvane " + qEnvironmentVariable("ORVANE_VERSION"));
    }

    // Where lit() and refuse() check the parser alone, these rows check that the real program
    // prints the result on the right stream and returns the code.
    void programmeSansEcran_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<QByteArray>("err");
        // The expected help comes from the function linked into this test, so the row checks that
        // the program prints that text unchanged, as UTF-8, and nothing on the error stream.
        QTest::newRow("--help") << QStringList{"--help"} << 0 << Orv::texteAide().toUtf8()
                                << QByteArray();
        QTest::newRow("-v") << QStringList{"-v"} << 0
                            << ("orvane " + qEnvironmentVariable("ORVANE_VERSION") + "\n").toUtf8()
                            << QByteArray();
        QTest::newRow("unknown option")
            << QStringList{"--webcam", "1"} << 2 << QByteArray()
            << QByteArray("orvane : option inconnue « --webcam » ; « orvane --help » donne la "
                          "liste des options.\n");
        QTest::newRow("missing value")
            << QStringList{"--camera"} << 2 << QByteArray()
            << QByteArray("orvane : il manque la valeur de l'option --camera ; « orvane --help » "
                          "donne la liste des options.\n");
    }

    void programmeSansEcran()
    {
        QFETCH(QStringList, arguments);
        const Sortie s = lance(arguments);
        // Must come before the other checks: after a failed start or a kill, the code is still -1
        // and the outputs are empty.
        QVERIFY2(s.fini, "the program did not end by itself");
        QTEST(s.code, "code");
        QTEST(s.out, "out");
        QTEST(s.err, "err");
    }

    // A path is given to the system as the bytes the user typed, or refused with a line that
    // names the option: never turned into another folder. The arguments are made by the shell,
    // since a QStringList cannot carry bytes that are not UTF-8.
    void pathBytesAreKeptOrRefused_data()
    {
        QTest::addColumn<QString>("ligne"); // after the program's name, for /bin/sh
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("err");
        // The common end of the refusals. The rows put the option's name in front of it.
        const QByteArray suite = " contient des octets qui ne forment pas un texte UTF-8 ; "
                                 "renommez ce fichier ou ce dossier, ou donnez-en un autre.\n";
        // C++ turns the double backslash into one, and the shell's printf then makes octal 351,
        // byte 0xE9. That is é in Latin-1, but in UTF-8 it opens a longer sequence that the "n"
        // after it cannot continue.
        QTest::newRow("--data-dir, Latin-1 byte")
            << "--data-dir \"$D/lat$(printf '\\351')n\"" << 2
            << "orvane : la valeur de l'option --data-dir" + suite;
        QTest::newRow("--data-dir=, Latin-1 byte")
            << "--data-dir=\"$D/lat$(printf '\\351')n\"" << 2
            << "orvane : la valeur de l'option --data-dir" + suite;
        // Octal 200 is byte 0x80, which UTF-8 allows only after a lead byte.
        QTest::newRow("--record, a lone continuation byte")
            << "--record \"$D/$(printf '\\200').avi\"" << 2
            << "orvane : la valeur de l'option --record" + suite;
        // Octal 303 is byte 0xC3, the first half of a two-byte character, here with nothing after
        // it. The --quiet in front shows that the refusal does not depend on the option coming
        // first.
        QTest::newRow("--camera, a cut sequence")
            << "--quiet --camera \"$D/$(printf '\\303')\"" << 2
            << "orvane : la valeur de l'option --camera" + suite;
        // Valid UTF-8 goes on: here to the no-display line, past the command line.
        QTest::newRow("--data-dir, UTF-8")
            << "--data-dir \"$D/latén\"" << 0
            << QByteArray(
                   "orvane : impossible de détecter la zone de notification, aucun affichage");
    }

    void pathBytesAreKeptOrRefused()
    {
        QFETCH(QString, ligne);
        QFETCH(int, code);
        QFETCH(QByteArray, err);
        // The paths are built inside this empty folder, so anything the program creates under a
        // changed name shows up in the listing at the end.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XAUTHORITY"})
            env.remove(QString::fromLatin1(v));
        // The program's path and the folder travel as environment variables, so the shell expands
        // them inside quotes and a space in either does no harm.
        env.insert("ORV", qEnvironmentVariable("ORVANE_BINARY"));
        env.insert("D", dir.path());
        p.setProcessEnvironment(env);
        // exec replaces the shell with the program, so the exit status and code read below are the
        // program's own.
        p.start("/bin/sh", {"-c", "exec \"$ORV\" " + ligne});
        QVERIFY(p.waitForStarted(10000));
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), code);
        const QByteArray e = p.readAllStandardError();
        // A refusal is compared whole. For the accepted path the expected text is just the
        // beginning, since the line goes on with the reason no display was found.
        if (code == 2)
            QCOMPARE(e, err);
        else
            QVERIFY2(e.startsWith(err), e.constData());
        // Nothing was made under another name.
        QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                 QStringList());
    }

    // The check above only means something if this environment really has no display: the
    // program started for good says so, in the one line of the no-tray case, and ends as it
    // does, with 0.
    // Qt's own -platform wins over the environment, so the check follows it too. Offscreen
    // needs no display: the program starts, then finds that no one sees its tray.
    void sansOptionIlFautUnEcran_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("raison");
        // True when Qt itself gets started before the program gives up, which decides how strictly
        // the outputs are compared.
        QTest::addColumn<bool>("demarre");
        QTest::newRow("no option")
            << QStringList{"--quiet"}
            << QByteArray("aucun affichage n'est disponible (DISPLAY est vide)") << false;
        // The variable named in the message follows the platform asked for: WAYLAND_DISPLAY here,
        // DISPLAY in the row above.
        QTest::newRow("-platform wayland")
            << QStringList{"-platform", "wayland", "--quiet"}
            << QByteArray("aucun affichage n'est disponible (WAYLAND_DISPLAY est vide)") << false;
        QTest::newRow("-platform offscreen")
            << QStringList{"-platform", "offscreen"}
            << QByteArray("la plateforme offscreen n'affiche rien") << true;
    }

    void sansOptionIlFautUnEcran()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, raison);
        QFETCH(bool, demarre);
        // lance() removes QT_QPA_PLATFORM, so the platform can come only from the row's own
        // arguments.
        const Sortie s = lance(arguments);
        QVERIFY2(s.fini, "the program did not end by itself");
        QCOMPARE(s.code, 0);
        const QByteArray ligne =
            "orvane : impossible de détecter la zone de notification, " + raison + "\n";
        // With Qt started, the line may follow other messages but must still begin on a line of
        // its own, hence the newline in front. Without it, the line has to be the entire error
        // output.
        if (demarre) {
            // Qt may say things of its own before.
            QVERIFY2(s.err.endsWith("\n" + ligne) || s.err == ligne, s.err.constData());
        } else {
            QCOMPARE(s.out, QByteArray());
            QCOMPARE(s.err, ligne);
        }
    }

    // What the display check is given: the command line's platform and display over the
    // environment's, the environment's where the command line names none.
    void environnementQt()
    {
        // Built empty instead of copied from the system, so the result does not depend on where
        // the test runs.
        QProcessEnvironment env;
        env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":0"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // No platform or display is named, so both values must come through unchanged.
        const QProcessEnvironment tel = lit({"--quiet"}).environnementQt(env);
        QCOMPARE(tel.value("DISPLAY"), QStringLiteral(":0"));
        QCOMPARE(tel.value("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // Both are named, so :3 replaces :0 and wayland replaces xcb.
        const QProcessEnvironment change =
            lit({"-platform", "wayland", "-display", ":3"}).environnementQt(env);
        QCOMPARE(change.value("DISPLAY"), QStringLiteral(":3"));
        QCOMPARE(change.value("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    }
};

// The moc output follows the class because Q_OBJECT is used in a .cpp file: the generated code
// refers to the complete class.
ORVANE_TEST_MAIN(TestOptions)
#include "test_options.moc"
