// SPDX-License-Identifier: GPL-3.0-or-later
// The detection runs on bit planes it keeps between frames instead of the OpenCV chain with
// its fresh work images; it must find the same blobs, in the same order, on every frame.
#include "support/AllocationCounter.h"
#include "support/ReferenceDetection.h"
#include "support/Scenes.h"
#include "support/TestMain.h"

#include "AAC/Analyzer.h"
#include "AAC/Detection.h"
#include "AAC/Reglages.h"
#include "support/SyntheticCamera.h"

#include <iostream>
#include <sstream>

#include <opencv2/imgproc.hpp>

#include <vector>

namespace {

QString describe(const std::vector<cv::Rect>& rects)
{
    QStringList out;
    for (const cv::Rect& r : rects)
        out << QStringLiteral("(%1,%2 %3x%4)").arg(r.x).arg(r.y).arg(r.width).arg(r.height);
    return out.join(' ');
}

struct Interval {
    QVector<QPoint> couleurs; // red, green, blue
    int bas[3];               // blue, green, red
    int haut[3];
};

Interval interval(const QVector<QPoint>& rgb)
{
    Interval i;
    i.couleurs = rgb;
    for (int k = 0; k < 3; ++k) {
        i.bas[k] = rgb[2 - k].x();
        i.haut[k] = rgb[2 - k].y();
    }
    return i;
}

const QVector<QPoint> redLeds = {{200, 255}, {20, 90}, {20, 90}};

// Blobs of every shape on a dark frame: discs, rings holding other blobs, thin lines whose
// pixels touch only by their corners, blobs cut by the frame's edges.
cv::Mat shapes(int w, int h, unsigned seed)
{
    cv::Mat f(h, w, CV_8UC3, cv::Scalar(20, 20, 20));
    cv::RNG rng(seed);
    const cv::Scalar led(50, 50, 230);
    for (int i = 0; i < 12; ++i) {
        const cv::Point c(rng.uniform(-10, w + 10), rng.uniform(-10, h + 10));
        const int r = rng.uniform(1, std::max(2, std::min(w, h) / 4));
        switch (i % 4) {
        case 0:
            cv::circle(f, c, r, led, cv::FILLED);
            break;
        case 1:
            cv::circle(f, c, r + 12, led, 4);
            cv::circle(f, c, std::max(1, r / 3), led, cv::FILLED);
            break;
        case 2:
            cv::line(f, c, c + cv::Point(rng.uniform(-60, 60), rng.uniform(-60, 60)), led, 1,
                     cv::LINE_8);
            break;
        default:
            cv::rectangle(f, cv::Rect(c.x, c.y, rng.uniform(1, 40), rng.uniform(1, 40)), led,
                          cv::FILLED);
        }
    }
    // Bright pixels between the blobs: not dark, so the dark mask keeps away from them.
    for (int i = 0; i < 6; ++i)
        cv::circle(f, cv::Point(rng.uniform(0, w), rng.uniform(0, h)), rng.uniform(2, 20),
                   cv::Scalar(200, 200, 200), cv::FILLED);
    return f;
}

} // namespace

class TestExactnessDetection : public QObject {
    Q_OBJECT
private slots:
    void masksMatchOpenCV_data();
    void masksMatchOpenCV();
    void blobsEqualContours_data();
    void blobsEqualContours();
    void oneDetectorAcrossSizes();
    void nothingAllocatedOnceWarm_data();
    void nothingAllocatedOnceWarm();
    void analyzerPublishesSamePoints_data();
    void analyzerPublishesSamePoints();
    void analyzerAllocatesNothingOnceWarm();
};

namespace {

// An analyzer loaded from calibration files, as a tracking run starts it.
std::unique_ptr<AAC::Analyzer> loaded(const QPoint& webcam, const QPoint& screen,
                                      const QByteArray& colours, const QByteArray& movement)
{
    OrvTest::CalibrationDir dir;
    if (!dir.writeColours(colours) || !dir.writeMovement(movement))
        return nullptr;
    auto a = std::make_unique<AAC::Analyzer>();
    a->setScreenSize(screen);
    std::ostringstream quiet;
    std::streambuf* out = std::cout.rdbuf(quiet.rdbuf());
    const bool ok = a->update(webcam);
    std::cout.rdbuf(out);
    return ok ? std::move(a) : nullptr;
}

QVector<QPoint> parse(const QByteArray& text)
{
    QVector<QPoint> out;
    for (const QByteArray& line : text.trimmed().split('\n')) {
        const QList<QByteArray> v = line.simplified().split(' ');
        out.append(QPoint(v[0].toInt(), v[1].toInt()));
    }
    return out;
}

QString describe(const QVector<cv::Point>& points)
{
    QStringList out;
    for (const cv::Point& p : points)
        out << QStringLiteral("%1,%2").arg(p.x).arg(p.y);
    return out.join(' ');
}

} // namespace

