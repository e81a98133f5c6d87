// SPDX-License-Identifier: GPL-3.0-or-later
// orvane-test: threads
// orvane-test: timeout 900
#include "support/TestMain.h"

#include "Kep/DisplayCouleurs.h"
#include "Kep/Mesure.h"
#include "Kep/Seuil.h"

#include <QColor>
#include <QMouseEvent>

#include <opencv2/imgproc.hpp>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <vector>

using Kep::Mesure;
using Kep::Seuil;
using Kep::Tools::Divers;
using Kep::Tools::Individu;
using Kep::Tools::Population;

namespace {

// Leaves origine as a default Individu has it, so a test whose source tags matter sets them after
// the call, as eliteCopies and sortDescending do.
Individu candidate(QPoint r, QPoint g, QPoint b, double valeur = 0.0)
{
    Individu c;
    c.rouge = r;
    c.vert = g;
    c.bleu = b;
    c.valeur = valeur;
    return c;
}

// The scores are compared by their bits, not with ==: 0.0 and -0.0 count as different and a NaN
// equals its own copy. A result that is merely very close therefore fails.
bool same(const Individu& a, const Individu& b)
{
    return a.rouge == b.rouge && a.vert == b.vert && a.bleu == b.bleu &&
           std::memcmp(&a.valeur, &b.valeur, sizeof(double)) == 0 && a.origine == b.origine;
}

// Returns a reference into the candidate, so callers can also write through it. The order 0 red, 1
// green, 2 blue is that of the bornes and amplitudes arrays, and the order in which the operators
// draw.
QPoint& channel(Individu& c, int k)
{
    return k == 0 ? c.rouge : (k == 1 ? c.vert : c.bleu);
}

// sendEvent delivers at once in the calling thread, so the event can live on the stack and the
// widget has handled it when this returns. `button` is the one that changed, `buttons` those still
// held after the change.
void send(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button,
          Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(at), w->mapToGlobal(QPointF(at)), button, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

// Drags a frame as a user would, with the left button held during the move. QRect::bottomRight()
// is inside the rectangle: a width of 49 starting at x = 116 ends the drag at x = 164, not 165.
void frame(QWidget* w, QRect r)
{
    send(w, QEvent::MouseButtonPress, r.topLeft(), Qt::LeftButton, Qt::LeftButton);
    send(w, QEvent::MouseMove, r.bottomRight(), Qt::NoButton, Qt::LeftButton);
    send(w, QEvent::MouseButtonRelease, r.bottomRight(), Qt::LeftButton, Qt::NoButton);
}

// A dark noisy picture with three LED discs, as the camera shows them.
struct Scene {
    QImage picture;
    std::vector<cv::Point> centres;
    int radius;
};

// The same seed gives the same picture, since all noise comes from one cv::RNG in a fixed order of
// fills.
Scene ledScene(unsigned seed)
{
    Scene s;
    s.radius = 9;
    s.centres = {{70, 60}, {160, 150}, {250, 80}};
    cv::Mat bgr(240, 320, CV_8UC3);
    cv::RNG rng(seed);
    // The upper limit of a uniform fill is exclusive: each background channel lies in 0..59.
    rng.fill(bgr, cv::RNG::UNIFORM, cv::Scalar::all(0), cv::Scalar::all(60));
    cv::Mat led(240, 320, CV_8UC3);
    // In BGR order the discs get blue 30..79, green 200..255 and red 180..239. Blue overlaps the
    // background's 0..59, but red and green leave a wide gap, so a threshold that separates the
    // discs exactly does exist.
    rng.fill(led, cv::RNG::UNIFORM, cv::Scalar(30, 200, 180), cv::Scalar(80, 256, 240));
    cv::Mat mask(240, 320, CV_8UC1, cv::Scalar(0));
    for (const cv::Point& c : s.centres)
        cv::circle(mask, c, s.radius, cv::Scalar(255), cv::FILLED);
    // Only the pixels where the mask is not zero are copied; the rest of the picture keeps its
    // dark noise.
    led.copyTo(bgr, mask);
    std::unique_ptr<QImage> img(Divers::convertionIplImageQImage(bgr, Kep::Tools::NORMALE));
    s.picture = *img;
    return s;
}

// Runs a search on the display and waits for its end; progress values in emission order,
// recorded in the search thread itself.
struct Run {
    // Guards progress and progressAfterEnd, which the search thread writes. finished is atomic
    // instead, because the test thread polls it while the search is still running.
    std::mutex lock;
    QVector<int> progress;
    std::atomic<bool> finished{false};
    // Once true it stays true: a single progress signal that comes after calculTermine is enough
    // to set it.
    bool progressAfterEnd = false;
};

// The direct connections run the lambdas in the thread that emits, so the order recorded is the
// order of emission, with no event queue in between. They capture `run` by reference, and
// `context` cuts them when this function ends, so the same Seuil can be searched again with a
// fresh Run.
void runSearch(Seuil& seuil, Run& run)
{
    QObject context;
    QObject::connect(
        &seuil, &Seuil::rafraichitProgression, &context,
        [&](int v) {
            std::lock_guard<std::mutex> l(run.lock);
            run.progressAfterEnd = run.progressAfterEnd || run.finished;
            run.progress.append(v);
        },
        Qt::DirectConnection);
    QObject::connect(
        &seuil, &Seuil::calculTermine, &context, [&] { run.finished = true; },
        Qt::DirectConnection);
    seuil.start();
    QTRY_VERIFY_WITH_TIMEOUT(run.finished.load(), 300000);
    // calculTermine is emitted before the thread has ended. Only after wait() can the caller read
    // the results without a race, or start the same object again.
    QVERIFY(seuil.wait(60000));
}

} // namespace

// The operator tests build a Seuil without a display and call generePopulationAleatoire, elite,
// mutation and croisement directly on populations of 50. Where the draws matter, they seed
// std::rand, call the operator, seed it again with the same number and replay the draws to work
// out the expected values. The later tests run whole searches on a display with three framed
// discs, through runSearch.
class TestSeuil : public QObject {
    Q_OBJECT
private slots:
    void aleatoireRanges();
    void aleatoireAroundZero();
    void randomPopulation();
    void eliteCopies();
    void mutationDrawsAndReflects();
    void mutationWithAmplitudeZero();
    void crossoverDrawsAndExtrapolates();
    void crossoverOf255Gives254();
    void sortDescending_data();
    void sortDescending();
    void runProgressBestAndExactScores();
    void sameSeedSameResult();
    void thresholdSeparatesLeds_data();
    void thresholdSeparatesLeds();
    void destructorWaitsForRun();
    void runWithoutPicture();
};

void TestSeuil::aleatoireRanges()
{
    std::srand(3);
    std::map<int, int> seen;
    // 20000 draws over 50 values give each about 400, so both ends and everything between must
    // turn up. The upper limit is exclusive: 49 is the highest, not 50.
    for (int i = 0; i < 20000; ++i)
        ++seen[Divers::aleatoire(0, 50)];
    QCOMPARE(seen.begin()->first, 0);
    QCOMPARE(seen.rbegin()->first, 49);
    QCOMPARE(int(seen.size()), 50);
    // When both limits are equal the result is one below them, 6 for (7, 7) and -1 for (0, 0).
    // randomPopulation and mutationWithAmplitudeZero build on this.
    for (int i = 0; i < 100; ++i) {
        QCOMPARE(Divers::aleatoire(7, 7), 6);
        QCOMPARE(Divers::aleatoire(0, 0), -1);
        const int v = Divers::aleatoire(200, 203);
        QVERIFY(v >= 200 && v <= 202);
    }
}

// Truncation toward zero folds -0.x and 0.x together: 0 comes twice as often.
void TestSeuil::aleatoireAroundZero()
{
    std::srand(11);
    std::map<int, int> seen;
    const int draws = 60000;
    for (int i = 0; i < draws; ++i)
        ++seen[Divers::aleatoire(-3, 3)];
    QCOMPARE(int(seen.size()), 5);
    QCOMPARE(seen.begin()->first, -2);
    QCOMPARE(seen.rbegin()->first, 2);
    // The range from -3 to 3 is six units wide. Each of -2, -1, 1 and 2 owns one unit, so about
    // 60000 / 6 = 10000 draws, while 0 owns the two units around it and gets about 20000. The
    // tolerance is 1000 either way.
    for (int v : {-2, -1, 1, 2})
        QVERIFY2(std::abs(seen[v] - draws / 6) < draws / 60, qPrintable(QString::number(seen[v])));
    QVERIFY(std::abs(seen[0] - draws / 3) < draws / 60);
}

void TestSeuil::randomPopulation()
{
    Seuil ops(nullptr, Kep::Tools::LARGE);
    const QPoint bornes[3] = {{10, 40}, {90, 90}, {0, 255}};
    // Every slot starts with impossible limits and the score 9, so a slot the operator did not
    // write can be told from one it did.
    Population pop(50);
    for (int i = 0; i < 50; ++i)
        pop(i) = candidate({-1, -1}, {-1, -1}, {-1, -1}, 9.0);
    std::srand(5);
    // The range is half open: slots 10 to 49 are filled and the first ten must keep their 9.
    ops.generePopulationAleatoire(pop, QPoint(10, 50), bornes);
    for (int i = 0; i < 10; ++i)
        QCOMPARE(pop(i).valeur, 9.0);
    bool reachesLowest = false;
    for (int i = 10; i < 50; ++i) {
        QCOMPARE(pop(i).valeur, 0.0);
        QCOMPARE(pop(i).origine, 0);
        QVERIFY(pop(i).rouge.x() <= pop(i).rouge.y());
        // The limits 10 and 40 go through the same exclusive draw as aleatoire, so red stays
        // within 10..39.
        QVERIFY(pop(i).rouge.x() >= 10 && pop(i).rouge.y() <= 39);
        QCOMPARE(pop(i).vert, QPoint(89, 89)); // equal framed values
        QVERIFY(pop(i).bleu.x() <= pop(i).bleu.y() && pop(i).bleu.y() <= 254);
        // One candidate at exactly 10 among the forty is enough to show that the lower limit can
        // be reached.
        reachesLowest = reachesLowest || pop(i).rouge.x() == 10;
    }
    QVERIFY(reachesLowest);
}

void TestSeuil::eliteCopies()
{
    Seuil ops(nullptr, Kep::Tools::LARGE);
    Population source(50), target(50);
    for (int i = 0; i < 50; ++i) {
        source(i) = candidate({i, i + 1}, {i + 2, i + 3}, {i + 4, i + 5}, 100.0 - i);
        // A tag other than 1 in the source shows that elite sets the tag itself and does not just
        // copy it.
        source(i).origine = 2;
    }
    ops.elite(source, target, QPoint(0, 5));
    for (int i = 0; i < 5; ++i) {
        Individu expected = source(i);
        expected.origine = 1;
        QVERIFY(same(target(i), expected));
    }
    // The slot right after the range still has the zero score of a new population, so the end of
    // the range is exclusive.
    QCOMPARE(target(5).valeur, 0.0);
}

// The operator draws its parent, then dx and dy per channel in red, green, blue order.
void TestSeuil::mutationDrawsAndReflects()
{
    Seuil ops(nullptr, Kep::Tools::LARGE);
    const QPoint bornes[3] = {{20, 220}, {0, 100}, {50, 60}};
    const QPoint amplitudes[3] = {{-40, 40}, {-20, 20}, {-2, 2}};
    Population source(50), target(50);
    // The parents come from their own generator, apart from std::rand, whose sequence is reserved
    // for the operator and its replay.
    std::mt19937 gen(1);
    for (int i = 0; i < 50; ++i) {
        Individu& c = source(i);
        for (int k = 0; k < 3; ++k) {
            std::uniform_int_distribution<int> d(bornes[k].x(), bornes[k].y());
            const int a = d(gen), b = d(gen);
            channel(c, k) = QPoint(std::min(a, b), std::max(a, b));
        }
        // Scores other than zero, so that the zero checked in the children can only come from the
        // operator resetting it.
        c.valeur = i;
    }
    std::srand(77);
    ops.mutation(source, target, QPoint(0, 50), QPoint(5, 20), amplitudes, bornes);

    // Seeding again with 77 replays the numbers the operator got. The loop must draw in exactly
    // the same number and order: one draw more, or dx and dy exchanged, would shift every value
    // that follows.
    std::srand(77);
    bool reflected = false, swapped = false;
    for (int i = 5; i < 20; ++i) {
        Individu parent = source(Divers::aleatoire(0, 50));
        for (int k = 0; k < 3; ++k) {
            // dx and dy are drawn in two statements because C++ does not fix the order in which
            // the arguments of one call are evaluated.
            const int dx = Divers::aleatoire(amplitudes[k].x(), amplitudes[k].y());
            const int dy = Divers::aleatoire(amplitudes[k].x(), amplitudes[k].y());
            int lo = parent.rouge.x(), hi = 0;
            lo = channel(parent, k).x() + dx;
            hi = channel(parent, k).y() + dy;
            // Mirrors a value at the limit it has passed: with red limits 20 and 220, 230 becomes
            // 210 and 5 becomes 35. One fold is enough here, since each amplitude is smaller than
            // the span of its limits.
            auto fold = [&](int v) {
                if (v > bornes[k].y()) {
                    reflected = true;
                    return 2 * bornes[k].y() - v;
                }
                if (v < bornes[k].x()) {
                    reflected = true;
                    return 2 * bornes[k].x() - v;
                }
                return v;
            };
            lo = fold(lo);
            hi = fold(hi);
            // Both ends move independently, so they can cross, and folding can turn them round as
            // well. The smaller must come first again.
            if (lo > hi) {
                swapped = true;
                std::swap(lo, hi);
            }
            QCOMPARE(channel(target(i), k), QPoint(lo, hi));
            QVERIFY(lo >= bornes[k].x() && hi <= bornes[k].y());
        }
        QCOMPARE(target(i).valeur, 0.0);
        QCOMPARE(target(i).origine, 2);
    }
    // These two checks guard the test itself: with a seed that never folds or never swaps, the
    // loop above would pass without having tried those branches.
    QVERIFY(reflected);
    QVERIFY(swapped);
}

void TestSeuil::mutationWithAmplitudeZero()
{
    Seuil ops(nullptr, Kep::Tools::LARGE);
    // Spans of 3 units: amplitude 3 / 5 = 0, and aleatoire(0, 0) is -1.
    const QPoint bornes[3] = {{100, 103}, {100, 103}, {100, 103}};
    const QPoint amplitudes[3] = {{0, 0}, {0, 0}, {0, 0}};
    Population source(50), target(50);
    for (int i = 0; i < 50; ++i)
        source(i) = candidate({101, 103}, {100, 102}, {100, 100});
    // All parents are equal, so which one is drawn does not matter. Every dx and dy is -1.
    std::srand(1);
    ops.mutation(source, target, QPoint(0, 50), QPoint(5, 20), amplitudes, bornes);
    for (int i = 5; i < 20; ++i) {
        // Red 101..103 just moves down by one to 100..102. Green 100..102 becomes 99 and 101, and
        // 99 folds at 100 to 2 * 100 - 99 = 101.
        QCOMPARE(target(i).rouge, QPoint(100, 102));
        QCOMPARE(target(i).vert, QPoint(101, 101)); // 99 folds back to 101
        QCOMPARE(target(i).bleu, QPoint(101, 101));
    }
}

void TestSeuil::crossoverDrawsAndExtrapolates()
{
    Seuil ops(nullptr, Kep::Tools::LARGE);
    const QPoint bornes[3] = {{0, 255}, {0, 255}, {40, 200}};
    Population source(50), target(50);
    // Two parents; the second wins ties.
    source(0) = candidate({100, 150}, {10, 20}, {50, 190}, 1.0);
    source(1) = candidate({50, 200}, {30, 40}, {60, 100}, 1.0);
    // The first pass makes parent 0 the better one; the second leaves both scores at 1.0 to try
    // the tie.
    for (double better : {2.0, 1.0}) {
        source(0).valeur = better;
        std::srand(8);
        ops.croisement(source, target, QPoint(0, 2), QPoint(20, 50), bornes);
        std::srand(8);
        int mixed = 0;
        for (int i = 20; i < 50; ++i) {
            const int a = Divers::aleatoire(0, 2);
            const int b = Divers::aleatoire(0, 2);
            // Strictly greater, so on equal scores the parent drawn second is taken as the better
            // one.
            const bool aWins = source(a).valeur > source(b).valeur;
            Individu best = source(aWins ? a : b), worst = source(aWins ? b : a);
            mixed += a != b ? 1 : 0;
            for (int k = 0; k < 3; ++k) {
                auto cross = [&](int p, int q) {
                    // The formula has to stay in float, with this shape and a cast that truncates:
                    // computed in double it could differ by one from the operator. The result lies
                    // beyond the better parent, away from the worse one, and can leave the limits:
                    // blue 1.2 * 190 - 0.2 * 100 = 208 is past 200, hence the call to reflechit.
                    const int v = static_cast<int>(1.2f * float(p) + (1.0f - 1.2f) * float(q));
                    return Seuil::reflechit(v, bornes[k]);
                };
                int lo = cross(channel(best, k).x(), channel(worst, k).x());
                int hi = cross(channel(best, k).y(), channel(worst, k).y());
                if (lo > hi)
                    std::swap(lo, hi);
                QCOMPARE(channel(target(i), k), QPoint(lo, hi));
            }
            QCOMPARE(target(i).origine, 3);
            QCOMPARE(target(i).valeur, 0.0);
        }
        // About half of the 30 pairs should mix the two parents. A pair of the same parent twice
        // says nothing about which one wins, so a seed giving few mixed pairs would make the test
        // empty.
        QVERIFY(mixed > 5);
    }
    // Parent 0 better: red ends 1.2 * 100 - 0.2 * 50 = 110 and 1.2 * 150 - 0.2 * 200 = 140.
    source(0).valeur = 2.0;
    std::srand(8);
    // Only some children come from the pair of both parents, so one child with the values worked
    // out above is enough.
    bool found = false;
    ops.croisement(source, target, QPoint(0, 2), QPoint(20, 50), bornes);
    for (int i = 20; i < 50; ++i)
        found = found || target(i).rouge == QPoint(110, 140);
    QVERIFY(found);
}

void TestSeuil::crossoverOf255Gives254()
{
    Seuil ops(nullptr, Kep::Tools::LARGE);
    const QPoint bornes[3] = {{0, 255}, {0, 255}, {0, 255}};
    Population source(50), target(50);
    // With equal parents every draw gives the same pair, so the result depends on the arithmetic
    // alone.
    for (int i = 0; i < 50; ++i)
        source(i) = candidate({255, 255}, {255, 255}, {255, 255}, 3.0);
    std::srand(2);
    ops.croisement(source, target, QPoint(0, 50), QPoint(20, 50), bornes);
    for (int i = 20; i < 50; ++i) {
        // Exactly, 1.2 * 255 - 0.2 * 255 is 255. In float the sum falls just below it, and the
        // cast drops the fraction, leaving 254. The test pins this rounding down, so rewriting the
        // formula will show here.
        QCOMPARE(target(i).rouge, QPoint(254, 254));
        QCOMPARE(target(i).vert, QPoint(254, 254));
        QCOMPARE(target(i).bleu, QPoint(254, 254));
    }
}

void TestSeuil::sortDescending_data()
{
    QTest::addColumn<QVector<double>>("scores");
    const double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("all equal") << QVector<double>(50, 4.0);
    QTest::newRow("all zero") << QVector<double>(50, 0.0);
    QVector<double> mixed;
    std::mt19937 gen(4);
    // Only the values 0 to 5 occur, so 50 entries are full of duplicates.
    for (int i = 0; i < 50; ++i)
        mixed.append(double(gen() % 6));
    QTest::newRow("few distinct") << mixed;
    QVector<double> withInf = mixed;
    // Two equal infinities must come first, and the huge but finite 1e300, placed last, right
    // after them.
    withInf[7] = inf;
    withInf[31] = inf;
    withInf[49] = 1e300;
    QTest::newRow("infinite") << withInf;
    QVector<double> ascending;
    for (int i = 0; i < 50; ++i)
        ascending.append(i * 0.5);
    QTest::newRow("ascending") << ascending;
    // The shortest ranges: a single exchange, and nothing to do.
    QTest::newRow("two") << QVector<double>{1.0, 2.0};
    QTest::newRow("one") << QVector<double>{3.0};
}

void TestSeuil::sortDescending()
{
    QFETCH(QVector<double>, scores);
    const int n = scores.size();
    Population pop(n + 2);
    for (int i = 0; i < n + 2; ++i) {
        pop(i) = candidate({i, i}, {0, 0}, {0, 0}, i < n ? scores[i] : -1.0);
        // The tag and both red limits hold the starting index, so an element moved only in part
        // shows as a mismatch between them.
        pop(i).origine = i;
    }
    // Only the range [0, n) is sorted; the two after it stay.
    Divers::triRapide(pop, QPoint(0, n));
    std::vector<int> tags;
    for (int i = 0; i < n; ++i) {
        if (i > 0)
            QVERIFY(pop(i - 1).valeur >= pop(i).valeur);
        QCOMPARE(pop(i).rouge.x(), pop(i).origine); // moved whole
        tags.push_back(pop(i).origine);
    }
    // Sorted, the tags must be 0 to n - 1 once each: none lost, none doubled. The order among
    // equal scores is left open.
    std::sort(tags.begin(), tags.end());
    for (int i = 0; i < n; ++i)
        QCOMPARE(tags[size_t(i)], i);
    QCOMPARE(pop(n).origine, n);
    QCOMPARE(pop(n + 1).origine, n + 1);
    QVector<double> sorted = scores;
    std::sort(sorted.begin(), sorted.end(), std::greater<double>());
    for (int i = 0; i < n; ++i)
        QCOMPARE(pop(i).valeur, sorted[i]);
}

// One run: the progress values, element 0 never worse from one generation to the next,
// and every score equal to the one counted directly over the picture.
void TestSeuil::runProgressBestAndExactScores()
{
    const Scene scene = ledScene(1);
    for (Kep::Tools::TYPE_HEURISTIQUE mode : {Kep::Tools::LARGE, Kep::Tools::FINE}) {
        Kep::DisplayCouleurs display;
        display.resize(640, 480);
        display.updateQImage(const_cast<QImage*>(&scene.picture));
        QRect widgetRects[3];
        for (int i = 0; i < 3; ++i) {
            // The 640 x 480 display shows the 320 x 240 picture at twice its size, so centres are
            // doubled to get widget coordinates.
            const cv::Point c = scene.centres[size_t(i)] * 2;
            widgetRects[i] = QRect(c.x - 24, c.y - 22, 49, 45);
            frame(&display, widgetRects[i]);
        }
        QRect rects[3];
        for (int i = 0; i < 3; ++i)
            rects[i] = Mesure::versImage(widgetRects[i], QSize(640, 480), scene.picture.size());
        // A second, separate measurement in REFERENCE mode, over the same picture and the same
        // frames converted to picture coordinates. It gives the scores against which those of the
        // search are checked.
        Mesure direct;
        direct.prepare(scene.picture, rects, Mesure::REFERENCE);

        Seuil seuil(&display, Kep::Tools::LARGE);
        // The object is built with LARGE in both passes, so the FINE pass also shows that
        // setHeuristique takes effect on the next run.
        seuil.setHeuristique(mode);
        seuil.setGraine(1234);
        std::mutex lock;
        QVector<double> best;
        int mismatches = 0;
        int unsorted = 0;
        int outOfStep = 0;
        seuil.setObservateur([&](int generation, const Population& pop) {
            int wrong = 0, order = 0;
            for (int i = 0; i < 50; ++i) {
                // evalue writes the score into the candidate it gets, so it works on a copy and
                // the population stays as the search made it.
                Individu check = pop(i);
                direct.evalue(check, mode);
                wrong += std::memcmp(&check.valeur, &pop(i).valeur, sizeof(double)) ? 1 : 0;
                order += i > 0 && pop(i - 1).valeur < pop(i).valeur ? 1 : 0;
            }
            std::lock_guard<std::mutex> l(lock);
            // Before the append, best.size() is the number of generations seen so far, so it
            // equals the generation only if they arrive as 0, 1, 2 and so on without a gap or
            // repeat.
            outOfStep += best.size() != generation ? 1 : 0;
            best.append(pop(0).valeur);
            mismatches += wrong;
            unsorted += order;
        });
        Run run;
        ETAPE(runSearch(seuil, run));

        // One value per generation, 200 in all: 0, then 1 to 99 twice each, then 100. Generation g
        // thus reports (g + 1) / 2, rounded down.
        QVector<int> expected{0};
        for (int v = 1; v < 100; ++v)
            expected << v << v;
        expected << 100;
        QCOMPARE(run.progress, expected);
        QVERIFY(!run.progressAfterEnd);

        std::lock_guard<std::mutex> l(lock);
        QCOMPARE(best.size(), 200);
        QCOMPARE(mismatches, 0);
        QCOMPARE(unsorted, 0);
        QCOMPARE(outOfStep, 0);
        // The best score may stand still but must not fall, which holds as long as the best
        // candidates are carried over to the next generation.
        for (int g = 1; g < 200; ++g)
            QVERIFY2(best[g] >= best[g - 1], qPrintable(QString::number(g)));
        QVERIFY(best.last() > 0);
        QCOMPARE(seuil.getIndividu()->valeur, best.last());

        // The threshold picture is the best candidate applied to the frozen frame.
        const QImage& shown = *seuil.getImageSeuil();
        QCOMPARE(shown.size(), scene.picture.size());
        QCOMPARE(shown.format(), QImage::Format_RGB32);
        // Works out each pixel afresh from the source picture: white inside the limits of the best
        // candidate, black outside. RGB32 pixels read as opaque, so they can be compared with qRgb
        // directly.
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                const bool in =
                    Divers::dansSeuil(QColor(scene.picture.pixel(x, y)), *seuil.getIndividu());
                QCOMPARE(shown.pixel(x, y), in ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
            }
        // The display's own picture is untouched.
        QCOMPARE(*display.image, scene.picture);
    }
}

void TestSeuil::sameSeedSameResult()
{
    const Scene scene = ledScene(2);
    Kep::DisplayCouleurs display;
    display.resize(320, 240);
    display.updateQImage(const_cast<QImage*>(&scene.picture));
    for (int i = 0; i < 3; ++i) {
        const cv::Point c = scene.centres[size_t(i)];
        frame(&display, QRect(c.x - 14, c.y - 12, 29, 25));
    }
    Seuil seuil(&display, Kep::Tools::LARGE);
    // Before any run, the limits are all zero and there is no threshold picture.
    QCOMPARE(seuil.getIndividu()->rouge, QPoint(0, 0));
    QCOMPARE(seuil.getIndividu()->vert, QPoint(0, 0));
    QCOMPARE(seuil.getIndividu()->bleu, QPoint(0, 0));
    QVERIFY(seuil.getImageSeuil()->isNull());
    // Kept to show, after two runs, that the search writes into the same object, so a pointer from
    // getIndividu() still holds the current result.
    Individu* result = seuil.getIndividu();

    seuil.setGraine(99);
    Run first;
    ETAPE(runSearch(seuil, first));
    // Copies, because the next run overwrites the object and the picture behind these pointers.
    const Individu a = *seuil.getIndividu();
    const QImage pictureA = *seuil.getImageSeuil();
    // The seed is not set again: it must apply anew to each run, not continue from where the first
    // one stopped.
    Run second;
    ETAPE(runSearch(seuil, second));
    QVERIFY(same(a, *seuil.getIndividu()));
    QCOMPARE(*seuil.getImageSeuil(), pictureA);
    QCOMPARE(seuil.getIndividu(), result);

    // Another seed may by chance lead to the same result, so only a complete run is asked for,
    // with its 200 progress values.
    seuil.setGraine(100);
    Run third;
    ETAPE(runSearch(seuil, third));
    QCOMPARE(third.progress.size(), 200);
}

void TestSeuil::thresholdSeparatesLeds_data()
{
    QTest::addColumn<unsigned>("seed");
    QTest::addColumn<int>("mode");
    QTest::newRow("large, seed 1") << 1u << int(Kep::Tools::LARGE);
    QTest::newRow("large, seed 2") << 2u << int(Kep::Tools::LARGE);
    QTest::newRow("large, seed 3") << 3u << int(Kep::Tools::LARGE);
}

void TestSeuil::thresholdSeparatesLeds()
{
    QFETCH(unsigned, seed);
    QFETCH(int, mode);
    const Scene scene = ledScene(seed + 10);
    Kep::DisplayCouleurs display;
    display.resize(640, 480);
    display.show();
    QVERIFY(QTest::qWaitForWindowExposed(&display));
    display.updateQImage(const_cast<QImage*>(&scene.picture));
    for (int i = 0; i < 3; ++i) {
        // The frames reach 26 widget pixels from the centre, 13 in the picture, so each holds a
        // whole disc of radius 9 with some background around it.
        const cv::Point c = scene.centres[size_t(i)] * 2;
        frame(&display, QRect(c.x - 26, c.y - 26, 53, 53));
    }
    // Only after the frames are drawn, since a disabled widget ignores mouse events.
    display.setEnabled(false);

    Seuil seuil(&display, static_cast<Kep::Tools::TYPE_HEURISTIQUE>(mode));
    seuil.setGraine(seed);
    Run run;
    ETAPE(runSearch(seuil, run));

    const QImage& shown = *seuil.getImageSeuil();
    int missed = 0, stray = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            double nearest = 1e9;
            for (const cv::Point& c : scene.centres)
                nearest = std::min(nearest, std::hypot(x - c.x, y - c.y));
            const bool white = shown.pixel(x, y) == qRgb(255, 255, 255);
            // The rim is left out: with radius 9, pixels up to 8 from a centre must be white and
            // those from 10 on black. In between, the drawn circle does not follow the exact
            // distance.
            if (nearest <= scene.radius - 1 && !white)
                ++missed;
            if (nearest >= scene.radius + 1 && white)
                ++stray;
        }
    QCOMPARE(missed, 0);
    QCOMPARE(stray, 0);
}

