// SPDX-License-Identifier: GPL-3.0-or-later
// The real program's interface org.orvane.Orvane on a private session bus (with a
// StatusNotifier watcher, so that its icon is an item there too): every method, the State
// property and its PropertiesChanged, the refusals with the tray's own texts; orvane --start,
// --stop and --toggle with and without an instance; the item's Activate and SecondaryActivate;
// and the bus name as the one-instance token.

#include "support/BusTestMain.h"
#include "support/Clips.h"
#include "support/SniProgram.h"
#include "support/TraySuivi.h"
#include "support/XWindows.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <QTemporaryDir>
#include <QVariantMap>

#include <csignal>

namespace {

const int attente = 20000;
const QString service = QStringLiteral("org.orvane.Orvane");
const QString objet = QStringLiteral("/org/orvane/Orvane");
const QString interfaceOrvane = QStringLiteral("org.orvane.Orvane");
const QString refus = QStringLiteral("org.orvane.Orvane.Error.Refused");

// The tray's balloon for a program with neither calibration.
const char* const pasCalibre =
    "Pour pouvoir utiliser Orvane, vous devez d'abord calibrer le gant : "
    "cliquez sur ce message ou choisissez « Calibrage » dans le menu de "
    "l'icône.";
const char* const enCalibrage = "Le calibrage est en cours : le suivi pourra être lancé une fois "
                                "la fenêtre de calibrage fermée.";
const char* const enSuivi = "Le suivi est en cours : arrêtez-le avant de calibrer.";

QDBusMessage appelle(const QString& methode)
{
    return OrvTest::bus()->call(
        QDBusMessage::createMethodCall(service, objet, interfaceOrvane, methode));
}

QString etat()
{
    return OrvTest::bus()
        ->property(service, objet, interfaceOrvane, QStringLiteral("State"))
        .toString();
}

// One run of `orvane` with a command-line request, to its end.
struct Commande {
    int code = -1;
    QString sortie;
    QStringList erreurs; // the lines of the standard error
};

Commande commande(const QStringList& arguments, bool sansBus = false)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (sansBus)
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    // No display is needed to send a request.
    env.remove(QStringLiteral("DISPLAY"));
    p.setProcessEnvironment(env);
    p.start(qEnvironmentVariable("ORVANE_BINARY"), arguments);
    Commande c;
    if (!p.waitForFinished(attente) || p.exitStatus() != QProcess::NormalExit)
        return c;
    c.code = p.exitCode();
    c.sortie = QString::fromLocal8Bit(p.readAllStandardOutput());
    c.erreurs = QString::fromLocal8Bit(p.readAllStandardError()).split('\n', Qt::SkipEmptyParts);
    return c;
}

// Whether a window of that title (a regular expression) is on screen.
bool fenetre(const QString& titre)
{
    return !OrvTest::runTool("xdotool", {"search", "--onlyvisible", "--name", titre})
                .trimmed()
                .isEmpty();
}

} // namespace

class TestBus : public QObject {
    Q_OBJECT

private:
    QTemporaryDir clips;
    QString clip;
    QStringList changements;

