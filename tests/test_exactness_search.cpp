// SPDX-License-Identifier: GPL-3.0-or-later
// orvane-test: threads
// The colour search counts with an index instead of walking the samples; every count, and
// so every run, must come out exactly as with four cv::inRange and cv::countNonZero.
#include "support/Candidates.h"
#include "support/ReferenceSearch.h"
#include "support/Scenes.h"
#include "support/TestMain.h"

#include "Kep/Comptage.h"
#include "Kep/DisplayCouleurs.h"
#include "Kep/Seuil.h"

#include <cstring>
#include <random>
#include <vector>

using Kep::Comptage;
using Kep::Tools::Individu;
using Kep::Tools::TYPE_HEURISTIQUE;
using OrvTest::candidate;

Q_DECLARE_METATYPE(Kep::Comptage::Methode)
Q_DECLARE_METATYPE(Kep::Tools::TYPE_HEURISTIQUE)

namespace {

struct Picture {
    QImage image;
    QRect rects[3];
};

Picture fromScene(const OrvTest::LedScene& s)
{
    Picture p;
    p.image = OrvTest::toImage(s.frame);
    for (int i = 0; i < 3; ++i)
        p.rects[i] = s.rects[i];
    return p;
}

Picture picture(const QString& name)
{
    if (name == "glove")
        return fromScene(OrvTest::ledScene(160, 120, 4));
    if (name == "glove, large")
        return fromScene(OrvTest::ledScene(640, 480, 9));
    // Sensor noise as a webcam gives indoors: every channel holds many more values.
    if (name == "glove, noise 2")
        return fromScene(OrvTest::ledScene(160, 120, 5, cv::Point(), 2.0));
    if (name == "glove, noise 5")
        return fromScene(OrvTest::ledScene(160, 120, 6, cv::Point(), 5.0));
    if (name == "glove, large, noise 5")
        return fromScene(OrvTest::ledScene(640, 480, 11, cv::Point(), 5.0));
    if (name == "glove, clean")
        return fromScene(OrvTest::ledScene(160, 120, 3, cv::Point(), 0.0));
    if (name == "noise") {
        OrvTest::LedScene s;
        s.frame = OrvTest::noiseFrame(80, 60, 6);
        s.rects[0] = QRect(3, 4, 12, 9);
        s.rects[1] = QRect(30, 20, 10, 15);
        s.rects[2] = QRect(60, 40, 17, 11);
        return fromScene(s);
    }
    if (name == "framed 0..255")
        return fromScene(OrvTest::fullRangeScene(96, 72, 8));
    if (name == "overlapping") {
        // The display keeps its marks apart, but the measure does not rely on it.
        OrvTest::LedScene s;
        s.frame = OrvTest::noiseFrame(80, 60, 12);
        s.rects[0] = QRect(5, 5, 20, 15);
        s.rects[1] = QRect(15, 10, 20, 20);
        s.rects[2] = QRect(18, 8, 4, 30);
        return fromScene(s);
    }
    // One colour in the frames: every channel's framed range is a single value.
    OrvTest::LedScene s;
    s.frame = OrvTest::noiseFrame(64, 48, 10);
    s.rects[0] = QRect(2, 2, 6, 6);
    s.rects[1] = QRect(20, 10, 5, 7);
    s.rects[2] = QRect(40, 30, 8, 4);
    for (const QRect& r : s.rects)
        s.frame(cv::Rect(r.x(), r.y(), r.width(), r.height())).setTo(cv::Scalar(40, 200, 120));
    return fromScene(s);
}

// Candidates as the search makes them, others anywhere around the framed range (ends outside
// 0..255 included), and the edges: empty, single values, the whole byte.
std::vector<Individu> candidates(const QPoint* b, unsigned seed)
{
    std::vector<Individu> out;
    std::mt19937 gen(seed);
    OrvTest::appendSpreadCandidates(out, b, gen, {0, 3, 12, 300}, 80);
    OrvTest::appendSearchCandidates(out, b, seed, 10, 5);
    out.push_back(candidate({0, 255}, {0, 255}, {0, 255}));
    out.push_back(candidate({-50, 400}, {-1, 256}, {-9, 999}));
    out.push_back(candidate({256, 300}, {0, 255}, {0, 255}));
    out.push_back(candidate({0, 255}, {-9, -1}, {0, 255}));
    out.push_back(candidate({0, 255}, {0, 255}, {200, 100}));
    out.push_back(candidate(b[0], b[1], b[2]));
    for (int k = 0; k < 3; ++k) {
        QPoint lo[3] = {{0, 255}, {0, 255}, {0, 255}};
        QPoint hi[3] = {{0, 255}, {0, 255}, {0, 255}};
        lo[k] = QPoint(b[k].x(), b[k].x());
        hi[k] = QPoint(b[k].y(), b[k].y());
        out.push_back(candidate(lo[0], lo[1], lo[2]));
        out.push_back(candidate(hi[0], hi[1], hi[2]));
    }
    return out;
}

bool identical(const Individu& a, const Individu& b)
{
    return a.rouge == b.rouge && a.vert == b.vert && a.bleu == b.bleu && a.origine == b.origine &&
           std::memcmp(&a.valeur, &b.valeur, sizeof(double)) == 0;
}

QString text(const Individu& c)
{
    return QStringLiteral("(%1,%2) (%3,%4) (%5,%6) valeur %7 origine %8")
        .arg(c.rouge.x())
        .arg(c.rouge.y())
        .arg(c.vert.x())
        .arg(c.vert.y())
        .arg(c.bleu.x())
        .arg(c.bleu.y())
        .arg(c.valeur, 0, 'g', 17)
        .arg(c.origine);
}

} // namespace

