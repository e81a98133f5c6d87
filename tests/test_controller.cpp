// SPDX-License-Identifier: GPL-3.0-or-later
// orvane-test: threads
#include "support/CalibrageExemple.h"
#include "support/ManualClock.h"
#include "support/RecordingBackend.h"
#include "support/SyntheticCamera.h"
#include "support/TestMain.h"

#include "AAC/Analyzer.h"
#include "AAC/Controller.h"
#include "AAC/EE/Etat.h"
#include "AAC/Reglages.h"

#include <QSemaphore>

#include <memory>

using AAC::Controller;
using AAC::EE::Etat;
using Kep::Tools::ARRET;
using Kep::Tools::MARCHE;
namespace Exemple = OrvTest::Exemple;

namespace {
// Radius 20 (together) or 50 (rest) around c with the calibration of the fixture.
QVector<cv::Point> ensemble(cv::Point c)
{
    return {{c.x + 30, c.y}, {c.x - 30, c.y}, c};
}
QVector<cv::Point> repos(cv::Point c)
{
    return {{c.x + 75, c.y}, {c.x - 75, c.y}, c};
}
// Two LEDs `d` pixels either side of c, and one at c: radius 2d/3.
QVector<cv::Point> aDistance(cv::Point c, int d)
{
    return {{c.x + d, c.y}, {c.x - d, c.y}, c};
}

// Stops the thread whatever way the test leaves.
struct Arret {
    Controller& c;
    ~Arret()
    {
        c.setState(ARRET);
        if (!c.wait(30000))
            qFatal("the controller thread did not stop");
    }
};
} // namespace

class TestController : public QObject {
    Q_OBJECT

    std::unique_ptr<OrvTest::CoutRecorder> console;
    std::unique_ptr<OrvTest::CalibrationDir> dir;
    std::unique_ptr<AAC::Analyzer> analyzer;
    std::unique_ptr<OrvTest::RecordingBackend> rec;
    OrvTest::ManualClock clock;
    const cv::Point C{640, 400};

    void points(QVector<cv::Point> p) { analyzer->setPoints(p); }

    QStringList nouvelles(int depuis) const { return console->lines().mid(depuis); }

private slots:
    void initTestCase()
    {
        console = std::make_unique<OrvTest::CoutRecorder>();
        dir = std::make_unique<OrvTest::CalibrationDir>();
        QVERIFY(dir->isValid());
        QVERIFY(dir->writeColours("200 255 0 120 0 90\n"));
        QVERIFY(dir->writeMovement(Exemple::centres));
        analyzer = std::make_unique<AAC::Analyzer>();
        analyzer->setScreenSize(Exemple::ecran);
        QVERIFY(analyzer->update(Exemple::webcam));
        rec = std::make_unique<OrvTest::RecordingBackend>();
        rec->watch(console.get());
    }

    void cleanupTestCase()
    {
        rec.reset();
        OrvTest::etat3Neuf();
    }

    // A state as after a long idle time: no press is recent.
    void init()
    {
        OrvTest::etat3Neuf(&clock);
        clock.advance(AAC::Reglages::DELAI_CLIC_MS);
        rec->setHook(nullptr);
        rec->clear();
        QVector<cv::Point> none;
        analyzer->setPoints(none);
    }

