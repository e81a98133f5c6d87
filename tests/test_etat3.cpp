// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/CalibrageExemple.h"
#include "support/ManualClock.h"
#include "support/RecordingBackend.h"
#include "support/SyntheticCamera.h"
#include "support/TestMain.h"

#include "AAC/Analyzer.h"
#include "AAC/Controller.h"
#include "AAC/EE/Etat.h"
#include "AAC/Reglages.h"

#include <cmath>
#include <limits>
#include <memory>

using AAC::EE::Etat;
using AAC::EE::Etat3;
using Classe = AAC::EE::Etat3::Classe;
using AAC::Reglages::DELAI_CLIC_MS;
// The rows below follow the name; the documented delay itself is pinned here.
static_assert(DELAI_CLIC_MS == 1500, "a press counts as recent for 1499 ms, not at 1500 ms");
using AAC::Reglages::FENETRE_LISSAGE;
namespace Exemple = OrvTest::Exemple;

namespace {
constexpr Classe ENSEMBLE = Classe::ENSEMBLE, REPOS = Classe::REPOS, ECARTE = Classe::ECARTE;

// Three points around c with a spread of exactly 2a/3: offsets (a, 0), (-a, 0), (0, 0).
QVector<cv::Point> autour(cv::Point c, int a)
{
    // The offsets cancel out, so the integer centroid is exactly c, and the distances a, a and 0
    // average to 2a/3. With a = 30 that is 60/3 = 20.
    return {cv::Point(c.x + a, c.y), cv::Point(c.x - a, c.y), c};
}

// Half-widths giving a radius of 20 (together), 50 (rest) and 80 (spread) with the
// worked calibration's thresholds.
int demiLargeur(Classe classe)
{
    // Indexed by the enumerator's value, so the entries must stay in the order together, rest,
    // spread. By 2a/3 they give 60/3 = 20, 150/3 = 50 and 240/3 = 80.
    static const int a[] = {30, 75, 120};
    return a[int(classe)];
}

// Writes a position the way the recorder's journal does, so expected lines such as "move 640,400"
// can be compared as plain text.
QString at(cv::Point p)
{
    return QStringLiteral("%1,%2").arg(p.x).arg(p.y);
}
} // namespace

// Drives the three-LED state through a real Analyzer and Controller, with a hand-moved clock, and
// checks what it posts and prints. A tick puts three points into the analyzer and lets the
// controller run the state; the spread of the points selects left button, rest or right button,
// and the age of the last presses decides whether the tick acts. The state is a singleton and its
// button flags are static, so tests share them and start from a reset. The recorder merges mouse
// events and console lines into one ordered journal.
class TestEtat3 : public QObject {
    Q_OBJECT

    std::unique_ptr<OrvTest::CoutRecorder> console;
    // Members are destroyed in reverse order of declaration. The controller is built on a raw
    // pointer to the analyzer and the recorder watches the console, so each must stay declared
    // after what it uses.
    std::unique_ptr<OrvTest::CalibrationDir> dir;
    std::unique_ptr<AAC::Analyzer> analyzer;
    std::unique_ptr<AAC::Controller> ctl;
    std::unique_ptr<OrvTest::RecordingBackend> rec;
    OrvTest::ManualClock clock;
    Etat3* etat = nullptr;

    // Far enough from the origin that the widest triple, 120 to each side, keeps positive
    // coordinates.
    const cv::Point C{640, 400};

    // One whole frame without a camera: the points must be in the analyzer before handle_case(),
    // which makes the controller fetch them and run the state. The clock does not move here, so
    // ticks without an advance between them happen at the same instant.
    void tick(QVector<cv::Point> points)
    {
        analyzer->setPoints(points);
        ctl->handle_case();
    }

    void tickClasse(Classe classe, cv::Point c) { tick(autour(c, demiLargeur(classe))); }

    // Loads points into the controller as a tick would, without running a state.
    void charge(QVector<cv::Point> points)
    {
        // The controller keeps its own view of the points, so setting them in the analyzer is not
        // enough: recuperePoints() has to follow before the state's calculations are called
        // directly.
        analyzer->setPoints(points);
        QCOMPARE(analyzer->getPoints(), int(points.size()));
        ctl->recuperePoints();
    }