    void verifieRefus(const QDBusMessage& reponse, const char* texte)
    {
        QCOMPARE(reponse.type(), QDBusMessage::ErrorMessage);
        QCOMPARE(reponse.errorName(), refus);
        QCOMPARE(reponse.errorMessage(), QString::fromUtf8(texte));
    }
    void verifieReponse(const QDBusMessage& reponse)
    {
        QVERIFY2(reponse.type() == QDBusMessage::ReplyMessage, qPrintable(reponse.errorMessage()));
    }
    void attendEtat(const QString& attendu)
    {
        QString vu;
        (void)QTest::qWaitFor([&] { return (vu = etat()) == attendu; }, attente);
        QCOMPARE(vu, attendu);
    }
    // The program, its item on the bus and its interface there.
    void lance(OrvTest::SniProgram& programme, bool calibre)
    {
        QStringList arguments;
        if (calibre)
            arguments << QStringLiteral("--camera") << clip;
        QVERIFY2(programme.start(calibre, calibre, arguments), qPrintable(programme.error()));
        QVERIFY2(QTest::qWaitFor([] { return !etat().isEmpty(); }, attente), "no State on the bus");
        changements.clear();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(clips.isValid());
        // LEDs that the calibration of SniProgram tracks, long enough that no run ends on the
        // clip's end during a test.
        clip = clips.filePath(QStringLiteral("diodes.avi"));
        QVERIFY(OrvTest::ecritClip(clip, 1500, 25.0, [](int i) {
            cv::Mat f;
            OrvTest::diodes(i, f);
            return f;
        }));
        QVERIFY(OrvTest::bus()->connection().connect(
            QString(), objet, QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("PropertiesChanged"), this,
            SLOT(proprietes(QString, QVariantMap, QStringList))));
    }

    void proprietes(const QString& interface, const QVariantMap& valeurs, const QStringList&)
    {
        if (interface == interfaceOrvane && valeurs.contains(QStringLiteral("State")))
            changements << valeurs.value(QStringLiteral("State")).toString();
    }

    // Uncalibrated: starting is refused with the balloon's text, stopping is no fault, and
    // the calibration window opens.
    void sansCalibrage()
    {
        OrvTest::SniProgram programme;
        ETAPE(lance(programme, false));
        QCOMPARE(etat(), QStringLiteral("uncalibrated"));

        ETAPE(verifieRefus(appelle(QStringLiteral("Start")), pasCalibre));
        ETAPE(verifieRefus(appelle(QStringLiteral("Toggle")), pasCalibre));
        ETAPE(verifieReponse(appelle(QStringLiteral("Stop"))));
        QCOMPARE(etat(), QStringLiteral("uncalibrated"));

        const Commande start = commande({QStringLiteral("--start")});
        QCOMPARE(start.code, 1);
        QCOMPARE(start.erreurs,
                 QStringList{QStringLiteral("orvane : ") + QString::fromUtf8(pasCalibre)});
        const Commande stop = commande({QStringLiteral("--stop")});
        QCOMPARE(stop.code, 0);
        QCOMPARE(stop.erreurs, QStringList());

        ETAPE(verifieReponse(appelle(QStringLiteral("Calibrate"))));
        ETAPE(attendEtat(QStringLiteral("calibrating")));
        QVERIFY2(QTest::qWaitFor([] { return fenetre(QStringLiteral("[Cc]alibr")); }, attente),
                 "no calibration window");
        ETAPE(verifieRefus(appelle(QStringLiteral("Start")), enCalibrage));
        ETAPE(verifieReponse(appelle(QStringLiteral("Calibrate"))));
        QVERIFY(QTest::qWaitFor([&] { return !changements.isEmpty(); }, attente));
        QCOMPARE(changements, QStringList{QStringLiteral("calibrating")});
    }

