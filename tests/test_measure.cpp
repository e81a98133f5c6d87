// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/Candidates.h"
#include "support/Scenes.h"
#include "support/TestMain.h"

#include "Kep/Mesure.h"

#include <QColor>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

using Kep::Mesure;
using Kep::Tools::Individu;
using OrvTest::candidate;

// Checks Kep::Mesure, which counts how many pixels of a picture fall inside a candidate's red,
// green and blue ranges. A test hands prepare() a picture, three rectangles and a method. Samples
// 0 to 2 are then the rectangles and sample 3 is whatever lies outside them, and compte() or
// compteReference() writes one count per sample. The direct count is the yardstick for the faster
// methods, and candidates are built around the framed range, so prepare() has to come before both.
// Separate tests cover the mapping of rectangles to the picture, the score made from the counts,
// and the black and white threshold picture.
Q_DECLARE_METATYPE(Kep::Mesure::Methode)

namespace {

// Draws each channel independently between lo and hi, both ends included. The generator is local
// and seeded by the caller, so a given build gets the same picture on every run and a failing row
// can be replayed.
QImage noise(int w, int h, unsigned seed, int lo = 0, int hi = 255)
{
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> d(lo, hi);
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb(d(gen), d(gen), d(gen)));
    return img;
}

// Repaints the pixels of r with colours drawn from the palette. The palette must hold at least one
// colour, since size() - 1 would wrap around to a huge index, and r must lie inside the picture
// because setPixel() does not accept outside positions.
void fill(QImage& img, const QRect& r, const std::vector<QRgb>& palette, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_int_distribution<size_t> d(0, palette.size() - 1);
    // QRect::right() and bottom() are the last column and row inside the rectangle, hence <=
    // rather than <.
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            img.setPixel(x, y, palette[d(gen)]);
}

struct Cas {
    QImage picture;
    QRect rects[3];
};

// Candidates like the search makes (from its own operators) and others anywhere around
// the framed range, including ends outside 0..255.
std::vector<Individu> candidates(const Mesure& m, unsigned seed)
{
    std::vector<Individu> out;
    // Points at three ranges, red, green then blue, with the low end in x and the high end in y.
    // They describe the framed pixels, so m must already be prepared.
    const QPoint* b = m.getBornes();
    std::mt19937 gen(seed);
    OrvTest::appendSpreadCandidates(out, b, gen, {0, 2, 9, 300}, 60);
    OrvTest::appendSearchCandidates(out, b, seed, 8, 7);
    // Takes the whole colour cube, so each count must come out as the full sample size.
    out.push_back(candidate({0, 255}, {0, 255}, {0, 255}));
    // No 8-bit red reaches 256, so this one must count nothing although its green and blue ranges
    // are full.
    out.push_back(candidate({256, 300}, {0, 255}, {0, 255}));
    // The same at the other end: green lies wholly below 0, which would go wrong if a table were
    // indexed with the raw ends.
    out.push_back(candidate({0, 255}, {-9, -1}, {0, 255}));
    // The framed range itself takes every pixel of samples 0 to 2, and from sample 3 just those
    // that happen to fall within it.
    out.push_back(candidate(b[0], b[1], b[2]));
    return out;
}

} // namespace

// Qt Test pairs a slot with the one of the same name ending in _data, which fills the rows first.
// Renaming one without the other leaves the test without its rows.
class TestMeasure : public QObject {
    Q_OBJECT
private slots:
    void rectanglesToPicture_data();
    void rectanglesToPicture();
    void samplesAndBornes();
    void scores_data();
    void scores();
    void dansSeuilBounds_data();
    void dansSeuilBounds();
    void thresholdPicture();
    void redAbove255AcceptsNothing();
    void fastCountsEqualDirectCounts_data();
    void fastCountsEqualDirectCounts();
    void noisyOutsideCountedBySlices_data();
    void noisyOutsideCountedBySlices();
};