    // No recent press, or a recent one of the given button left behind by a real click at C.
    void prepare(bool gaucheRecent, bool droitRecent)
    {
        // A reset leaves both press timers counting from now, which is why the case with both
        // recent needs nothing more. The other cases first have to let these timers run out.
        OrvTest::etat3Neuf(&clock);
        if (gaucheRecent && droitRecent)
            return; // only a newly created state has both timers running
        // Ages both starting timers to 1500 ms, the first age that is no longer recent. Without
        // this the press below would be swallowed and no button would go down.
        clock.advance(DELAI_CLIC_MS);
        if (gaucheRecent || droitRecent) {
            // A press tick followed by a rest tick leaves one timer running and both flags clear.
            // Both ticks are at C, so the smoothing window holds nothing but C and cannot shift
            // the positions the caller expects.
            tickClasse(gaucheRecent ? ENSEMBLE : ECARTE, C);
            tickClasse(REPOS, C);
        }
        // The press is now 10 ms old, well inside the delay. The journal is then emptied so that
        // the caller sees its own tick alone.
        clock.advance(10);
        QVERIFY(!Etat::_LeftDown && !Etat::_RightDown);
        rec->clear();
    }

private slots:
    // The order matters: the calibration files must exist before the analyzer's update() reads
    // them, the screen size is set before it, and the controller derives its thresholds from the
    // loaded calibration.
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
        ctl = std::make_unique<AAC::Controller>(analyzer.get());
        ctl->chargeRayons();
        // Compared as text because QString::number keeps six significant digits, so the expected
        // constants need no more precision than that.
        QCOMPARE(QString::number(ctl->getRayonGauche()), QString::number(Exemple::RAYON_GAUCHE));
        QCOMPARE(QString::number(ctl->getRayonDroit()), QString::number(Exemple::RAYON_DROIT));
        rec = std::make_unique<OrvTest::RecordingBackend>();
        rec->watch(console.get());
        // This pointer is kept for the whole run, across the resets in init() and prepare(). A
        // reset must therefore renew the state in place and leave its address unchanged.
        etat = Etat3::getInstance();
        QCOMPARE(Etat3::getInstance(), etat);
    }

    // The recorder goes first, while the console it watches still exists. The last reset passes no
    // clock, since the singleton outlives this object and the clock member does not.
    void cleanupTestCase()
    {
        rec.reset();
        OrvTest::etat3Neuf();
    }

    // Qt Test calls this before every test function and again before every data row, so no row
    // inherits timers, history or events from the one before.
    void init()
    {
        OrvTest::etat3Neuf(&clock);
        rec->clear();
    }

    void table_data()
    {
        QTest::addColumn<QString>("avant");
        QTest::addColumn<bool>("gaucheRecent");
        QTest::addColumn<bool>("droitRecent");
        QTest::addColumn<Classe>("classe");
        QTest::addColumn<QStringList>("attendu");
        QTest::addColumn<QString>("apres");

        // Every tick of the table is at C, so the smoothed position and the press position
        // coincide here. relachementPosition() is the test that tells them apart.
        const QString p = at(C);
        const QString mv = "move " + p;
        // There are two moves because the state moves the pointer itself and the click operation
        // moves it again before pressing. The left press is announced after its events, while the
        // other presses and the releases are announced before theirs.
        const QStringList pressG = {mv, mv, "leftDown " + p, "Clique Gauche [ ENFONCE ]"};
        const QStringList relG = {"Clique Gauche [ RELACHE ]", mv, mv, "leftUp " + p};
        const QStringList pressD = {"Clique Droit [ ENFONCE ]", mv, mv, "rightDown " + p};
        const QStringList relD = {"Clique Droit [ RELACHE ]", mv, mv, "rightUp " + p};
        // The double click goes out as two complete legacy pairs, so the button is already up
        // afterwards. The state still sets its left flag, which is why these rows end in "left".
        const QStringList dbl = {"Clique Gauche [ DOUBLECLICK ENFONCE ]",
                                 mv,
                                 mv,
                                 "legacyDown " + p,
                                 "legacyUp " + p,
                                 "legacyDown " + p,
                                 "legacyUp " + p};
        const QStringList dragG = {"leftDrag " + p};
        const QStringList dragD = {"Clique Droit [ DEPLACEMENT ]", "rightDrag " + p};
        const QStringList rien;

        auto row = [](const char* name, const char* avant, bool g, bool d, Classe classe,
                      const QStringList& attendu, const char* apres) {
            QTest::newRow(name) << QString::fromLatin1(avant) << g << d << classe << attendu
                                << QString::fromLatin1(apres);
        };
        // With no button held, a recent press freezes the pointer: the plain move appears only
        // when neither timer is recent.
        row("idle rest, no recent", "idle", false, false, REPOS, {mv}, "idle");
        row("idle rest, recent left", "idle", true, false, REPOS, rien, "idle");
        row("idle rest, recent right", "idle", false, true, REPOS, rien, "idle");
        row("idle rest, both recent", "idle", true, true, REPOS, rien, "idle");
        row("idle together, no recent", "idle", false, false, ENSEMBLE, pressG, "left");
        // A double click needs a recent left press and no recent right one; the two rows that
        // follow show the right timer blocking it.
        row("idle together, recent left", "idle", true, false, ENSEMBLE, dbl, "left");
        row("idle together, recent right", "idle", false, true, ENSEMBLE, rien, "idle");
        row("idle together, both recent", "idle", true, true, ENSEMBLE, rien, "idle");
        row("idle spread, no recent", "idle", false, false, ECARTE, pressD, "right");
        row("idle spread, recent left", "idle", true, false, ECARTE, rien, "idle");
        // The right button has no double click, so a second spread within the delay is an ordinary
        // press. A recent left press does block it, as the neighbouring rows show.
        row("idle spread, recent right", "idle", false, true, ECARTE, pressD, "right");
        row("idle spread, both recent", "idle", true, true, ECARTE, rien, "idle");

        // When the fingers leave the held class, the button is released and the same tick then
        // continues as if idle. The expected list is thus the release plus the idle row with the
        // same class and timers, here the single move.
        row("left rest, no recent", "left", false, false, REPOS, relG + QStringList{mv}, "idle");
        row("left rest, recent left", "left", true, false, REPOS, relG, "idle");
        row("left rest, recent right", "left", false, true, REPOS, relG, "idle");
        // Dragging needs both timers to have run out. A recent press of either button makes the
        // held tick silent, so small hand movements during a click do not drag.
        row("left together, no recent", "left", false, false, ENSEMBLE, dragG, "left");
        row("left together, recent left", "left", true, false, ENSEMBLE, rien, "left");
        row("left together, recent right", "left", false, true, ENSEMBLE, rien, "left");
        // Going straight from together to spread releases left and presses right in one tick,
        // without a rest tick between. With a recent left press the release still happens, but the
        // new press is held back.
        row("left spread, no recent", "left", false, false, ECARTE, relG + pressD, "right");
        row("left spread, recent left", "left", true, false, ECARTE, relG, "idle");
        row("left spread, recent right", "left", false, true, ECARTE, relG + pressD, "right");

        row("right rest, no recent", "right", false, false, REPOS, relD + QStringList{mv}, "idle");
        row("right rest, recent right", "right", false, true, REPOS, relD, "idle");
        row("right rest, recent left", "right", true, false, REPOS, relD, "idle");
        row("right spread, no recent", "right", false, false, ECARTE, dragD, "right");
        row("right spread, recent right", "right", false, true, ECARTE, rien, "right");
        row("right spread, recent left", "right", true, false, ECARTE, rien, "right");
        row("right together, no recent", "right", false, false, ENSEMBLE, relD + pressG, "left");
        row("right together, recent right", "right", false, true, ENSEMBLE, relD, "idle");
        row("right together, recent left", "right", true, false, ENSEMBLE, relD + dbl, "left");
    }

    // Flags before x spread class x recent presses: events and console lines in their order,
    // and the flags after the tick.
    void table()
    {
        QFETCH(QString, avant);
        QFETCH(bool, gaucheRecent);
        QFETCH(bool, droitRecent);
        QFETCH(Classe, classe);
        QFETCH(QStringList, attendu);
        QFETCH(QString, apres);

        prepare(gaucheRecent, droitRecent);
        // The flags are set by hand after prepare(), which needs them clear. This reaches pairs of
        // held button and recent timer without having to play a full gesture for each.
        Etat::_LeftDown = avant == "left";
        Etat::_RightDown = avant == "right";
        tickClasse(classe, C);

        static const char* const rayons[] = {"20", "50", "80"};
        // Passing true keeps the radius line in the journal, and it must come before anything the
        // tick posts. The calls without an argument leave that line out.
        QCOMPARE(rec->journal(true),
                 QStringList{QStringLiteral("Rayon Courant : ") + rayons[int(classe)]} + attendu);
        const QString flags = Etat::_LeftDown ? "left" : Etat::_RightDown ? "right" : "idle";
        QCOMPARE(flags, apres);
        // The text above reads "left" even if both flags were set, so the rule that the two
        // buttons are never held together needs its own check.
        QVERIFY(!(Etat::_LeftDown && Etat::_RightDown));
    }

    void recentBoundary_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<qint64>("age");
        QTest::addColumn<QStringList>("attendu");

        const QString p = at(C);
        const QString mv = "move " + p;
        const QStringList pressG = {mv, mv, "leftDown " + p, "Clique Gauche [ ENFONCE ]"};
        const QStringList pressD = {"Clique Droit [ ENFONCE ]", mv, mv, "rightDown " + p};
        const QStringList dbl = {"Clique Gauche [ DOUBLECLICK ENFONCE ]",
                                 mv,
                                 mv,
                                 "legacyDown " + p,
                                 "legacyUp " + p,
                                 "legacyDown " + p,
                                 "legacyUp " + p};
        // Only two ages are needed, 1499 and 1500 ms, one on each side of the limit. Each scenario
        // then expects either its recent result or its late one.
        for (qint64 age : {DELAI_CLIC_MS - 1, DELAI_CLIC_MS}) {
            const bool recent = age < DELAI_CLIC_MS;
            auto row = [age](const char* scenario, const QStringList& attendu) {
                QTest::addRow("%s, %lld ms", scenario, age)
                    << QString::fromLatin1(scenario) << age << attendu;
            };
            row("left held, together", recent ? QStringList() : QStringList{"leftDrag " + p});
            row("right held, spread",
                recent ? QStringList()
                       : QStringList{"Clique Droit [ DEPLACEMENT ]", "rightDrag " + p});
            row("left clicked, rest", recent ? QStringList() : QStringList{mv});
            row("left clicked, together", recent ? dbl : pressG);
            row("right clicked, together", recent ? QStringList() : pressG);
            row("left clicked, spread", recent ? QStringList() : pressD);
        }
    }

    // A press stays recent until a millisecond before the delay and is no longer recent at it.
    void recentBoundary()
    {
        QFETCH(QString, scenario);
        QFETCH(qint64, age);
        QFETCH(QStringList, attendu);

        prepare(false, false);
        const bool gauche = scenario.startsWith("left");
        // The scenario's name is the script: its first word picks the button, "clicked" adds a
        // release, and its last word picks the class of the measured tick. Renaming a row
        // therefore changes what it does.
        tickClasse(gauche ? ENSEMBLE : ECARTE, C);
        if (scenario.contains("clicked"))
            tickClasse(REPOS, C);
        // The release took no clock time, so the age counts from the press in both the held and
        // the clicked scenarios.
        clock.advance(age);
        rec->clear();
        const Classe classe = scenario.endsWith("together") ? ENSEMBLE
                              : scenario.endsWith("rest")   ? REPOS
                                                            : ECARTE;
        tickClasse(classe, C);
        QCOMPARE(rec->journal(), attendu);
    }

    void firstTick_data()
    {
        QTest::addColumn<Classe>("classe");
        QTest::addRow("together") << ENSEMBLE;
        QTest::addRow("rest") << REPOS;
        QTest::addRow("spread") << ECARTE;
    }

    // The first tick of a new state fills the window with its centroid and posts nothing.
    void firstTick()
    {
        QFETCH(Classe, classe);
        const cv::Point c(333, 222);
        QVERIFY(etat->getHistorique().isEmpty());
        tickClasse(classe, c);
        const QVector<cv::Point> h = etat->getHistorique();
        QCOMPARE(h.size(), FENETRE_LISSAGE);
        QCOMPARE(h.count(c), FENETRE_LISSAGE);
        QCOMPARE(etat->getPositionLissee(), c);
        // Both timers of a new state are recent, so even a together or spread first frame presses
        // nothing. The count covers mouse events alone; the one journal line is the radius.
        QCOMPARE(rec->count(), 0);
        QCOMPARE(rec->journal(true).size(), 1);
        QVERIFY(!Etat::_LeftDown && !Etat::_RightDown);
    }

    // The state smooths through its Lissage: the first centroid fills the window, and a
    // window of coordinates whose sum is beyond an int still moves the pointer to its mean.
    void lissageDeLEtat()
    {
        QCOMPARE(etat->getLissage().taille(), FENETRE_LISSAGE);
        // The window is still empty here, and its mean is defined as the origin.
        QCOMPARE(etat->moyenneListePoints(), cv::Point(0, 0));
        prepare(false, false);
        // Three of these x values add up to 2147483046, which still fits in an int, but four do
        // not. The centroid of the tick thus stays within range while the sum over the window goes
        // far beyond it.
        const cv::Point grand(715827682, 715827732);
        tickClasse(REPOS, grand);
        QCOMPARE(etat->getHistorique(), QVector<cv::Point>(FENETRE_LISSAGE, grand));
        QCOMPARE(etat->getPositionLissee(), grand);
        QCOMPARE(rec->journal(), QStringList{"move " + at(grand)});
        // The new point enters at the front and replaces one of the 40 entries. An offset of (40,
        // -80) spread over 40 entries shifts the mean by exactly (1, -2).
        etat->updateListePoints(cv::Point(715827682 + 40, 715827732 - 80));
        QCOMPARE(etat->getHistorique().first(), cv::Point(715827682 + 40, 715827732 - 80));
        QCOMPARE(etat->moyenneListePoints(), cv::Point(715827683, 715827730));
    }

    void centreEtRayon()
    {
        // The calibration's own centres: sums of 650 truncate to 216, and the radius is the
        // calibrated one.
        charge({cv::Point(300, 200), cv::Point(330, 210), cv::Point(315, 240)});
        // x is 945/3 = 315 and y is 650/3, cut to 216. The radius is measured from this truncated
        // centre: the squared distances are 481, 261 and 576, whose roots average 20.6957.
        QCOMPARE(etat->calculCentre(ctl.get()), cv::Point(315, 216));
        QCOMPARE(etat->calcul_rayon(ctl.get()), analyzer->getRayonC().at(0));
        QCOMPARE(QString::number(etat->calcul_rayon(ctl.get())), QStringLiteral("20.6957"));

        charge({cv::Point(0, 0), cv::Point(1, 1), cv::Point(1, 2)});
        // x is 2/3, cut to 0, and y is 3/3 = 1. From (0, 1) the distances are 1, 1 and the root of
        // 2; an untruncated centre would give another radius.
        QCOMPARE(etat->calculCentre(ctl.get()), cv::Point(0, 1));
        QCOMPARE(etat->calcul_rayon(ctl.get()), (1.0 + 1.0 + std::sqrt(2.0)) / 3.0);
    }

    void rayon_data()
    {
        QTest::addColumn<int>("a");
        QTest::addColumn<Classe>("classe");
        QTest::addColumn<QString>("ligne");
        QTest::addRow("20 together") << 30 << ENSEMBLE << "Rayon Courant : 20";
        QTest::addRow("50 rest") << 75 << REPOS << "Rayon Courant : 50";
        QTest::addRow("80 spread") << 120 << ECARTE << "Rayon Courant : 80";
        QTest::addRow("one point") << 0 << ENSEMBLE << "Rayon Courant : 0";
        // 2 * 67 / 3 does not come out even, so this row also pins the six significant digits of
        // the printed radius.
        QTest::addRow("44.67 rest") << 67 << REPOS << "Rayon Courant : 44.6667";
    }

    // The worked classification with the calibrated thresholds, and its console line.
    void rayon()
    {
        QFETCH(int, a);
        QFETCH(Classe, classe);
        QFETCH(QString, ligne);
        charge(autour(cv::Point(500, 300), a));
        // The console recorder keeps lines from earlier rows, so only those added after this point
        // are compared.
        const int avant = console->lines().size();
        QCOMPARE(etat->rayon(ctl.get()), classe);
        QCOMPARE(console->lines().mid(avant), QStringList{ligne});
    }

    void quietLeavesOutOnlyTheRadiusLine_data()
    {
        QTest::addColumn<Classe>("classe");
        QTest::addColumn<QString>("rayon");
        QTest::addRow("together: left press") << ENSEMBLE << "Rayon Courant : 20";
        QTest::addRow("rest: move") << REPOS << "Rayon Courant : 50";
        QTest::addRow("spread: right press") << ECARTE << "Rayon Courant : 80";
    }

    // The same tick with and without the switch: the same events and press lines, and the
    // radius line only without it.
    void quietLeavesOutOnlyTheRadiusLine()
    {
        QFETCH(Classe, classe);
        QFETCH(QString, rayon);
        // Runs one tick from a fresh state whose timers have run out, since a recent timer would
        // silence the tick. The switch and the flags are static, so both are put back before
        // returning and the second run starts like the first.
        const auto unTick = [&](bool silencieux) {
            OrvTest::etat3Neuf(&clock);
            clock.advance(DELAI_CLIC_MS);
            rec->clear();
            Etat::setSilencieux(silencieux);
            tickClasse(classe, C);
            Etat::setSilencieux(false);
            const QStringList journal = rec->journal(true);
            Etat::_LeftDown = Etat::_RightDown = false;
            return journal;
        };
        const QStringList bavard = unTick(false);
        const QStringList muet = unTick(true);
        QVERIFY(Etat::silencieux() == false);
        QVERIFY2(!bavard.isEmpty() && bavard.first() == rayon, qPrintable(bavard.join('|')));
        // The quiet journal must equal the other one minus its first line, so neither the events
        // nor the press lines may change or move.
        QCOMPARE(muet, bavard.mid(1));
        QVERIFY2(!muet.isEmpty(), "the tick posts its events all the same");
    }

    void classeRayon_data()
    {
        QTest::addColumn<double>("r");
        QTest::addColumn<double>("gauche");
        QTest::addColumn<double>("droit");
        QTest::addColumn<Classe>("classe");
        // The radius of the calibration triangle, from the distances worked out in
        // centreEtRayon(). The left threshold scales it by the width ratio and the right one by
        // the height ratio.
        const double r0 = (std::sqrt(481.0) + std::sqrt(261.0) + 24.0) / 3.0;
        const double g =
            AAC::Reglages::FACTEUR_ENSEMBLE * r0 * (1280.0 / (AAC::Reglages::CHAMP_UTILE * 640));
        const double d =
            AAC::Reglages::FACTEUR_ECARTE * r0 * (800.0 / (AAC::Reglages::CHAMP_UTILE * 480));
        const double inf = std::numeric_limits<double>::infinity();
        QTest::addRow("20") << 20.0 << g << d << ENSEMBLE;
        QTest::addRow("50") << 50.0 << g << d << REPOS;
        QTest::addRow("80") << 80.0 << g << d << ECARTE;
        // Both limits are inclusive: a radius equal to a threshold belongs to the button.
        // nextafter gives the closest double beyond it, so the rows around this one leave no gap
        // at the limit.
        QTest::addRow("left threshold exactly") << g << g << d << ENSEMBLE;
        QTest::addRow("just above left") << std::nextafter(g, inf) << g << d << REPOS;
        QTest::addRow("right threshold exactly") << d << g << d << ECARTE;
        QTest::addRow("just below right") << std::nextafter(d, -inf) << g << d << REPOS;
        QTest::addRow("left == right == r") << 5.0 << 5.0 << 5.0 << ENSEMBLE;
        // 5 is both at most 6 and at least 4, so it meets both conditions. Together is decided
        // first and wins, as it does when all three values are equal.
        QTest::addRow("left above right, r between") << 5.0 << 6.0 << 4.0 << ENSEMBLE;
        QTest::addRow("all zero") << 0.0 << 0.0 << 0.0 << ENSEMBLE;
        QTest::addRow("zero thresholds, some spread") << 0.5 << 0.0 << 0.0 << ECARTE;
    }

    void classeRayon()
    {
        QFETCH(double, r);
        QFETCH(double, gauche);
        QFETCH(double, droit);
        QFETCH(Classe, classe);
        QCOMPARE(Etat3::classeRayon(r, gauche, droit), classe);
    }

    // The controller's own thresholds at the exact boundaries.
    void seuilsDuControleur()
    {
        QCOMPARE(
            Etat3::classeRayon(ctl->getRayonDroit(), ctl->getRayonGauche(), ctl->getRayonDroit()),
            ECARTE);
        QCOMPARE(
            Etat3::classeRayon(ctl->getRayonGauche(), ctl->getRayonGauche(), ctl->getRayonDroit()),
            ENSEMBLE);
    }

    // Three identical calibrated centres would make every threshold 0 and every three-LED
    // frame read as spread apart, the right button held for the whole run: such a file is
    // damaged, and the run does not start on it.
    void calibrationSurUnPoint()
    {
        OrvTest::CalibrationDir autre;
        QVERIFY(autre.isValid());
        QVERIFY(autre.writeColours("200 255 0 120 0 90\n"));
        QVERIFY(autre.writeMovement("315 216 315 216 315 216\n"));
        // A separate analyzer, so the shared one keeps its valid calibration. update() has to
        // return false, and getDefaut() must name the movement calibration as the damaged one.
        AAC::Analyzer a;
        a.setScreenSize(QPoint(1280, 800));
        QVERIFY(!a.update(QPoint(640, 480)));
        QCOMPARE(a.getDefaut().calibrage, Orv::Tools::Calibrage::MOUVEMENT);
        QCOMPARE(a.getDefaut().etat, Orv::Tools::EtatCalibrage::ENDOMMAGE);
    }

    void relachementPosition_data()
    {
        QTest::addColumn<Classe>("presse");
        QTest::addColumn<qint64>("age");
        QTest::addColumn<QStringList>("attendu");
        // Pressed at (600,400), released with the hand at (1000,400): smoothed (610,400).
        const QString p0 = "600,400", s = "610,400";
        // Still recent at 100 ms, so the release uses the press position and no move follows it.
        // In the long press the timer has run out, and the idle part of the tick adds a last move.
        QTest::addRow("left quick click")
            << ENSEMBLE << qint64(100)
            << QStringList{"Clique Gauche [ RELACHE ]", "move " + p0, "move " + p0, "leftUp " + p0};
        QTest::addRow("left long press") << ENSEMBLE << DELAI_CLIC_MS
                                         << QStringList{"Clique Gauche [ RELACHE ]", "move " + s,
                                                        "move " + s, "leftUp " + s, "move " + s};
        QTest::addRow("right quick click")
            << ECARTE << qint64(100)
            << QStringList{"Clique Droit [ RELACHE ]", "move " + p0, "move " + p0, "rightUp " + p0};
        QTest::addRow("right long press") << ECARTE << DELAI_CLIC_MS
                                          << QStringList{"Clique Droit [ RELACHE ]", "move " + s,
                                                         "move " + s, "rightUp " + s, "move " + s};
    }

    // A quick click lands where it started even if the hand drifted; a late release follows
    // the hand.
    void relachementPosition()
    {
        QFETCH(Classe, presse);
        QFETCH(qint64, age);
        QFETCH(QStringList, attendu);
        prepare(false, false);
        tickClasse(presse, cv::Point(600, 400));
        // Two moves and one button event; the console line of the press is not counted. This first
        // tick also fills the window with (600, 400), hence the later mean (39 * 600 + 1000) / 40
        // = 610.
        QCOMPARE(rec->count(), 3);
        QCOMPARE(etat->getPositionClic(), cv::Point(600, 400));
        clock.advance(age);
        rec->clear();
        tickClasse(REPOS, cv::Point(1000, 400));
        QCOMPARE(rec->journal(), attendu);
        QVERIFY(!Etat::_LeftDown && !Etat::_RightDown);
    }

    // Together, rest, together again within 1.5 s: a double click at the first press
    // position; the flag is set, so the next rest tick releases as well.
    void doubleClic()
    {
        prepare(false, false);
        tickClasse(ENSEMBLE, cv::Point(600, 400));
        clock.advance(200);
        tickClasse(REPOS, cv::Point(1000, 400));
        clock.advance(200);
        rec->clear();
        // The first press is 400 ms old here and the hand is 400 pixels away, yet the events and
        // the stored click position stay at the first press.
        tickClasse(ENSEMBLE, cv::Point(1000, 400));
        const QString p0 = "600,400";
        QCOMPARE(rec->journal(), QStringList({"Clique Gauche [ DOUBLECLICK ENFONCE ]", "move " + p0,
                                              "move " + p0, "legacyDown " + p0, "legacyUp " + p0,
                                              "legacyDown " + p0, "legacyUp " + p0}));
        QVERIFY(Etat::_LeftDown);
        QCOMPARE(etat->getPositionClic(), cv::Point(600, 400));

        clock.advance(200);
        rec->clear();
        tickClasse(REPOS, cv::Point(1000, 400));
        QCOMPARE(rec->journal(), QStringList({"Clique Gauche [ RELACHE ]", "move " + p0,
                                              "move " + p0, "leftUp " + p0}));
        QVERIFY(!Etat::_LeftDown);
    }

    // The double click leaves the left timer measuring from the first press.
    void doubleClicGardeLePremierTemps()
    {
        prepare(false, false);
        tickClasse(ENSEMBLE, C);
        clock.advance(200);
        tickClasse(REPOS, C);
        clock.advance(200);
        tickClasse(ENSEMBLE, C); // double click
        QVERIFY(Etat::_LeftDown);
        // 200 + 200 + 1099 makes 1499 ms since the first press, so the tick is silent; one more
        // millisecond starts the drag. Had the double click restarted the timer, its age would be
        // only 1100 ms and no drag would come.
        clock.advance(DELAI_CLIC_MS - 1 - 400); // a millisecond before the delay ends
        rec->clear();
        tickClasse(ENSEMBLE, C);
        QCOMPARE(rec->journal(), QStringList());
        clock.advance(1);
        tickClasse(ENSEMBLE, C);
        QCOMPARE(rec->journal(), QStringList{"leftDrag " + at(C)});
    }

    void glisser_data()
    {
        QTest::addColumn<Classe>("classe");
        QTest::addColumn<QStringList>("ligne");
        QTest::addRow("left") << ENSEMBLE << QStringList();
        QTest::addRow("right") << ECARTE << QStringList{"Clique Droit [ DEPLACEMENT ]"};
    }

    // Held for 1.5 s or more: one drag per tick at the smoothed position; only the right one
    // is announced.
    void glisser()
    {
        QFETCH(Classe, classe);
        QFETCH(QStringList, ligne);
        prepare(false, false);
        tickClasse(classe, cv::Point(600, 400));
        clock.advance(DELAI_CLIC_MS);
        const QString kind = classe == ENSEMBLE ? "leftDrag " : "rightDrag ";
        for (int k = 1; k <= 3; ++k) {
            rec->clear();
            tickClasse(classe, cv::Point(640, 480));
            // Each tick replaces one more of the 40 entries by (640, 480), so the mean moves by
            // 40/40 = 1 in x and 80/40 = 2 in y. After the third tick it is (603, 406).
            QCOMPARE(
                rec->journal(true),
                QStringList{"Rayon Courant : " + QString::number(classe == ENSEMBLE ? 20 : 80)} +
                    ligne + QStringList{kind + at(cv::Point(600 + k, 400 + 2 * k))});
        }
    }
};

// The class with Q_OBJECT is defined in this source file and not in a header, so the code that moc
// generates for it has to be included here, after the class.
ORVANE_TEST_MAIN(TestEtat3)
#include "test_etat3.moc"