    // Calibrated, on a clip: each method moves the state as the menu would, and every change
    // is told once.
    void suiviParLeBus()
    {
        OrvTest::SniProgram programme;
        ETAPE(lance(programme, true));
        QCOMPARE(etat(), QStringLiteral("ready"));

        ETAPE(verifieReponse(appelle(QStringLiteral("Start"))));
        ETAPE(attendEtat(QStringLiteral("tracking")));
        QVERIFY2(QTest::qWaitFor(
                     [&] { return programme.output().contains("Resolution Webcam : 160 120"); },
                     attente),
                 qPrintable(programme.output()));
        ETAPE(verifieReponse(appelle(QStringLiteral("Start"))));
        ETAPE(verifieRefus(appelle(QStringLiteral("Calibrate")), enSuivi));
        QCOMPARE(etat(), QStringLiteral("tracking"));
        ETAPE(verifieReponse(appelle(QStringLiteral("Toggle"))));
        ETAPE(attendEtat(QStringLiteral("ready")));
        ETAPE(verifieReponse(appelle(QStringLiteral("Stop"))));
        ETAPE(verifieReponse(appelle(QStringLiteral("Toggle"))));
        ETAPE(attendEtat(QStringLiteral("tracking")));
        ETAPE(verifieReponse(appelle(QStringLiteral("Stop"))));
        ETAPE(attendEtat(QStringLiteral("ready")));
        QVERIFY(QTest::qWaitFor([&] { return changements.size() >= 4; }, attente));
        QCOMPARE(changements, (QStringList{"tracking", "ready", "tracking", "ready"}));

        // The property is read-only.
        QDBusMessage set = QDBusMessage::createMethodCall(
            service, objet, QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("Set"));
        set << interfaceOrvane << QStringLiteral("State")
            << QVariant::fromValue(QDBusVariant(QStringLiteral("tracking")));
        QCOMPARE(OrvTest::bus()->call(set).type(), QDBusMessage::ErrorMessage);
        QCOMPARE(etat(), QStringLiteral("ready"));
    }

    // The command line: each request done, exit 0, nothing on the standard error.
    void ligneDeCommande()
    {
        OrvTest::SniProgram programme;
        ETAPE(lance(programme, true));
        const struct {
            const char* option;
            const char* apres;
        } pas[] = {{"--toggle", "tracking"}, {"--toggle", "ready"}, {"--start", "tracking"},
                   {"--start", "tracking"},  {"--stop", "ready"},   {"--stop", "ready"}};
        for (const auto& p : pas) {
            const Commande c = commande({QString::fromLatin1(p.option)});
            QVERIFY2(c.code == 0, qPrintable(QStringLiteral("%1: %2 %3")
                                                 .arg(QLatin1String(p.option))
                                                 .arg(c.code)
                                                 .arg(c.erreurs.join('\n'))));
            QCOMPARE(c.erreurs, QStringList());
            QCOMPARE(c.sortie, QString());
            ETAPE(attendEtat(QString::fromLatin1(p.apres)));
        }
    }