// Rows give a rectangle in widget coordinates, the two sizes, and the rectangle expected in
// picture coordinates. Positions and sizes are scaled by picture over widget and truncated, then
// kept within the picture.
void TestMeasure::rectanglesToPicture_data()
{
    QTest::addColumn<QRect>("widgetRect");
    QTest::addColumn<QSize>("widget");
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QRect>("expected");
    const QSize big(640, 480), small(320, 240);
    // Halving gives x = 101 / 2 = 50, y = 51 / 2 = 25 and width 3 / 2 = 1. The height 1 / 2 = 0 is
    // raised to 1 so that the sample keeps a pixel.
    QTest::newRow("half size, thin") << QRect(101, 51, 3, 1) << big << small << QRect(50, 25, 1, 1);
    QTest::newRow("half size") << QRect(100, 60, 41, 30) << big << small << QRect(50, 30, 20, 15);
    QTest::newRow("same size") << QRect(101, 51, 3, 1) << big << big << QRect(101, 51, 3, 1);
    QTest::newRow("same size, whole")
        << QRect(0, 0, 640, 480) << big << big << QRect(0, 0, 640, 480);
    QTest::newRow("last pixel") << QRect(639, 479, 1, 1) << big << small << QRect(319, 239, 1, 1);
    QTest::newRow("double size") << QRect(10, 20, 5, 1) << small << big << QRect(20, 40, 10, 2);
    // The corner is inside, so the size alone shrinks: 640 - 600 = 40 columns and 480 - 400 = 80
    // rows are left.
    QTest::newRow("past the edge")
        << QRect(600, 400, 100, 100) << big << big << QRect(600, 400, 40, 80);
    // With the corner itself outside, the result falls back to the last pixel, (639, 479), one
    // pixel in size.
    QTest::newRow("outside the picture")
        << QRect(700, 500, 10, 10) << big << big << QRect(639, 479, 1, 1);
    // An empty rectangle still yields one pixel, so the result is never empty.
    QTest::newRow("untouched slot") << QRect(0, 0, 0, 0) << big << small << QRect(0, 0, 1, 1);
}

void TestMeasure::rectanglesToPicture()
{
    QFETCH(QRect, widgetRect);
    QFETCH(QSize, widget);
    QFETCH(QSize, picture);
    QFETCH(QRect, expected);
    const QRect r = Mesure::versImage(widgetRect, widget, picture);
    QCOMPARE(r, expected);
    // This holds for any row, whatever the expected value: contains() is false for an empty
    // rectangle as well as for one that sticks out.
    QVERIFY(QRect(QPoint(0, 0), picture).contains(r));
}

void TestMeasure::samplesAndBornes()
{
    // Every pixel its own colour; rectangles 0 and 1 share pixel (1, 1).
    QImage img(6, 4, QImage::Format_RGB32);
    // Red alone tells the pixels apart: a column adds 30 and a row at most 3, so no two positions
    // share a value. The highest is 10 + 150 + 3 = 163.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            img.setPixel(x, y, qRgb(10 + x * 30 + y, 100 + y * 20, 250 - x * 10 - y));
    // Four, four and one pixels with one shared make 4 + 4 - 1 + 1 = 8 distinct framed pixels.
    const QRect rects[3] = {QRect(0, 0, 2, 2), QRect(1, 1, 2, 2), QRect(5, 3, 1, 1)};
    for (Mesure::Methode method :
         {Mesure::REFERENCE, Mesure::HISTOGRAMME, Mesure::BITS, Mesure::TRANCHES}) {
        Mesure m;
        m.prepare(img, rects, method);
        QCOMPARE(m.getMethode(), method);
        QCOMPARE(m.getTaille(0), 4);
        QCOMPARE(m.getTaille(1), 4);
        QCOMPARE(m.getTaille(2), 1);
        // The shared pixel is removed once from the outside sample, although it belongs to both
        // framed samples: 24 - 8 = 16.
        QCOMPARE(m.getTaille(3), 24 - 8);

        // Framed red: x in 0..2 and (5, 3); green: y in 0..3; blue likewise.
        QCOMPARE(m.getBornes()[0], QPoint(10, 10 + 5 * 30 + 3));
        QCOMPARE(m.getBornes()[1], QPoint(100, 160));
        // Blue falls as x and y grow, so its lowest framed value, 197, is at (5, 3) and its
        // highest, 250, at (0, 0).
        QCOMPARE(m.getBornes()[2], QPoint(250 - 50 - 3, 250));

        // Builds a candidate whose ranges have equal ends. Ends are inclusive and colours unique
        // here, so it accepts exactly the pixel at (x, y).
        auto only = [&](int x, int y) {
            const QColor c(img.pixel(x, y));
            return candidate({c.red(), c.red()}, {c.green(), c.green()}, {c.blue(), c.blue()});
        };
        double h[4];
        using Count = void (Mesure::*)(const Individu&, double*) const;
        // Both counting functions go through the same expectations, since a mistake in the direct
        // count would otherwise spoil the tests that use it as yardstick.
        for (Count count : {Count(&Mesure::compte), Count(&Mesure::compteReference)}) {
            (m.*count)(only(1, 1), h);
            // Pixel (1, 1) is in both overlapping rectangles and must be counted in each.
            QCOMPARE(std::vector<double>(h, h + 4), (std::vector<double>{1, 1, 0, 0}));
            (m.*count)(only(5, 3), h);
            QCOMPARE(std::vector<double>(h, h + 4), (std::vector<double>{0, 0, 1, 0}));
            (m.*count)(only(4, 0), h);
            QCOMPARE(std::vector<double>(h, h + 4), (std::vector<double>{0, 0, 0, 1}));
            // The samples keep the channels apart: red and blue swapped matches nothing.
            Individu swapped = only(1, 1);
            // Pixel (1, 1) has red 41 and blue 239. Once swapped, the candidate wants red 239,
            // above the picture's highest red of 163.
            std::swap(swapped.rouge, swapped.bleu);
            (m.*count)(swapped, h);
            QCOMPARE(h[0] + h[1] + h[2] + h[3], 0.0);
            (m.*count)(candidate({0, 255}, {0, 255}, {0, 255}), h);
            // The counts add up to 25 for 24 pixels, because the shared pixel counts twice.
            QCOMPARE(std::vector<double>(h, h + 4), (std::vector<double>{4, 4, 1, 16}));
        }
    }
}