class TestExactnessSearch : public QObject {
    Q_OBJECT
private slots:
    void countsEqualInRange_data();
    void countsEqualInRange();
    void slicesCountEveryRedInterval_data();
    void slicesCountEveryRedInterval();
    void indexKeepsWithinBudget();
    void runEqualsReferenceRun_data();
    void runEqualsReferenceRun();
};

void TestExactnessSearch::countsEqualInRange_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<Comptage::Methode>("method");
    for (const char* name : {"glove", "glove, clean", "glove, noise 2", "glove, noise 5", "noise",
                             "framed 0..255", "one colour", "overlapping"}) {
        QTest::addRow("%s, cheapest", name) << QString(name) << Comptage::AUCUNE;
        QTest::addRow("%s, table", name) << QString(name) << Comptage::TABLE;
        QTest::addRow("%s, bits", name) << QString(name) << Comptage::BITS;
        QTest::addRow("%s, slices", name) << QString(name) << Comptage::TRANCHES;
    }
}

// Each sample's index gives, candidate by candidate, the count of cv::inRange.
void TestExactnessSearch::countsEqualInRange()
{
    QFETCH(QString, name);
    QFETCH(Comptage::Methode, method);
    const Picture p = picture(name);
    const OrvTest::ReferenceMeasure reference(p.image, p.rects);
    const std::vector<Individu> all = candidates(reference.bornes(), 17);

    for (int s = 0; s < 4; ++s) {
        Comptage index;
        QVERIFY(index.construit(reference.sample(s), size_t(512) << 20, 9005, method));
        if (method != Comptage::AUCUNE)
            QCOMPARE(index.getMethode(), method);
        bool partial = false;
        for (const Individu& c : all) {
            double h[4];
            reference.count(c, h);
            const double fast = index.compte({c.rouge.x(), c.rouge.y()}, {c.vert.x(), c.vert.y()},
                                             {c.bleu.x(), c.bleu.y()});
            if (fast != h[s])
                QFAIL(qPrintable(QStringLiteral("sample %1, %2: %3 instead of %4")
                                     .arg(s)
                                     .arg(text(c))
                                     .arg(fast)
                                     .arg(h[s])));
            partial = partial || (h[s] > 0 && h[s] < reference.size(s));
        }
        // The comparison means something only if some candidates take part of the sample.
        QVERIFY2(partial || name == "one colour", qPrintable(QString::number(s)));
    }
}

