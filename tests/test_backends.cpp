// SPDX-License-Identifier: GPL-3.0-or-later
// orvane-test: threads
// The choice of the event backend: which one each session gets and which are tried, through
// backends of the test that say whether they can post; the tray refusing to start a run that
// cannot move the pointer; and the real program on a real X server saying it chose XTest.

#include "support/Bulles.h"
#include "support/RecordingBackend.h"
#include "support/SyntheticCamera.h"
#include "support/TestMain.h"
#include "support/TrayObserve.h"
#include "support/TraySuivi.h"

#include "AAC/EE/Backends.h"
#include "AAC/EE/Events.h"
#include "AAC/Reglages.h"
#include "Orv/Tray.h"

#include <QAction>
#include <QProcess>
#include <QTemporaryDir>

#include <map>
#include <memory>

using AAC::EE::Bouton;
using AAC::EE::EventBackend;
using AAC::EE::Position;
using AAC::EE::TypeEvenement;

namespace {

const int attente = 20000;

// How a backend of the test behaves: missing from the build, made but unable to post, or able.
enum class Etat { Absent, Indisponible, Disponible };

// A backend that says what it was told and counts what it posts and when it goes.
class Faux : public EventBackend {
public:
    Faux(const QString& n, bool dispo, std::map<QString, int>* detruits)
        : n(n), dispo(dispo), detruits(detruits)
    {
    }
    ~Faux() override { ++(*detruits)[n]; }
    QString nom() const override { return n; }
    bool isAvailable() override { return dispo; }
    void postMouseEvent(TypeEvenement, const Position&, Bouton) override { ++postes; }
    void postLegacyButton(const Position&, bool) override { ++postes; }
    int postes = 0;

private:
    QString n;
    bool dispo;
    std::map<QString, int>* detruits;
};

// The seam of the choice: makes Faux backends as told and notes the order it was asked in.
struct Banc {
    std::map<QString, Etat> etats;
    QStringList demandes;
    std::map<QString, int> detruits;

    AAC::EE::Fabrique fabrique()
    {
        return [this](const QString& nom) -> std::unique_ptr<EventBackend> {
            demandes << nom;
            const Etat e = etats.count(nom) ? etats.at(nom) : Etat::Absent;
            if (e == Etat::Absent)
                return nullptr;
            return std::make_unique<Faux>(nom, e == Etat::Disponible, &detruits);
        };
    }
};

const QString conseil = QString::fromUtf8(
    "\nInstallez la règle udev fournie avec Orvane (le guide explique comment), puis rouvrez la "
    "session.");
const QString sansX =
    QString::fromUtf8("le serveur X ne répond pas ou n'offre pas l'extension XTest");
const QString sansUinput = QStringLiteral("/dev/uinput n'est pas accessible");
const QString messageWayland =
    QString::fromUtf8("Orvane ne peut pas déplacer le pointeur dans cette session Wayland : ") +
    sansUinput + QStringLiteral(" et ") + sansX + QStringLiteral(".") + conseil;

// Restores an environment variable when the scope ends.
class Variable {
public:
    Variable(const char* nom, const QByteArray& valeur) : nom(nom), avant(qgetenv(nom))
    {
        if (valeur.isNull())
            qunsetenv(nom);
        else
            qputenv(nom, valeur);
    }
    ~Variable()
    {
        if (avant.isNull())
            qunsetenv(nom);
        else
            qputenv(nom, avant);
    }

private:
    const char* nom;
    QByteArray avant;
};

// The choice made for this process, dropped at the end of the scope.
struct ChoixScope {
    ~ChoixScope() { AAC::EE::libereChoix(); }
};

} // namespace

Q_DECLARE_METATYPE(Etat)