// Rows give the mode, the four counts h, the three framed sample sizes n and the score expected.
void TestMeasure::scores_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QVector<double>>("h");
    QTest::addColumn<QVector<int>>("n");
    QTest::addColumn<double>("expected");
    const double inf = std::numeric_limits<double>::infinity();
    // The framed counts are added and divided by the outside count plus one: (100 + 80 + 60) / (9
    // + 1) = 24.
    QTest::newRow("large") << 0 << QVector<double>{100, 80, 60, 9} << QVector<int>{500, 500, 500}
                           << 24.0;
    // The plus one keeps the division defined when nothing outside is taken: 3 / (0 + 1) = 3.
    QTest::newRow("large, nothing outside")
        << 0 << QVector<double>{1, 1, 1, 0} << QVector<int>{5, 5, 5} << 3.0;
    QTest::newRow("fine") << 1 << QVector<double>{10, 20, 30, 5} << QVector<int>{100, 100, 100}
                          << 122.474487;
    // The three counts equal the three sizes, so no framed pixel is missed and the score is
    // positive infinity, even with 3 pixels taken outside.
    QTest::newRow("fine, all in range")
        << 1 << QVector<double>{40, 50, 60, 3} << QVector<int>{40, 50, 60} << inf;
    QTest::newRow("fine, none in range")
        << 1 << QVector<double>{0, 0, 0, 12} << QVector<int>{40, 50, 60} << 0.0;
    // A mode that is neither 0 nor 1 must leave the score as it was, here the 5.5 that scores()
    // sets beforehand.
    QTest::newRow("other mode") << 7 << QVector<double>{1, 2, 3, 4} << QVector<int>{9, 9, 9} << 5.5;
}

void TestMeasure::scores()
{
    QFETCH(int, mode);
    QFETCH(QVector<double>, h);
    QFETCH(QVector<int>, n);
    QFETCH(double, expected);
    Individu c;
    c.valeur = 5.5;
    Mesure::note(c, h.constData(), n.constData(), static_cast<Kep::Tools::TYPE_HEURISTIQUE>(mode));
    // Infinity needs its own branch: infinity minus infinity is not a number, and the tolerance
    // check below would fail on it.
    if (std::isinf(expected))
        QVERIFY(std::isinf(c.valeur) && c.valeur > 0);
    else
        QVERIFY2(std::fabs(c.valeur - expected) < 1e-5, qPrintable(QString::number(c.valeur)));
}