    // With no instance: one French line on the standard error, exit 1, whether the bus is
    // there or not.
    void sansInstance_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<bool>("sansBus");
        for (const char* o : {"--toggle", "--start", "--stop"}) {
            QTest::newRow(o) << QString::fromLatin1(o) << false;
            QTest::newRow(qPrintable(QStringLiteral("%1, no bus").arg(QLatin1String(o))))
                << QString::fromLatin1(o) << true;
        }
    }

    void sansInstance()
    {
        QFETCH(QString, option);
        QFETCH(bool, sansBus);
        QVERIFY(!OrvTest::bus()->connection().interface()->isServiceRegistered(service));
        const Commande c = commande({option}, sansBus);
        QCOMPARE(c.code, 1);
        QCOMPARE(c.sortie, QString());
        QVERIFY2(c.erreurs.size() == 1, qPrintable(c.erreurs.join('\n')));
        QVERIFY2(c.erreurs.first().contains(QString::fromUtf8("Orvane n'est pas lancé")),
                 qPrintable(c.erreurs.first()));
    }

    // The item's left click starts and stops tracking once calibrated, and opens the
    // calibration otherwise; the tooltip (all of it in its title, as Qt sends it) says which. The
    // middle click and ShowPreview open the live view.
    void clics()
    {
        {
            OrvTest::SniProgram programme;
            ETAPE(lance(programme, true));
            QVERIFY2(programme.item().toolTipTitle().contains(
                         QString::fromUtf8("Clic : lancer le suivi")),
                     qPrintable(programme.item().toolTipTitle()));
            QVERIFY(programme.item().activate());
            ETAPE(attendEtat(QStringLiteral("tracking")));
            QVERIFY(QTest::qWaitFor(
                [&] {
                    return programme.item().toolTipTitle().contains(
                        QString::fromUtf8("Clic : arrêter le suivi"));
                },
                attente));
            QVERIFY(programme.item().activate());
            ETAPE(attendEtat(QStringLiteral("ready")));

            QVERIFY(!fenetre(QStringLiteral("aper.*u du suivi")));
            QVERIFY(programme.item().activate(true));
            QVERIFY2(QTest::qWaitFor([] { return fenetre(QStringLiteral("aper.*u du suivi")); },
                                     attente),
                     "the middle click opened no live view");
        }
        QVERIFY(
            QTest::qWaitFor([] { return !fenetre(QStringLiteral("aper.*u du suivi")); }, attente));
        {
            OrvTest::SniProgram programme;
            ETAPE(lance(programme, true));
            ETAPE(verifieReponse(appelle(QStringLiteral("ShowPreview"))));
            QVERIFY2(QTest::qWaitFor([] { return fenetre(QStringLiteral("aper.*u du suivi")); },
                                     attente),
                     "ShowPreview opened no live view");
            QCOMPARE(etat(), QStringLiteral("ready"));
        }
        {
            OrvTest::SniProgram programme;
            ETAPE(lance(programme, false));
            QVERIFY(programme.item().toolTipTitle().contains(
                QString::fromUtf8("Clic : ouvrir le calibrage")));
            QVERIFY(programme.item().activate());
            ETAPE(attendEtat(QStringLiteral("calibrating")));
        }
    }

    // The bus name is the instance: a second start is told so only by an instance that
    // answers, and the name goes with its process however it ends.
    void leNomEstLInstance()
    {
        QProcessEnvironment horsEcran = QProcessEnvironment::systemEnvironment();
        // Off screen, the message is a line on the standard error rather than a box.
        horsEcran.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        const auto second = [&](int* code) {
            QProcess p;
            p.setProcessEnvironment(horsEcran);
            p.start(qEnvironmentVariable("ORVANE_BINARY"), {});
            if (!p.waitForFinished(attente))
                return QStringLiteral("(did not end)");
            *code = p.exitCode();
            return QString::fromLocal8Bit(p.readAllStandardError());
        };

        {
            OrvTest::SniProgram programme;
            ETAPE(lance(programme, true));
            QCOMPARE(OrvTest::bus()->pidOf(service), programme.process().processId());
            int code = -1;
            const QString dit = second(&code);
            QCOMPARE(code, 0);
            QVERIFY2(dit.contains(QString::fromUtf8("Orvane est déjà lancé")), qPrintable(dit));
            QCOMPARE(programme.process().state(), QProcess::Running);

            // However it dies, the bus frees the name: the next start gets it.
            ::kill(pid_t(programme.process().processId()), SIGKILL);
            QVERIFY(programme.waitForEnd());
            QVERIFY(QTest::qWaitFor(
                [] {
                    return !OrvTest::bus()->connection().interface()->isServiceRegistered(service);
                },
                attente));
        }
        {
            OrvTest::SniProgram suivant;
            ETAPE(lance(suivant, false));
            QCOMPARE(OrvTest::bus()->pidOf(service), suivant.process().processId());
        }

        // A process that holds the name but is no instance: not "already running".
        QDBusConnection test = OrvTest::bus()->connection();
        QVERIFY(QTest::qWaitFor([&] { return !test.interface()->isServiceRegistered(service); },
                                attente));
        QVERIFY(test.registerService(service));
        int code = -1;
        const QString dit = second(&code);
        QVERIFY(test.unregisterService(service));
        QCOMPARE(code, 1);
        QVERIFY2(!dit.contains(QString::fromUtf8("déjà lancé")), qPrintable(dit));
        QVERIFY2(dit.contains(QString::fromUtf8("ne répond pas")), qPrintable(dit));
    }
};

ORVANE_SNI_TEST_MAIN(TestBus)

#include "test_bus.moc"