    void selection_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("etat");
        QTest::addColumn<QStringList>("evenements");
        QTest::addColumn<QStringList>("lignes");
        QTest::addRow("no LED") << 0 << "none" << QStringList() << QStringList();
        QTest::addRow("one LED") << 1 << "Etat1" << QStringList() << QStringList();
        QTest::addRow("two LEDs") << 2 << "Etat2" << QStringList() << QStringList();
        QTest::addRow("three LEDs")
            << 3 << "Etat3" << QStringList{"move 640,400"} << QStringList{"Rayon Courant : 50"};
    }

    // The number of LEDs selects the state; only the three-LED one acts.
    void selection()
    {
        QFETCH(int, n);
        QFETCH(QString, etat);
        QFETCH(QStringList, evenements);
        QFETCH(QStringList, lignes);
        Controller ctl(analyzer.get());
        ctl.chargeRayons();
        QCOMPARE(ctl.getState(), ARRET);
        const QVector<cv::Point> p = repos(C).mid(0, n);
        points(p);
        const int avant = console->lines().size();
        ctl.handle_case();

        AAC::EE::Etat* attendu = nullptr;
        if (etat == "Etat1")
            attendu = AAC::EE::Etat1::getInstance();
        else if (etat == "Etat2")
            attendu = AAC::EE::Etat2::getInstance();
        else if (etat == "Etat3")
            attendu = AAC::EE::Etat3::getInstance();
        QCOMPARE(ctl.getEtat(), attendu);
        QCOMPARE(ctl.getListePoints(), n ? p : QVector<cv::Point>());
        QCOMPARE(rec->describedEvents(), evenements);
        QCOMPARE(nouvelles(avant), lignes);
        QVERIFY(!ctl.isRunning());
    }

    // With fewer than three LEDs a held button stays held and the three-LED state is left as
    // it was; three LEDs again release it where it was pressed.
    void boutonTenuSansTroisLeds()
    {
        Controller ctl(analyzer.get());
        ctl.chargeRayons();
        AAC::EE::Etat3* e3 = AAC::EE::Etat3::getInstance();
        points(ensemble(C));
        ctl.handle_case();
        QVERIFY(Etat::_LeftDown);
        const QVector<cv::Point> historique = e3->getHistorique();
        const cv::Point lissee = e3->getPositionLissee();
        rec->clear();
        const int avant = console->lines().size();

        for (int n : {0, 1, 2, 0}) {
            points(repos(cv::Point(100, 100)).mid(0, n));
            ctl.handle_case();
            ctl.handle_case();
        }
        QCOMPARE(ctl.getEtat(), AAC::EE::Etat2::getInstance());
        QCOMPARE(rec->count(), 0);
        QCOMPARE(nouvelles(avant), QStringList());
        QVERIFY(Etat::_LeftDown);
        QCOMPARE(e3->getHistorique(), historique);
        QCOMPARE(e3->getPositionLissee(), lissee);

        points(repos(C));
        ctl.handle_case();
        QCOMPARE(rec->journal(), QStringList({"Clique Gauche [ RELACHE ]", "move 640,400",
                                              "move 640,400", "leftUp 640,400"}));
        QVERIFY(!Etat::_LeftDown);
    }

    // A held button is let go once no LED at all has been seen for the set time: each step is
    // a tick with that many LEDs, that many ms after the previous one.
    void relacheSansDel_data()
    {
        QTest::addColumn<int>("secondes");
        QTest::addColumn<bool>("droit");
        QTest::addColumn<QVector<QPoint>>("tics"); // (LEDs, ms since the previous tick)
        QTest::addColumn<int>("relacheAu");        // the tick that releases it, -1 none
        QTest::addRow("0 s holds it until the LEDs come back")
            << 0 << false << QVector<QPoint>{{0, 0}, {0, 60000}, {0, 60000}} << -1;
        QTest::addRow("3 s, not before")
            << 3 << false << QVector<QPoint>{{0, 0}, {0, 1500}, {0, 1499}, {0, 1}, {0, 5000}} << 3;
        QTest::addRow("the right button too")
            << 2 << true << QVector<QPoint>{{0, 0}, {0, 1000}, {0, 1000}} << 2;
        QTest::addRow("an LED seen starts the count again")
            << 3 << false
            << QVector<QPoint>{{0, 0}, {0, 2500}, {1, 100}, {0, 100}, {0, 2900}, {0, 100}} << 5;
        QTest::addRow("one or two LEDs are not none")
            << 1 << false << QVector<QPoint>{{1, 0}, {2, 5000}, {1, 5000}, {2, 5000}} << -1;
    }

    void relacheSansDel()
    {
        QFETCH(int, secondes);
        QFETCH(bool, droit);
        QFETCH(QVector<QPoint>, tics);
        QFETCH(int, relacheAu);
        Controller ctl(analyzer.get());
        ctl.chargeRayons();
        ctl.setRelacheSansDel(secondes, &clock);
        points(droit ? aDistance(C, 120) : ensemble(C));
        ctl.handle_case();
        QVERIFY(droit ? Etat::_RightDown : Etat::_LeftDown);
        rec->clear();
        for (int i = 0; i < tics.size(); ++i) {
            clock.advance(tics[i].y());
            points(repos(cv::Point(100, 100)).mid(0, tics[i].x()));
            ctl.handle_case();
            const bool tenu = droit ? Etat::_RightDown : Etat::_LeftDown;
            QCOMPARE(tenu, relacheAu < 0 || i < relacheAu);
            if (i == relacheAu)
                QCOMPARE(
                    rec->journal(),
                    QStringList({droit ? "Clique Droit [ RELACHE ]" : "Clique Gauche [ RELACHE ]",
                                 "move 640,400", droit ? "rightUp 640,400" : "leftUp 640,400"}));
            else if (relacheAu < 0 || i < relacheAu)
                QCOMPARE(rec->count(), 0);
        }
        // The hand back at rest: nothing more to release.
        rec->clear();
        points(repos(C));
        ctl.handle_case();
        QVERIFY(!Etat::_LeftDown && !Etat::_RightDown);
        QVERIFY(!rec->journal().contains(QStringLiteral("leftUp 640,400")) || relacheAu < 0);
    }

    // The thread prints both thresholds once when it starts, then ticks until stopped.
    void lignesDesRayons()
    {
        const int avant = console->lines().size();
        Controller ctl(analyzer.get());
        Arret arret{ctl};
        points(repos(C));
        ctl.setState(MARCHE);
        QCOMPARE(ctl.getState(), MARCHE);
        QTRY_VERIFY_WITH_TIMEOUT(rec->count() >= 3, 20000);
        ctl.setState(ARRET);
        QVERIFY(ctl.wait(20000));

        const QStringList lignes = nouvelles(avant);
        QVERIFY(lignes.size() >= 5);
        QCOMPARE(lignes.mid(0, 2),
                 QStringList({Exemple::ligneRayonGauche(), Exemple::ligneRayonDroit()}));
        QCOMPARE(lignes.count(Exemple::ligneRayonGauche()), 1);
        QCOMPARE(lignes.count(Exemple::ligneRayonDroit()), 1);
        // One move per tick at rest, each after its tick's radius line.
        QCOMPARE(lignes.count("Rayon Courant : 50"), lignes.size() - 2);
        QCOMPARE(rec->count(), lignes.size() - 2);
        QCOMPARE(rec->describedEvents().count("move 640,400"), rec->count());
    }

    void arretPendantUnTic_data()
    {
        QTest::addColumn<int>("ecart");
        QTest::addColumn<QStringList>("journal");
        QTest::addRow("left button pressed")
            << 30
            << QStringList({Exemple::ligneRayonGauche(), Exemple::ligneRayonDroit(),
                            "Rayon Courant : 20", "move 640,400", "move 640,400",
                            "leftDown 640,400", "Clique Gauche [ ENFONCE ]",
                            "Clique Gauche [ RELACHE ]", "move 640,400", "leftUp 640,400"});
        QTest::addRow("right button pressed")
            << 120
            << QStringList({Exemple::ligneRayonGauche(), Exemple::ligneRayonDroit(),
                            "Rayon Courant : 80", "Clique Droit [ ENFONCE ]", "move 640,400",
                            "move 640,400", "rightDown 640,400", "Clique Droit [ RELACHE ]",
                            "move 640,400", "rightUp 640,400"});
    }

    // A stop asked during a tick lets that tick finish, then the thread ends without another,
    // releasing the button that tick pressed where the pointer was put.
    void arretPendantUnTic()
    {
        QFETCH(int, ecart);
        QFETCH(QStringList, journal);
        QSemaphore entre, reprise;
        rec->setHook([&](int index) {
            if (index == 0) {
                entre.release();
                reprise.tryAcquire(1, 30000);
            }
        });
        const int avant = console->lines().size();
        Controller ctl(analyzer.get());
        Arret arret{ctl};
        points(aDistance(C, ecart));
        ctl.setState(MARCHE);
        QVERIFY(entre.tryAcquire(1, 20000)); // the first tick is inside its first event
        ctl.setState(ARRET);
        QCOMPARE(ctl.getState(), ARRET);
        QVERIFY(ctl.isRunning());
        reprise.release();
        QVERIFY(ctl.wait(20000));
        rec->setHook(nullptr);

        QCOMPARE(rec->journal(true), journal);
        QCOMPARE(nouvelles(avant).filter(QStringLiteral("Rayon Courant : ")).size(), 1);
        QVERIFY(!Etat::_LeftDown && !Etat::_RightDown);
    }

    // A second stop changes nothing; a request for MARCHE while running neither restarts nor
    // cancels anything; once ended, MARCHE starts a new run.
    void requetesSansEffet()
    {
        const int avant = console->lines().size();
        Controller ctl(analyzer.get());
        Arret arret{ctl};
        points(repos(C));
        ctl.setState(MARCHE);
        QTRY_VERIFY_WITH_TIMEOUT(rec->count() >= 1, 20000);
        ctl.setState(MARCHE);
        QCOMPARE(ctl.getState(), MARCHE);
        const int ticks = rec->count();
        QTRY_VERIFY_WITH_TIMEOUT(rec->count() > ticks + 1, 20000); // still ticking
        ctl.setState(ARRET);
        ctl.setState(ARRET);
        QCOMPARE(ctl.getState(), ARRET);
        QVERIFY(ctl.wait(20000));
        QCOMPARE(nouvelles(avant).count(Exemple::ligneRayonGauche()), 1);
        ctl.setState(ARRET);
        QVERIFY(ctl.isFinished());

        const int fin = rec->count();
        ctl.setState(MARCHE);
        QTRY_VERIFY_WITH_TIMEOUT(rec->count() > fin, 20000);
        ctl.setState(ARRET);
        QVERIFY(ctl.wait(20000));
        QCOMPARE(nouvelles(avant).count(Exemple::ligneRayonGauche()), 2);
    }

    // A stop right after the start is never lost.
    void arretImmediat()
    {
        points(repos(C));
        for (int i = 0; i < 25; ++i) {
            Controller ctl(analyzer.get());
            ctl.setState(MARCHE);
            ctl.setState(ARRET);
            QVERIFY(ctl.wait(20000));
            QCOMPARE(ctl.getState(), ARRET);
        }
    }
};

ORVANE_TEST_MAIN(TestController)
#include "test_controller.moc"