// Both ends of a range belong to it. The refused rows push one channel a single unit past an end
// and keep the other two in the middle, so a failure points at one comparison.
void TestMeasure::dansSeuilBounds_data()
{
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<bool>("inside");
    // Candidate: red 10..20, green 30..40, blue 50..60.
    QTest::newRow("all lowest") << QColor(10, 30, 50) << true;
    QTest::newRow("all highest") << QColor(20, 40, 60) << true;
    QTest::newRow("mixed ends") << QColor(20, 30, 60) << true;
    QTest::newRow("red below") << QColor(9, 35, 55) << false;
    QTest::newRow("red above") << QColor(21, 35, 55) << false;
    QTest::newRow("green below") << QColor(15, 29, 55) << false;
    QTest::newRow("green above") << QColor(15, 41, 55) << false;
    QTest::newRow("blue below") << QColor(15, 35, 49) << false;
    QTest::newRow("blue above") << QColor(15, 35, 61) << false;
}

void TestMeasure::dansSeuilBounds()
{
    QFETCH(QColor, colour);
    QFETCH(bool, inside);
    QCOMPARE(Kep::Tools::Divers::dansSeuil(colour, candidate({10, 20}, {30, 40}, {50, 60})),
             inside);
}

void TestMeasure::thresholdPicture()
{
    // Starts from ARGB32 so that the format check below proves seuille() turns the picture into
    // RGB32.
    const QImage original = noise(37, 23, 5).convertToFormat(QImage::Format_ARGB32);
    // seuille() rewrites its argument in place. The untouched original stays as the source for the
    // expected colours.
    QImage img = original;
    const Individu c = candidate({40, 200}, {0, 150}, {100, 255});
    Mesure::seuille(img, c);
    QCOMPARE(img.format(), QImage::Format_RGB32);
    QCOMPARE(img.size(), original.size());
    int white = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const bool in = Kep::Tools::Divers::dansSeuil(QColor(original.pixel(x, y)), c);
            QCOMPARE(img.pixel(x, y), in ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
            white += in ? 1 : 0;
        }
    // Without pixels of both kinds, a function painting everything one colour could pass.
    QVERIFY(white > 0 && white < img.width() * img.height());
}

void TestMeasure::redAbove255AcceptsNothing()
{
    QImage img(20, 10, QImage::Format_RGB32);
    // White and pure red both have red 255, so the red range alone decides for the whole picture.
    img.fill(qRgb(255, 255, 255));
    for (int x = 0; x < 20; x += 2)
        img.setPixel(x, 3, qRgb(255, 0, 0));
    const QRect rects[3] = {QRect(0, 0, 4, 4), QRect(6, 0, 4, 4), QRect(12, 0, 4, 4)};
    // Lowering 256 to 255 to fit a table would make this candidate accept all 200 pixels instead
    // of none.
    const Individu above = candidate({256, 300}, {0, 255}, {0, 255});
    for (Mesure::Methode method :
         {Mesure::REFERENCE, Mesure::HISTOGRAMME, Mesure::BITS, Mesure::TRANCHES}) {
        Mesure m;
        m.prepare(img, rects, method);
        double h[4];
        m.compte(above, h);
        QCOMPARE(h[0] + h[1] + h[2] + h[3], 0.0);
        m.compteReference(above, h);
        QCOMPARE(h[0] + h[1] + h[2] + h[3], 0.0);
        // One unit lower, every pixel counts.
        m.compte(candidate({255, 300}, {0, 255}, {0, 255}), h);
        // Red now starts at 255, and the upper end of 300 must do no harm. The rectangles do not
        // overlap, so 3 x 16 framed and 152 outside pixels make 200.
        QCOMPARE(h[0] + h[1] + h[2] + h[3], 200.0);
    }
    QImage picture = img;
    Mesure::seuille(picture, above);
    QImage black(20, 10, QImage::Format_RGB32);
    black.fill(qRgb(0, 0, 0));
    QCOMPARE(picture, black);
}