// Every one of the 2^24 colours: dark exactly when cv::cvtColor and cv::threshold say so,
// and inside the intervals exactly when cv::inRange says so, in both forms of the row masks.
void TestExactnessDetection::masksMatchOpenCV_data()
{
    QTest::addColumn<cv::Mat>("frame");
    cv::Mat all(4096, 4096, CV_8UC3);
    for (int i = 0; i < (1 << 24); ++i) {
        all.data[3 * i] = uchar(i & 255);
        all.data[3 * i + 1] = uchar((i >> 8) & 255);
        all.data[3 * i + 2] = uchar(i >> 16);
    }
    QTest::newRow("every colour") << all;
    // Rows whose length is no multiple of the vector width: the last pixels go one by one.
    QTest::newRow("noise 637 wide") << OrvTest::noiseFrame(637, 40, 5);
    QTest::newRow("noise 13 wide") << OrvTest::noiseFrame(13, 40, 6);
}

void TestExactnessDetection::masksMatchOpenCV()
{
    QFETCH(cv::Mat, frame);
    cv::Mat grey, dark;
    cv::cvtColor(frame, grey, cv::COLOR_BGR2GRAY);
    cv::threshold(grey, dark, AAC::Reglages::GRIS_SOMBRE, 255, cv::THRESH_BINARY_INV);
    QVERIFY(cv::countNonZero(dark) > 0 && cv::countNonZero(dark) < int(dark.total()));

    const QVector<QVector<QPoint>> intervals = {redLeds,
                                                {{0, 255}, {0, 255}, {0, 255}},
                                                {{-9, 40}, {200, 300}, {17, 17}},
                                                {{90, 40}, {0, 255}, {0, 255}}};
    const int words = (frame.cols + 63) / 64;
    std::vector<std::uint64_t> sombres(static_cast<size_t>(words)), dedans(sombres);
    for (const QVector<QPoint>& rgb : intervals) {
        const Interval i = interval(rgb);
        cv::Mat in;
        cv::inRange(frame, cv::Scalar(i.bas[0], i.bas[1], i.bas[2]),
                    cv::Scalar(i.haut[0], i.haut[1], i.haut[2]), in);
        for (bool scalaire : {false, true}) {
            long wrong = 0;
            for (int y = 0; y < frame.rows; ++y) {
                AAC::Detecteur::masquesLigne(frame.ptr<uchar>(y), frame.cols, i.bas, i.haut,
                                             sombres.data(), dedans.data(), scalaire);
                const uchar* d = dark.ptr<uchar>(y);
                const uchar* c = in.ptr<uchar>(y);
                for (int x = 0; x < frame.cols; ++x) {
                    const bool s = (sombres[size_t(x / 64)] >> (x % 64)) & 1;
                    const bool k = (dedans[size_t(x / 64)] >> (x % 64)) & 1;
                    wrong += (s != (d[x] != 0)) + (k != (c[x] != 0));
                }
                // Past the last pixel the bits stay clear.
                if (frame.cols % 64)
                    wrong += (sombres[size_t(words - 1)] >> (frame.cols % 64)) != 0;
            }
            QVERIFY2(wrong == 0, qPrintable(QStringLiteral("%1 wrong bits, %2 form")
                                                .arg(wrong)
                                                .arg(scalaire ? "scalar" : "vector")));
        }
    }
    for (int b : {0, AAC::Reglages::GRIS_SOMBRE, 255})
        for (int g : {0, 60, 255})
            for (int r : {0, 200, 255}) {
                cv::Mat one(1, 1, CV_8UC3, cv::Scalar(b, g, r)), gr;
                cv::cvtColor(one, gr, cv::COLOR_BGR2GRAY);
                QCOMPARE(AAC::Detecteur::sombre(b, g, r),
                         gr.at<uchar>(0, 0) <= AAC::Reglages::GRIS_SOMBRE);
            }
}