class TestBackends : public QObject {
    Q_OBJECT

private slots:
    void choice_data()
    {
        QTest::addColumn<QString>("plateforme");
        QTest::addColumn<bool>("waylandDisplay");
        QTest::addColumn<Etat>("xtest");
        QTest::addColumn<Etat>("uinput");
        QTest::addColumn<QString>("impose");
        QTest::addColumn<QString>("choisi"); // empty: none can post
        QTest::addColumn<QStringList>("essayes");
        QTest::addColumn<QString>("message");

        const Etat A = Etat::Absent, I = Etat::Indisponible, D = Etat::Disponible;
        const QString no;
        const QString x = QStringLiteral("xtest"), u = QStringLiteral("uinput");
        const QString pas = QString::fromUtf8("Orvane ne peut pas déplacer le pointeur");

        // An X11 session never makes the uinput device when XTest can post.
        QTest::newRow("x11") << "xcb" << false << D << D << no << x << QStringList{x} << no;
        QTest::newRow("x11, no XTest")
            << "xcb" << false << I << D << no << u << QStringList{x, u} << no;
        QTest::newRow("x11, neither") << "xcb" << false << I << I << no << no << QStringList{x, u}
                                      << pas + " : " + sansX + " et " + sansUinput + "." + conseil;
        QTest::newRow("x11, no uinput in the build")
            << "xcb" << false << I << A << no << no << QStringList{x, u}
            << pas + " : " + sansX + " et cette version d'Orvane est construite sans uinput.";
        QTest::newRow("other platform, no Wayland")
            << "offscreen" << false << D << D << no << x << QStringList{x} << no;
        QTest::newRow("wayland") << "wayland" << true << D << D << no << u << QStringList{u} << no;
        QTest::newRow("wayland platform alone")
            << "wayland" << false << D << D << no << u << QStringList{u} << no;
        // An X client under Xwayland: XTest would reach only the other X clients.
        QTest::newRow("xwayland") << "xcb" << true << D << D << no << u << QStringList{u} << no;
        QTest::newRow("wayland, no uinput access")
            << "wayland" << true << D << I << no << x << QStringList{u, x} << no;
        QTest::newRow("wayland, neither")
            << "wayland" << true << I << I << no << no << QStringList{u, x} << messageWayland;
        QTest::newRow("wayland, no X build")
            << "wayland" << true << A << I << no << no << QStringList{u, x}
            << pas + " dans cette session Wayland : " + sansUinput +
                   " et cette version d'Orvane est construite sans xtest." + conseil;
        QTest::newRow("forced xtest in wayland")
            << "wayland" << true << D << D << x << x << QStringList{x} << no;
        QTest::newRow("forced uinput in x11")
            << "xcb" << false << D << D << u << u << QStringList{u} << no;
        // Forced means no fallback, even to one that could post.
        QTest::newRow("forced uinput, no access")
            << "xcb" << false << D << I << u << no << QStringList{u}
            << pas + " avec --backend uinput : " + sansUinput + "." + conseil;
        QTest::newRow("forced xtest, no X")
            << "wayland" << true << I << D << x << no << QStringList{x}
            << pas + " dans cette session Wayland avec --backend xtest : " + sansX + ".";
    }

    void choice()
    {
        QFETCH(QString, plateforme);
        QFETCH(bool, waylandDisplay);
        QFETCH(Etat, xtest);
        QFETCH(Etat, uinput);
        QFETCH(QString, impose);
        QFETCH(QString, choisi);
        QFETCH(QStringList, essayes);
        QFETCH(QString, message);

        Banc banc;
        banc.etats = {{QStringLiteral("xtest"), xtest}, {QStringLiteral("uinput"), uinput}};
        {
            const AAC::EE::Choix c =
                AAC::EE::choisit({plateforme, waylandDisplay, impose}, banc.fabrique());
            QCOMPARE(c.backend ? c.backend->nom() : QString(), choisi);
            QCOMPARE(c.essayes, essayes);
            QCOMPARE(banc.demandes, essayes);
            QCOMPARE(c.message, message);
            // What was made is kept, the chosen one among it, until the choice goes.
            int faits = 0;
            for (const QString& n : essayes)
                faits += banc.etats.at(n) != Etat::Absent;
            QCOMPARE(int(c.faits.size()), faits);
            QCOMPARE(int(banc.detruits.size()), 0);
        }
        for (const QString& n : essayes)
            QCOMPARE(banc.detruits[n], banc.etats.at(n) != Etat::Absent ? 1 : 0);
    }

    // The process's choice reads the Qt platform (xcb here) and WAYLAND_DISPLAY, posts through
    // what it chose until it is dropped, then the build's default is back.
    void processChoice_data()
    {
        QTest::addColumn<QByteArray>("waylandDisplay");
        QTest::addColumn<QString>("impose");
        QTest::addColumn<QString>("ligne");
        QTest::addColumn<bool>("peut");

        QTest::newRow("x11") << QByteArray() << QString() << "Evenements souris : xtest" << true;
        QTest::newRow("xwayland") << QByteArray("wayland-9") << QString()
                                  << "Evenements souris : uinput" << true;
        QTest::newRow("empty WAYLAND_DISPLAY")
            << QByteArray("") << QString() << "Evenements souris : xtest" << true;
        QTest::newRow("forced, cannot post")
            << QByteArray() << QStringLiteral("uinput")
            << "Evenements souris : aucun (essayes : uinput)" << false;
    }

    void processChoice()
    {
        QFETCH(QByteArray, waylandDisplay);
        QFETCH(QString, impose);
        QFETCH(QString, ligne);
        QFETCH(bool, peut);

        EventBackend* avant = AAC::EE::backendParDefaut();
        Banc banc;
        banc.etats = {
            {QStringLiteral("xtest"), Etat::Disponible},
            {QStringLiteral("uinput"), impose.isEmpty() ? Etat::Disponible : Etat::Indisponible}};
        Variable w("WAYLAND_DISPLAY", waylandDisplay);
        OrvTest::CoutRecorder console;
        {
            ChoixScope scope;
            QCOMPARE(AAC::EE::installeChoix(impose, banc.fabrique()), peut);
            QCOMPARE(console.lines(), QStringList{ligne});
            EventBackend* b = AAC::EE::Events::getBackend();
            QCOMPARE(b, AAC::EE::backendParDefaut());
            QCOMPARE(b->isAvailable(), peut);
            QCOMPARE(AAC::EE::empechement(b).isEmpty(), peut);
            AAC::EE::Events::doubleClick(cv::Point(40, 30));
            if (peut) {
                QCOMPARE(b->nom(), ligne.section(QLatin1Char(' '), -1));
                QVERIFY(static_cast<Faux*>(b)->postes > 0);
            }
        }
        // Dropping the choice destroys what it made: the uinput device goes with it.
        for (const QString& n : banc.demandes)
            QCOMPARE(banc.detruits[n], 1);
        QCOMPARE(AAC::EE::backendParDefaut(), avant);
    }