void TestMeasure::fastCountsEqualDirectCounts_data()
{
    QTest::addColumn<QImage>("picture");
    QTest::addColumn<QRect>("r0");
    QTest::addColumn<QRect>("r1");
    QTest::addColumn<QRect>("r2");
    // "wanted" goes to prepare() and "used" is what getMethode() must then report, so rows check
    // the choice as well as the counts.
    QTest::addColumn<Mesure::Methode>("wanted");
    QTest::addColumn<Mesure::Methode>("used");

    const QImage random = noise(64, 48, 1);
    const QRect a(2, 2, 10, 8), b(20, 5, 12, 12), c(40, 30, 15, 10);
    QTest::newRow("noise") << random << a << b << c << Mesure::AUTO << Mesure::BITS;
    QTest::newRow("noise, tables wanted")
        << random << a << b << c << Mesure::HISTOGRAMME << Mesure::HISTOGRAMME;

    // Framed pixels black, white and between: the framed range is all of 0..255.
    QImage spans = noise(50, 40, 2, 60, 200);
    fill(spans, a, {qRgb(0, 0, 0), qRgb(255, 255, 255), qRgb(128, 7, 250)}, 3);
    fill(spans, b.intersected(spans.rect()), {qRgb(255, 0, 255), qRgb(3, 254, 1)}, 4);
    // The third rectangle is not c here: c ends at column 54 and this picture is 50 wide.
    QTest::newRow("framed 0..255")
        << spans << a << b << QRect(30, 30, 5, 5) << Mesure::AUTO << Mesure::BITS;

    // A few framed colours close together, outside pixels anywhere.
    QImage few = noise(60, 40, 5);
    const std::vector<QRgb> leds = {qRgb(100, 120, 110), qRgb(104, 118, 115), qRgb(99, 125, 112),
                                    qRgb(101, 121, 111)};
    fill(few, QRect(3, 3, 8, 8), leds, 6);
    fill(few, QRect(20, 3, 8, 8), leds, 7);
    fill(few, QRect(40, 20, 8, 8), leds, 8);
    // Asking for BITS and leaving the choice to AUTO must end in the same method, so a change in
    // how AUTO chooses shows up here.
    for (auto method : {Mesure::AUTO, Mesure::BITS})
        QTest::addRow("few colours %s", method == Mesure::AUTO ? "auto" : "bits")
            << few << QRect(3, 3, 8, 8) << QRect(20, 3, 8, 8) << QRect(40, 20, 8, 8) << method
            << Mesure::BITS;

    // Every framed pixel has the same blue, so candidates' blue ends drift outside it.
    QImage flat = noise(60, 40, 9);
    std::vector<QRgb> flatBlue;
    // Red runs from 60 to 93 and green from 90 down to 68 while blue stays at 77, giving a framed
    // blue range of a single value.
    for (int i = 0; i < 12; ++i)
        flatBlue.push_back(qRgb(60 + i * 3, 90 - i * 2, 77));
    fill(flat, QRect(0, 0, 10, 10), flatBlue, 10);
    fill(flat, QRect(15, 0, 10, 10), flatBlue, 11);
    fill(flat, QRect(30, 30, 10, 10), flatBlue, 12);
    for (auto method : {Mesure::AUTO, Mesure::BITS})
        QTest::addRow("one blue %s", method == Mesure::AUTO ? "auto" : "bits")
            << flat << QRect(0, 0, 10, 10) << QRect(15, 0, 10, 10) << QRect(30, 30, 10, 10)
            << method << Mesure::BITS;

    // Smooth colours whose highest values are 234, 232 and 204, so no channel passes 255.
    const QImage gradient = [] {
        QImage img(40, 30, QImage::Format_RGB32);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x)
                img.setPixel(x, y, qRgb(x * 6, y * 8, (x + y) * 3));
        return img;
    }();
    // Pixel (12, 10) lies in all three rectangles, so an index that files a pixel under a single
    // sample would miscount.
    for (auto method : {Mesure::AUTO, Mesure::BITS})
        QTest::addRow("overlapping %s", method == Mesure::AUTO ? "auto" : "bits")
            << gradient << QRect(5, 5, 10, 10) << QRect(10, 10, 10, 10) << QRect(12, 8, 3, 9)
            << method << Mesure::BITS;
    // The rectangles tile the picture: 600 + 300 + 300 = 1200 = 40 x 30. Sample 3 is empty and
    // must count 0.
    QTest::newRow("nothing outside") << gradient << QRect(0, 0, 20, 30) << QRect(20, 0, 20, 15)
                                     << QRect(20, 15, 20, 15) << Mesure::AUTO << Mesure::BITS;
    QTest::newRow("full size picture")
        << noise(640, 480, 13) << QRect(100, 100, 30, 30) << QRect(300, 200, 25, 20)
        << QRect(500, 400, 20, 20) << Mesure::AUTO << Mesure::AUTO;

    // A webcam picture of the glove with sensor noise, counted by slices of red values.
    const OrvTest::LedScene glove = OrvTest::ledScene(320, 240, 3, cv::Point(), 5.0);
    for (auto method : {Mesure::AUTO, Mesure::TRANCHES})
        QTest::addRow("glove with sensor noise %s", method == Mesure::AUTO ? "auto" : "slices")
            << OrvTest::toImage(glove.frame) << glove.rects[0] << glove.rects[1] << glove.rects[2]
            << method << (method == Mesure::AUTO ? Mesure::AUTO : Mesure::TRANCHES);
    // The same picture as the first row, where AUTO settles on BITS. Here the slices are forced on
    // it.
    QTest::newRow("noise, slices wanted")
        << random << a << b << c << Mesure::TRANCHES << Mesure::TRANCHES;
}