void TestExactnessDetection::blobsEqualContours_data()
{
    QTest::addColumn<cv::Mat>("frame");
    QTest::addColumn<QVector<QPoint>>("rgb");

    QTest::newRow("glove 640x480") << OrvTest::ledScene(640, 480, 1).frame << redLeds;
    QTest::newRow("glove 1920x1080") << OrvTest::ledScene(1920, 1080, 2).frame << redLeds;
    QTest::newRow("glove, interval taking the room")
        << OrvTest::ledScene(640, 480, 3).frame << QVector<QPoint>{{40, 255}, {30, 255}, {30, 255}};
    for (unsigned seed = 1; seed <= 6; ++seed)
        QTest::addRow("shapes %u", seed)
            << shapes(int(97 + 61 * seed), int(80 + 37 * seed), seed) << redLeds;
    QTest::newRow("shapes, width a multiple of 64") << shapes(256, 130, 7) << redLeds;
    QTest::newRow("shapes, width one past 64") << shapes(129, 70, 8) << redLeds;
    QTest::newRow("noise, narrow interval: many small blobs")
        << OrvTest::noiseFrame(300, 200, 9) << QVector<QPoint>{{100, 125}, {40, 65}, {200, 225}};
    QTest::newRow("noise, one narrow channel")
        << OrvTest::noiseFrame(300, 200, 17) << QVector<QPoint>{{100, 101}, {0, 255}, {0, 255}};
    QTest::newRow("noise, wide interval")
        << OrvTest::noiseFrame(257, 131, 10) << QVector<QPoint>{{0, 255}, {0, 200}, {30, 255}};
    QTest::newRow("noise, bounds outside the byte")
        << OrvTest::noiseFrame(120, 90, 11) << QVector<QPoint>{{-40, 90}, {60, 400}, {-1, 256}};
    QTest::newRow("noise, empty interval")
        << OrvTest::noiseFrame(120, 90, 12) << QVector<QPoint>{{90, 40}, {0, 255}, {0, 255}};
    const QVector<QPoint> pale = {{200, 255}, {100, 140}, {100, 140}};
    QTest::newRow("whole frame one blob")
        << cv::Mat(60, 70, CV_8UC3, cv::Scalar(120, 120, 255)) << pale;
    QTest::newRow("one pixel") << cv::Mat(1, 1, CV_8UC3, cv::Scalar(120, 120, 255)) << pale;
    cv::Mat tiny(7, 9, CV_8UC3, cv::Scalar(20, 20, 20));
    tiny.at<cv::Vec3b>(3, 1) = cv::Vec3b(120, 120, 255);
    tiny.at<cv::Vec3b>(0, 8) = cv::Vec3b(120, 120, 255);
    QTest::newRow("one row") << shapes(200, 1, 13) << redLeds;
    QTest::newRow("one column") << shapes(1, 150, 14) << redLeds;
    QTest::newRow("smaller than the dilation") << tiny << pale;
    // Two lone LED pixels nine apart on both axes grow into squares that meet only at a corner:
    // one blob, since blobs are 8-connected; a third pixel keeps a corner's width apart.
    cv::Mat corner(60, 80, CV_8UC3, cv::Scalar(150, 150, 150));
    corner.at<cv::Vec3b>(20, 20) = cv::Vec3b(120, 120, 255);
    corner.at<cv::Vec3b>(29, 29) = cv::Vec3b(120, 120, 255);
    corner.at<cv::Vec3b>(20, 50) = cv::Vec3b(120, 120, 255);
    corner.at<cv::Vec3b>(30, 60) = cv::Vec3b(120, 120, 255);
    QTest::newRow("blobs meeting only at a corner") << corner << pale;
    cv::Mat big = shapes(400, 300, 16);
    QTest::newRow("inside a larger frame") << big(cv::Rect(33, 17, 301, 250)) << redLeds;
}