    // A choice left with nothing that can post: the tray says why at start-up, and "&Start"
    // says it again instead of starting a run; once a backend can post, "&Start" runs.
    void trayRefusesWithoutBackend()
    {
        OrvTest::CalibrationDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(dir.writeColours(OrvTest::couleursDiodes()));
        QVERIFY(dir.writeMovement(OrvTest::mouvementDiodes()));
        OrvTest::Cameras cameras;
        OrvTest::CameraScope cameraScope(cameras.fabrique());

        Variable w("WAYLAND_DISPLAY", "wayland-9");
        Banc banc;
        banc.etats = {{QStringLiteral("xtest"), Etat::Indisponible},
                      {QStringLiteral("uinput"), Etat::Indisponible}};
        ChoixScope scope;
        OrvTest::CoutRecorder console;
        QVERIFY(!AAC::EE::installeChoix(QString(), banc.fabrique()));

        OrvTest::TrayObserve tray;
        tray.start();
        QAction* startStop = tray.findChild<QAction*>(QStringLiteral("startStopAction"));
        QAction* calibrate = tray.findChild<QAction*>(QStringLiteral("calibrateAction"));
        QVERIFY(startStop && calibrate);
        QCOMPARE(tray.messages.size(), 2);
        QCOMPARE(tray.messages.at(0).texte, OrvTest::Bulles::pret());
        const OrvTest::Message& alerte = tray.messages.at(1);
        QCOMPARE(alerte.titre, QStringLiteral("Orvane"));
        QCOMPARE(alerte.texte, messageWayland);
        QCOMPARE(alerte.icone, QSystemTrayIcon::Warning);
        QCOMPARE(alerte.duree, AAC::Reglages::DUREE_BULLE_MS);
        QCOMPARE(startStop->text(), QStringLiteral("&Start"));
        QVERIFY(startStop->isEnabled());

        startStop->trigger();
        QCOMPARE(tray.messages.size(), 3);
        QCOMPARE(tray.messages.at(2).texte, messageWayland);
        QCOMPARE(tray.messages.at(2).icone, QSystemTrayIcon::Warning);
        QCOMPARE(startStop->text(), QStringLiteral("&Start"));
        QVERIFY(calibrate->isEnabled());
        QTest::qWait(300);
        QCOMPARE(cameras.appels.load(), 0);

        // The same tray with a backend that can post: the run starts.
        banc.etats[QStringLiteral("uinput")] = Etat::Disponible;
        QVERIFY(AAC::EE::installeChoix(QString(), banc.fabrique()));
        startStop->trigger();
        QCOMPARE(tray.messages.size(), 3);
        QCOMPARE(startStop->text(), QStringLiteral("&Stop"));
        QTRY_VERIFY_WITH_TIMEOUT(cameras.appels.load() > 0, attente);
        startStop->trigger();
        QCOMPARE(startStop->text(), QStringLiteral("&Start"));
    }

    // The real program on this X server: the choice of the session and of --backend, as its
    // start-up line says.
    void programSaysWhichBackend_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("ligne");

        QTest::newRow("automatic") << QStringList() << "Evenements souris : xtest";
        QTest::newRow("forced xtest")
            << QStringList{"--backend", "xtest"} << "Evenements souris : xtest";
        // /dev/uinput does not exist outside the test VM.
        QTest::newRow("forced uinput")
            << QStringList{"--backend", "uinput"} << "Evenements souris : aucun (essayes : uinput)";
    }

    void programSaysWhichBackend()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, ligne);
        if (arguments.contains(QStringLiteral("uinput")))
            QVERIFY2(!QFile::exists(QStringLiteral("/dev/uinput")),
                     "this row needs a machine without /dev/uinput");

        const QString binary = qEnvironmentVariable("ORVANE_BINARY");
        QVERIFY2(QFile::exists(binary), qPrintable(binary));
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QProcess program;
        program.setWorkingDirectory(dir.path());
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(binary, arguments);
        QVERIFY(program.waitForStarted(attente));
        QString sortie;
        const bool vu = QTest::qWaitFor(
            [&] {
                sortie += QString::fromLocal8Bit(program.readAll());
                return sortie.contains(QLatin1String("Evenements souris : "));
            },
            attente);
        program.kill();
        program.waitForFinished(attente);
        QVERIFY2(vu, qPrintable(sortie));
        QStringList lignes;
        for (const QString& l : sortie.split(QLatin1Char('\n')))
            if (l.startsWith(QLatin1String("Evenements souris : ")))
                lignes << l;
        QCOMPARE(lignes, QStringList{ligne});
    }
};

ORVANE_X_TEST_MAIN(TestBackends, true)
#include "test_backends.moc"