void TestExactnessSearch::slicesCountEveryRedInterval_data()
{
    QTest::addColumn<int>("reds");
    // Around the cuts every BLOC red values: just below, on and just above one, two and three
    // of them, and every byte value.
    for (int reds : {1, Comptage::BLOC - 1, Comptage::BLOC, Comptage::BLOC + 1, 2 * Comptage::BLOC,
                     3 * Comptage::BLOC + 5, 256})
        QTest::addRow("%d red values", reds) << reds;
}

// A count by slices takes the nearer cut at each end of the red interval, or none; every red
// interval, whatever the ends, must give the count of cv::inRange.
void TestExactnessSearch::slicesCountEveryRedInterval()
{
    QFETCH(int, reds);
    const int n = 1500;
    cv::Mat sample(1, n, CV_8UC3);
    std::mt19937 gen(static_cast<unsigned>(reds));
    const int pasRouge = reds == 256 ? 1 : 255 / reds;
    for (int i = 0; i < n; ++i) {
        // Every red value at least once; green and blue in clusters, as colours are.
        const int r = (i < reds ? i : int(gen() % unsigned(reds))) * pasRouge;
        const int centre = 40 + 60 * int(gen() % 3u);
        sample.at<cv::Vec3b>(0, i) = cv::Vec3b(uchar(centre + int(gen() % 30u)),
                                               uchar(centre / 2 + int(gen() % 50u)), uchar(r));
    }
    Comptage index;
    QVERIFY(index.construit(sample, size_t(64) << 20, 9005, Comptage::TRANCHES));
    QCOMPARE(index.getMethode(), Comptage::TRANCHES);
    QCOMPARE(index.memoire(), Comptage::memoireTranches(sample));

    const int top = (reds - 1) * pasRouge;
    const Comptage::Plage autres[][2] = {{{0, 255}, {0, 255}}, {{50, 120}, {45, 90}}};
    for (const auto& gb : autres)
        for (int a = -1; a <= top + 2; ++a)
            for (int b = a - 1; b <= top + 2; ++b) {
                cv::Mat mask;
                cv::inRange(sample, cv::Scalar(gb[1].bas, gb[0].bas, a),
                            cv::Scalar(gb[1].haut, gb[0].haut, b), mask);
                const std::uint32_t expected = std::uint32_t(cv::countNonZero(mask));
                const std::uint32_t fast = index.compte({a, b}, gb[0], gb[1]);
                if (fast != expected)
                    QFAIL(qPrintable(QStringLiteral("red %1..%2, green %3..%4: %5 instead of %6")
                                         .arg(a)
                                         .arg(b)
                                         .arg(gb[0].bas)
                                         .arg(gb[0].haut)
                                         .arg(fast)
                                         .arg(expected)));
            }
}

void TestExactnessSearch::indexKeepsWithinBudget()
{
    const Picture p = picture("noise");
    const OrvTest::ReferenceMeasure reference(p.image, p.rects);
    const cv::Mat& outside = reference.sample(3);
    const size_t table = Comptage::memoireTable(outside);
    const size_t bits = Comptage::memoireBits(outside);
    QVERIFY(table > bits);

    Comptage index;
    QVERIFY(index.construit(outside, table, 9005, Comptage::TABLE));
    QCOMPARE(index.memoire(), table);
    QVERIFY(!index.construit(outside, table - 1, 9005, Comptage::TABLE));
    QCOMPARE(index.getMethode(), Comptage::AUCUNE);
    QCOMPARE(index.memoire(), size_t(0));
    // Without room for the table the bit sets are used, and without room for either nothing.
    QVERIFY(index.construit(outside, table - 1, 9005));
    QCOMPARE(index.getMethode(), Comptage::BITS);
    QCOMPARE(index.memoire(), bits);
    QVERIFY(!index.construit(outside, bits - 1, 9005));
    QCOMPARE(index.memoire(), size_t(0));
    QCOMPARE(index.compte({0, 255}, {0, 255}, {0, 255}), 0u);
}