void TestExactnessDetection::blobsEqualContours()
{
    QFETCH(cv::Mat, frame);
    QFETCH(QVector<QPoint>, rgb);
    const Interval i = interval(rgb);
    const cv::Mat before = frame.clone();
    const std::vector<cv::Rect> expected = OrvTest::referenceBlobs(frame, rgb);
    AAC::Detecteur detecteur;
    const std::vector<cv::Rect> found = detecteur.detecte(frame, i.bas, i.haut);
    QCOMPARE(describe(found), describe(expected));
    QCOMPARE(cv::norm(frame, before, cv::NORM_INF), 0.0);
    // The same frame again, on buffers that now hold the last frame's planes.
    QCOMPARE(describe(detecteur.detecte(frame, i.bas, i.haut)), describe(expected));
}

// One detector through frames of changing sizes, as a camera that changes its mode.
void TestExactnessDetection::oneDetectorAcrossSizes()
{
    AAC::Detecteur detecteur;
    const Interval i = interval(redLeds);
    const QSize sizes[] = {{640, 480}, {64, 48}, {640, 480}, {1280, 720}, {3, 2}, {320, 240}};
    unsigned seed = 20;
    bool someBlobs = false;
    for (const QSize& s : sizes) {
        const cv::Mat frame = shapes(s.width(), s.height(), ++seed);
        const std::vector<cv::Rect> expected = OrvTest::referenceBlobs(frame, redLeds);
        QCOMPARE(describe(detecteur.detecte(frame, i.bas, i.haut)), describe(expected));
        someBlobs = someBlobs || expected.size() > 1;
    }
    QVERIFY(someBlobs);
    // Frames of another kind give no blob rather than a wrong reading of their bytes.
    QVERIFY(detecteur.detecte(cv::Mat(), i.bas, i.haut).empty());
    QVERIFY(detecteur.detecte(cv::Mat(48, 64, CV_8UC1, cv::Scalar(255)), i.bas, i.haut).empty());
    QVERIFY(detecteur.detecte(cv::Mat(48, 64, CV_8UC4, cv::Scalar(60, 60, 230, 255)), i.bas, i.haut)
                .empty());
}

void TestExactnessDetection::nothingAllocatedOnceWarm_data()
{
    QTest::addColumn<int>("w");
    QTest::addColumn<int>("h");
    QTest::newRow("640x480") << 640 << 480;
    QTest::newRow("1920x1080") << 1920 << 1080;
}

// Once a frame of a size has been seen, frames of that size allocate nothing: the LEDs move
// from frame to frame, so the blobs and their number change.
void TestExactnessDetection::nothingAllocatedOnceWarm()
{
    QFETCH(int, w);
    QFETCH(int, h);
    QVERIFY2(OrvTest::AllocationCounter::available(), "no way to count allocations here");
    std::vector<cv::Mat> frames;
    for (int k = 0; k < 4; ++k) {
        cv::Mat f = OrvTest::ledScene(w, h, unsigned(k + 1)).frame;
        cv::circle(f, cv::Point(w / 4 + 17 * k, h / 5), w / 80 + k, cv::Scalar(50, 50, 230),
                   cv::FILLED);
        frames.push_back(f);
    }
    const Interval i = interval(redLeds);
    AAC::Detecteur detecteur;
    size_t blobs = 0;
    for (const cv::Mat& f : frames)
        blobs += detecteur.detecte(f, i.bas, i.haut).size();
    QVERIFY(blobs >= 4 * 3);

    long counted;
    {
        OrvTest::AllocationCounter::Scope scope;
        for (int n = 0; n < 40; ++n)
            detecteur.detecte(frames[size_t(n) % frames.size()], i.bas, i.haut);
        counted = scope.count();
    }
    QCOMPARE(counted, 0L);

    // The counter does see allocations: the plain chain makes its work images every time.
    OrvTest::AllocationCounter::Scope scope;
    OrvTest::referenceBlobs(frames[0], redLeds);
    QVERIFY(scope.count() > 0);
}

void TestExactnessDetection::analyzerPublishesSamePoints_data()
{
    QTest::addColumn<QSize>("webcam");
    QTest::addColumn<QPoint>("screen");
    QTest::addColumn<QByteArray>("movement");
    const QByteArray hand = "300 200\n330 210\n315 240\n";
    QTest::newRow("640x480 on 1280x800") << QSize(640, 480) << QPoint(1280, 800) << hand;
    QTest::newRow("1920x1080 on 1280x800") << QSize(1920, 1080) << QPoint(1280, 800) << hand;
    // A small screen and a wide calibrated hand: points clamp at both edges.
    QTest::newRow("640x480 on 300x200, clamped")
        << QSize(640, 480) << QPoint(300, 200) << QByteArray("100 100\n400 120\n250 400\n");
}