// Every count of the fast method equals the direct one, candidate by candidate.
void TestMeasure::fastCountsEqualDirectCounts()
{
    QFETCH(QImage, picture);
    QFETCH(QRect, r0);
    QFETCH(QRect, r1);
    QFETCH(QRect, r2);
    QFETCH(Mesure::Methode, wanted);
    QFETCH(Mesure::Methode, used);
    const QRect rects[3] = {r0, r1, r2};
    Mesure m;
    m.prepare(picture, rects, wanted);
    QCOMPARE(m.getMethode(), used);

    // The candidates depend on the framed range, so they are made after prepare().
    const std::vector<Individu> all = candidates(m, 21);
    bool partial[4] = {false, false, false, false};
    for (const Individu& c : all) {
        double fast[4], direct[4];
        m.compte(c, fast);
        m.compteReference(c, direct);
        for (int s = 0; s < 4; ++s) {
            // Counts are whole numbers held in doubles, so exact comparison is right. QFAIL is
            // used to print the candidate's six ends, without which a mismatch could not be
            // reproduced.
            if (fast[s] != direct[s])
                QFAIL(qPrintable(QString("sample %1 of (%2,%3) (%4,%5) (%6,%7): %8 instead of %9")
                                     .arg(s)
                                     .arg(c.rouge.x())
                                     .arg(c.rouge.y())
                                     .arg(c.vert.x())
                                     .arg(c.vert.y())
                                     .arg(c.bleu.x())
                                     .arg(c.bleu.y())
                                     .arg(fast[s])
                                     .arg(direct[s])));
            // Notes that a candidate took some but not all of the sample. Empty or full counts
            // alone would hide errors at the range ends.
            partial[s] = partial[s] || (direct[s] > 0 && direct[s] < m.getTaille(s));
        }
    }
    // Some candidates must take part of each sample for the comparison to mean something.
    for (int s = 0; s < 4; ++s)
        QVERIFY(partial[s] || m.getTaille(s) == 0);
}

void TestMeasure::noisyOutsideCountedBySlices_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<double>("sigma");
    QTest::newRow("640x480, sigma 2") << QSize(640, 480) << 2.0;
    QTest::newRow("640x480, sigma 5") << QSize(640, 480) << 5.0;
    QTest::newRow("1920x1080, sigma 5") << QSize(1920, 1080) << 5.0;
}

// Sensor noise spreads the outside pixels over millions of colour cells: the table of
// cumulative counts would grow with the cube of the distinct values, the slices only with the
// pixels, so the cheapest index there is the slices.
void TestMeasure::noisyOutsideCountedBySlices()
{
    QFETCH(QSize, size);
    QFETCH(double, sigma);
    const OrvTest::LedScene glove =
        OrvTest::ledScene(size.width(), size.height(), 8, cv::Point(), sigma);
    Mesure m;
    // No method is passed, so the choice is left to prepare().
    m.prepare(OrvTest::toImage(glove.frame), glove.rects);
    // The index asks for the method of one sample, here the outside pixels.
    QCOMPARE(m.getMethode(3), Mesure::TRANCHES);
    // Still the counts of the direct walk, for the search's own candidates.
    for (const Individu& c : candidates(m, 5)) {
        double fast[4], direct[4];
        m.compte(c, fast);
        m.compteReference(c, direct);
        QCOMPARE(fast[3], direct[3]);
    }
}

// The moc output is included after the class because Q_OBJECT stands in a .cpp file, and the
// generated code needs the full class definition.
ORVANE_TEST_MAIN(TestMeasure)
#include "test_measure.moc"