void TestSeuil::destructorWaitsForRun()
{
    const Scene scene = ledScene(4);
    Kep::DisplayCouleurs display;
    display.resize(320, 240);
    display.updateQImage(const_cast<QImage*>(&scene.picture));
    for (int i = 0; i < 3; ++i) {
        const cv::Point c = scene.centres[size_t(i)];
        frame(&display, QRect(c.x - 12, c.y - 12, 25, 25));
    }
    std::atomic<bool> ended{false};
    std::atomic<bool> started{false};
    auto* seuil = new Seuil(&display, Kep::Tools::LARGE);
    // These connections last until the QObject base is destroyed, after Seuil's own destructor has
    // run, so a calculTermine emitted while that destructor waits is still recorded.
    QObject::connect(
        seuil, &Seuil::rafraichitProgression, seuil, [&] { started = true; }, Qt::DirectConnection);
    QObject::connect(
        seuil, &Seuil::calculTermine, seuil, [&] { ended = true; }, Qt::DirectConnection);
    seuil->start();
    // Waits for the first progress value, so the thread is known to have begun its work before the
    // object is deleted.
    QTRY_VERIFY_WITH_TIMEOUT(started.load(), 60000);
    delete seuil;
    QVERIFY(ended.load());
}

void TestSeuil::runWithoutPicture()
{
    Kep::DisplayCouleurs display;
    Seuil seuil(&display, Kep::Tools::LARGE);
    Run run;
    // Without a picture or frames the run must still emit calculTermine and end, or runSearch
    // would time out; the results stay as they were before it.
    ETAPE(runSearch(seuil, run));
    QVERIFY(seuil.getImageSeuil()->isNull());
    QCOMPARE(seuil.getIndividu()->rouge, QPoint(0, 0));
}

ORVANE_TEST_MAIN(TestSeuil)
#include "test_seuil.moc"