// Frame after frame, the analyzer publishes the plain chain's points when there are three or
// fewer, and keeps the previous ones otherwise.
void TestExactnessDetection::analyzerPublishesSamePoints()
{
    QFETCH(QSize, webcam);
    QFETCH(QPoint, screen);
    QFETCH(QByteArray, movement);
    const QByteArray colours = "200 255\n20 90\n20 90\n";
    auto analyzer = loaded(QPoint(webcam.width(), webcam.height()), screen, colours, movement);
    QVERIFY(analyzer);
    const OrvTest::Mapping m = OrvTest::referenceMapping(QPoint(webcam.width(), webcam.height()),
                                                         screen, parse(colours), parse(movement));

    std::vector<cv::Mat> film;
    for (int k = 0; k < 6; ++k)
        film.push_back(OrvTest::ledScene(webcam.width(), webcam.height(), unsigned(k + 1),
                                         cv::Point(37 * k - 90, 19 * k - 40))
                           .frame);
    for (unsigned seed = 1; seed <= 8; ++seed)
        film.push_back(shapes(webcam.width(), webcam.height(), seed));
    film.push_back(cv::Mat(webcam.height(), webcam.width(), CV_8UC3, cv::Scalar(20, 20, 20)));
    film.push_back(film[2]);
    // Five LEDs in a row, bright enough not to count as dark: more blobs than a hand has.
    cv::Mat five(webcam.height(), webcam.width(), CV_8UC3, cv::Scalar(20, 20, 20));
    for (int i = 0; i < 5; ++i)
        cv::circle(five, cv::Point(webcam.width() * (i + 1) / 6, webcam.height() / 2), 6,
                   cv::Scalar(80, 80, 255), cv::FILLED);
    film.push_back(five);
    film.push_back(film[4]);

    QVector<cv::Point> expected;
    int kept = 0, replaced = 0, three = 0;
    for (const cv::Mat& frame : film) {
        const QVector<cv::Point> plain = OrvTest::referencePoints(frame, m);
        if (plain.size() <= 3) {
            expected = plain;
            ++replaced;
            three += plain.size() == 3 ? 1 : 0;
        } else {
            ++kept;
        }
        analyzer->analyze(frame);
        QCOMPARE(analyzer->getPoints(), int(expected.size()));
        QCOMPARE(describe(analyzer->getListePoints()), describe(expected));
    }
    QVERIFY(kept > 0 && replaced > 0 && three > 0);
}

void TestExactnessDetection::analyzerAllocatesNothingOnceWarm()
{
    QVERIFY2(OrvTest::AllocationCounter::available(), "no way to count allocations here");
    for (const QSize size : {QSize(640, 480), QSize(1920, 1080)}) {
        auto analyzer = loaded(QPoint(size.width(), size.height()), QPoint(1280, 800),
                               "200 255\n20 90\n20 90\n", "300 200\n330 210\n315 240\n");
        QVERIFY(analyzer);
        std::vector<cv::Mat> film;
        for (int k = 0; k < 4; ++k)
            film.push_back(OrvTest::ledScene(size.width(), size.height(), unsigned(k + 1),
                                             cv::Point(23 * k, 11 * k))
                               .frame);
        // A frame without the hand empties the list, one with it fills it again.
        film.push_back(cv::Mat(size.height(), size.width(), CV_8UC3, cv::Scalar(20, 20, 20)));
        for (const cv::Mat& frame : film)
            analyzer->analyze(frame);

        long counted;
        {
            OrvTest::AllocationCounter::Scope scope;
            for (int n = 0; n < 30; ++n)
                analyzer->analyze(film[size_t(n) % film.size()]);
            counted = scope.count();
        }
        QCOMPARE(counted, 0L);
        analyzer->analyze(film[0]);
        QCOMPARE(analyzer->getPoints(), 3);
    }
}

ORVANE_TEST_MAIN(TestExactnessDetection)
#include "test_exactness_detection.moc"