void TestExactnessSearch::runEqualsReferenceRun_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<TYPE_HEURISTIQUE>("mode");
    QTest::addColumn<int>("zoom");
    for (const char* name : {"glove", "glove, noise 2", "glove, noise 5", "glove, large, noise 5",
                             "noise", "framed 0..255", "one colour", "overlapping"}) {
        QTest::addRow("%s, large", name) << QString(name) << Kep::Tools::LARGE << 1;
        QTest::addRow("%s, fine", name) << QString(name) << Kep::Tools::FINE << 1;
    }
    QTest::newRow("glove, widget twice the picture") << QString("glove") << Kep::Tools::LARGE << 2;
    QTest::newRow("glove, 640x480") << QString("glove, large") << Kep::Tools::LARGE << 1;
}

// A whole run of the program's search, seeded, against the same run scored plainly: the same
// best candidate bit for bit, the same best score after every generation, the same threshold
// picture and the same progress signals, before the end signal.
void TestExactnessSearch::runEqualsReferenceRun()
{
    QFETCH(QString, name);
    QFETCH(TYPE_HEURISTIQUE, mode);
    QFETCH(int, zoom);
    const Picture p = picture(name);
    const unsigned seed = 1234u + unsigned(qHash(name));

    Kep::DisplayCouleurs zone;
    zone.resize(p.image.size() * zoom);
    QImage copy = p.image;
    zone.updateQImage(&copy);
    for (int i = 0; i < 3; ++i) {
        const QRect& r = p.rects[i];
        zone.rectangles[i]->rectangle() =
            QRect(r.x() * zoom, r.y() * zoom, r.width() * zoom, r.height() * zoom);
        zone.rectangles[i]->existe() = true;
    }
    Kep::Seuil seuil(&zone, Kep::Tools::LARGE);
    seuil.setHeuristique(mode);
    seuil.setGraine(seed);
    QVector<double> best;
    seuil.setObservateur(
        [&best](int, const Kep::Tools::Population& pop) { best.append(pop(0).valeur); });
    QVector<int> emitted;
    connect(
        &seuil, &Kep::Seuil::rafraichitProgression, &seuil,
        [&emitted](int v) { emitted.append(v); }, Qt::DirectConnection);
    connect(
        &seuil, &Kep::Seuil::calculTermine, &seuil, [&emitted] { emitted.append(-1); },
        Qt::DirectConnection);
    seuil.start();
    QVERIFY(seuil.wait(600000));

    const OrvTest::SearchOutcome ref = OrvTest::referenceSearch(p.image, p.rects, mode, seed);
    QVERIFY2(identical(*seuil.getIndividu(), ref.best),
             qPrintable(text(*seuil.getIndividu()) + " instead of " + text(ref.best)));
    QCOMPARE(best.size(), ref.bestScores.size());
    for (int g = 0; g < best.size(); ++g)
        QVERIFY2(std::memcmp(&best[g], &ref.bestScores[g], sizeof(double)) == 0,
                 qPrintable(QStringLiteral("generation %1: %2 instead of %3")
                                .arg(g)
                                .arg(best[g], 0, 'g', 17)
                                .arg(ref.bestScores[g], 0, 'g', 17)));
    QCOMPARE(seuil.getImageSeuil()->convertToFormat(QImage::Format_RGB32), ref.picture);
    QVector<int> expected = ref.progress;
    expected.append(-1);
    QCOMPARE(emitted, expected);
    // A threshold that picks nothing or everything would make the comparison weak.
    const QImage& t = ref.picture;
    int white = 0;
    for (int y = 0; y < t.height(); ++y)
        for (int x = 0; x < t.width(); ++x)
            white += t.pixel(x, y) == qRgb(255, 255, 255) ? 1 : 0;
    QVERIFY(white > 0 && white < t.width() * t.height());
}

ORVANE_TEST_MAIN(TestExactnessSearch)
#include "test_exactness_search.moc"
