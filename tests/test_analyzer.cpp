// SPDX-License-Identifier: GPL-3.0-or-later
// orvane-test: threads
#include "AAC/Analyzer.h"
#include "AAC/Reglages.h"
#include "Orv/Tools.h"
#include "support/RecordingBackend.h"
#include "support/SyntheticCamera.h"
#include "support/TestMain.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <thread>

using OrvTest::CalibrationDir;
using OrvTest::CoutRecorder;
using Boxes = QVector<QRect>;
using Points = QVector<QPoint>;

// Exercises AAC::Analyzer end to end: calibration files go in, synthetic OpenCV frames follow, and
// the screen points that come out are compared with hand-computed values. Tests that need a
// mapping write colour intervals and three movement centres into a CalibrationDir, set the screen
// size and call update(). Frames then pass through analyze(), which publishes a list of points;
// getPoints() takes a snapshot of it and returns its count, and getListePoints() reads that
// snapshot. The tests also cover refused calibration files, arithmetic at the ends of int, reuse
// over many frames, and one thread publishing while another polls.
Q_DECLARE_METATYPE(cv::Scalar)

namespace {

// Three lowest/highest pairs in the order red, green, blue, whereas cv::Scalar holds blue, green,
// red. ledBgr below is therefore red 230, green 200, blue 200, inside each interval.
const QByteArray ledColours = "200 255 150 255 150 255\n";
const cv::Scalar ledBgr(200, 200, 230);
// Three x y pairs: (300,200), (330,210) and (315,240). Their integer centroid is (945/3, 650/3) =
// (315, 216), from which the expected radii, zone and offset in this file are worked out.
const QByteArray workedCentres = "300 200 330 210 315 240\n";

// Frames of the webcam size, a uniform background with filled rectangles of one colour.
cv::Mat frameWith(const Boxes& boxes, int background = 20, cv::Scalar colour = ledBgr,
                  int width = 640, int height = 480)
{
    // The default background of 20 lies outside the colour intervals used here and is dark, so
    // both the colour mask and the dark mask act on the outline of a drawn box.
    cv::Mat f(height, width, CV_8UC3, cv::Scalar::all(background));
    for (const QRect& b : boxes)
        cv::rectangle(f, cv::Rect(b.x(), b.y(), b.width(), b.height()), colour, cv::FILLED);
    return f;
}

// On a dark background a blob's detected box is its drawn box grown by two pixels on each
// side (the colour mask grows it by three, the eroded dark mask cuts that back to one, the
// blur adds one): draw this to get the given box detected.
QRect drawnFor(const QRect& detected)
{
    // For the worked example, a detected box of 10x11 at (310,190) is drawn as 6x7 at (312,192).
    // This holds on a dark background only; on the background of 140 the same drawing grows by
    // four on each side, not two.
    return detected.adjusted(2, 2, -2, -2);
}

Points toQt(const QVector<cv::Point>& v)
{
    Points out;
    for (const cv::Point& p : v)
        out << QPoint(p.x, p.y);
    return out;
}

// Orders by x, then y, so that comparisons don't depend on the order in which the analyzer happens
// to find the blobs.
Points sorted(Points v)
{
    std::sort(v.begin(), v.end(), [](const QPoint& a, const QPoint& b) {
        return a.x() != b.x() ? a.x() < b.x() : a.y() < b.y();
    });
    return v;
}

// getPoints() has to run between the other two calls, because it takes the snapshot that
// getListePoints() returns. A frame with more than three blobs is dropped, so this would then
// return the points of an earlier frame.
Points detect(AAC::Analyzer& a, const cv::Mat& frame)
{
    a.analyze(frame);
    a.getPoints();
    return sorted(toQt(a.getListePoints()));
}

// Calibrates an analyzer from files in the current calibration directory; returns what
// update() printed.
QStringList calibrate(AAC::Analyzer& a, CalibrationDir& dir, const QByteArray& colours,
                      const QByteArray& centres, QPoint screen = QPoint(1280, 800),
                      QPoint webcam = QPoint(640, 480), bool* ok = nullptr)
{
    // Both files and the screen size must be in place before update(), which reads the files and
    // computes the coefficients from the screen size. The results of the writes are not checked
    // here, so a failed write shows up through the caller's own comparisons.
    dir.writeColours(colours);
    dir.writeMovement(centres);
    a.setScreenSize(screen);
    CoutRecorder out;
    const bool r = a.update(webcam);
    if (ok)
        *ok = r;
    return out.lines();
}

bool near(double a, double b)
{
    // The tolerance is relative for expected values above 1 in size and absolute below that, so an
    // expected 0 still gets a margin of 1e-9 and values in the billions aren't held to an absolute
    // 1e-9.
    return std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(b));
}

} // namespace

class TestAnalyzer : public QObject {
    Q_OBJECT

private slots:
    void newAnalyzerIsEmpty()
    {
        AAC::Analyzer a;
        QVERIFY(a.getListePoints().isEmpty());
        QCOMPARE(a.getPoints(), 0);
        QVERIFY(a.getRayonC().isEmpty());
        // Not calibrated: nothing to index, nothing found.
        a.analyze(frameWith({QRect(300, 200, 20, 20)}, 20, cv::Scalar::all(255)));
        QCOMPARE(a.getPoints(), 0);
    }

    // The mapping: printed lines, radii, and where the worked example's blob lands with the
    // resulting offset and coefficient.
    void updateMapping_data()
    {
        QTest::addColumn<QPoint>("screen");
        QTest::addColumn<QPoint>("webcam");
        QTest::addColumn<QByteArray>("centres");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QVector<double>>("radii");
        QTest::addColumn<QPoint>("blob");

        // The first radius is the mean distance of the three centres from the centroid (315,216):
        // offsets (15,16), (15,6) and (0,24) give the roots of 481 and 261, and 24. That makes r
        // about 20.7 webcam pixels.
        const double r = (std::sqrt(481.0) + std::sqrt(261.0) + 24.0) / 3.0;
        // The other two radii are half of r scaled by the x coefficient and one and a half times r
        // scaled by the y coefficient. The divisors 448 and 336 are 70 percent of 640 and 480,
        // giving the printed 2.85714 and 2.38095.
        const QVector<double> workedRadii{r, 0.5 * r * 1280.0 / 448.0, 1.5 * r * 800.0 / 336.0};

        // The zone is the mean absolute distance from the centroid on each axis: (15+15+0)/3 = 10
        // and (16+6+24)/3 = 15.3333.
        QTest::newRow("worked example")
            << QPoint(1280, 800) << QPoint(640, 480) << workedCentres
            << QStringList{"Resolution Ecran : 1280 800", "Resolution Webcam : 640 480",
                           "Coefficient : 2.85714 2.38095", "Zone Admissible : 10 15.3333"}
            << workedRadii << QPoint(871, 274);
        // With a webcam size of zero both coefficients fall back to 1. The mirrored x is then 0 -
        // 315 - 20, which is negative and clamps to 0, while y keeps its unscaled value of 115.
        QTest::newRow("no webcam size")
            << QPoint(1280, 800) << QPoint(0, 0) << workedCentres
            << QStringList{"Resolution Ecran : 1280 800", "Resolution Webcam : 0 0",
                           "Coefficient : 1 1", "Zone Admissible : 10 15.3333"}
            << QVector<double>{r, 0.5 * r, 1.5 * r} << QPoint(0, 115);
        // One missing dimension is enough to set both coefficients to 1, yet the width of 640
        // still serves for mirroring: 640 - 315 - 20 = 305.
        QTest::newRow("no webcam height")
            << QPoint(1280, 800) << QPoint(640, 0) << workedCentres
            << QStringList{"Resolution Ecran : 1280 800", "Resolution Webcam : 640 0",
                           "Coefficient : 1 1", "Zone Admissible : 10 15.3333"}
            << QVector<double>{r, 0.5 * r, 1.5 * r} << QPoint(305, 115);
        // -650 / 3 is -216, not -217: the centroid truncates toward zero.
        QTest::newRow("negative centroid truncates toward zero")
            << QPoint(1280, 800) << QPoint(640, 480)
            << QByteArray("-300 -200 -330 -210 -315 -240\n")
            << QStringList{"Resolution Ecran : 1280 800", "Resolution Webcam : 640 480",
                           "Coefficient : 2.85714 2.38095", "Zone Admissible : 10 15.3333"}
            << workedRadii << QPoint(871, 274);
        // The box covers columns 310 to 319, so it just fits the 320-pixel frame. Mirroring gives
        // 320 - 315 - 20 = -15, clamped to 0, and y is 115.33 * 1080 / 168 = 741.4, cut to 741.
        QTest::newRow("other screen")
            << QPoint(1920, 1080) << QPoint(320, 240) << workedCentres
            << QStringList{"Resolution Ecran : 1920 1080", "Resolution Webcam : 320 240",
                           "Coefficient : 8.57143 6.42857", "Zone Admissible : 10 15.3333"}
            << QVector<double>{r, 0.5 * r * 1920.0 / 224.0, 1.5 * r * 1080.0 / 168.0}
            << QPoint(0, 741);
    }

    void updateMapping()
    {
        QFETCH(QPoint, screen);
        QFETCH(QPoint, webcam);
        QFETCH(QByteArray, centres);
        QFETCH(QStringList, lines);
        QFETCH(QVector<double>, radii);
        QFETCH(QPoint, blob);

        CalibrationDir dir;
        QVERIFY(dir.isValid());
        AAC::Analyzer a;
        bool ok = false;
        QCOMPARE(calibrate(a, dir, ledColours, centres, screen, webcam, &ok), lines);
        QVERIFY(ok);

        // Entry 0 is in webcam pixels, entry 1 is scaled by the x coefficient and entry 2 by the y
        // coefficient. The size is checked first because the loop indexes got directly.
        const QVector<double> got = a.getRayonC();
        QCOMPARE(got.size(), 3);
        for (int i = 0; i < 3; ++i)
            QVERIFY2(near(got[i], radii[i]),
                     qPrintable(QStringLiteral("radius %1: %2 instead of %3")
                                    .arg(i)
                                    .arg(got[i], 0, 'g', 17)
                                    .arg(radii[i], 0, 'g', 17)));

        // Frames come at the webcam's size, as the camera delivers them.
        const int w = webcam.x() > 0 && webcam.y() > 0 ? webcam.x() : 640;
        // Width and height fall back together to 640x480 when either is zero, since a frame needs
        // both dimensions to hold the blob.
        const int h = webcam.x() > 0 && webcam.y() > 0 ? webcam.y() : 480;
        QCOMPARE(detect(a, frameWith({drawnFor(QRect(310, 190, 10, 11))}, 20, ledBgr, w, h)),
                 Points{blob});
    }

    // Movement marks the mapping cannot track with (no spread: every frame would read as
    // spread apart; an offset beyond the frame: every LED pinned to the screen's edge) make a
    // damaged file: update says so in one line and refuses.
    void untrackableMovementIsRefused_data()
    {
        QTest::addColumn<QByteArray>("centres");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("identical centres") << QByteArray("315 216 315 216 315 216\n") << false;
        QTest::newRow("two on one point") << QByteArray("300 200 300 200 330 210\n") << false;
        // The third centre is far away in this row and the next, so what decides is the distance
        // of the closest pair: 3 pixels is refused and 4 is accepted, however wide the whole
        // triangle is.
        QTest::newRow("two 3 pixels apart") << QByteArray("300 200 303 200 330 240\n") << false;
        QTest::newRow("two 4 pixels apart") << QByteArray("300 200 304 200 330 240\n") << true;
        QTest::newRow("a tight triangle of 4") << QByteArray("300 200 304 200 302 204\n") << true;
        QTest::newRow("ends of int, equal")
            << QByteArray("2147483647 -2147483648 2147483647 -2147483648 2147483647 "
                          "-2147483648\n")
            << false;
        QTest::newRow("ends of int, spread")
            << QByteArray("-2147483648 2147483647 2147483647 -2147483648 0 0\n") << false;
        // Offsets of 640 and 480: as wide and as high as the display the marks are made on.
        QTest::newRow("offset as wide as the display")
            << QByteArray("0 200 0 210 720 240\n") << false;
        // The offset is twice the zone. With x values 0, 0, 717 the centroid is 239 and the zone
        // (239+239+478)/3 = 318.67, so the offset is 637.33, under 640. With 720 in the row above,
        // the zone is 320 and the offset exactly 640, which is already refused.
        QTest::newRow("offset just under the display's width")
            << QByteArray("0 200 0 210 717 240\n") << true;
        // The same limit on the y axis: the centroid is 180, the zone (180+180+360)/3 = 240 and
        // the offset 480, equal to the height and so refused.
        QTest::newRow("offset as high as the display")
            << QByteArray("300 0 330 0 315 540\n") << false;
        // Zone (284, 213) gives an offset of (568, 426), which stays under 640x480. Tightening the
        // limits must not make this row fail, or a calibration the wizard can produce would be
        // rejected.
        QTest::newRow("what the wizard can mark at most")
            << QByteArray("2 2 2 481 641 481\n") << true;
    }

    void untrackableMovementIsRefused()
    {
        QFETCH(QByteArray, centres);
        QFETCH(bool, accepted);
        CalibrationDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(dir.writeColours(ledColours));
        QVERIFY(dir.writeMovement(centres));
        AAC::Analyzer a;
        a.setScreenSize(QPoint(1280, 800));
        QStringList lines;
        bool ok = false;
        {
            // The recorder lives only inside this block, and its lines are copied out before it is
            // destroyed, so the comparisons below run without it.
            CoutRecorder out;
            ok = a.update(QPoint(640, 480));
            lines = out.lines();
        }
        QCOMPARE(ok, accepted);
        if (accepted) {
            QCOMPARE(lines.size(), 4);
            // value(1) returns 0.0 when the list is too short, so an empty list of radii fails
            // this check instead of indexing out of range.
            QVERIFY(a.getRayonC().value(1) > 0.0);
            return;
        }
        QCOMPARE(lines, QStringList{QStringLiteral(
                            "Calibrage endommage : calibrage/calibrageMouvement.orv")});
        // A refusal has to be visible in three ways: the printed line, the defect naming the
        // movement calibration as damaged, and radii that stay empty so that no partial mapping
        // remains.
        QCOMPARE(a.getDefaut().calibrage, Orv::Tools::Calibrage::MOUVEMENT);
        QCOMPARE(a.getDefaut().etat, Orv::Tools::EtatCalibrage::ENDOMMAGE);
        QCOMPARE(a.getRayonC(), QVector<double>());
    }

    // The formulas themselves hold at the ends of int: sums in 64 bits, distances in double.
    void formulasAtTheEndsOfInt()
    {
        // The sums are -1 on both axes, and -1 / 3 truncates to 0, so the centroid is (0,0). Each
        // axis of the zone is then (2147483648 + 2147483647 + 0) / 3.
        const QVector<QPoint> loin{QPoint(INT_MIN, INT_MAX), QPoint(INT_MAX, INT_MIN),
                                   QPoint(0, 0)};
        const QPointF zone = AAC::zoneAdmissible(loin);
        QVERIFY(near(zone.x(), 4294967295.0 / 3.0));
        QVERIFY(near(zone.y(), 4294967295.0 / 3.0));
        AAC::Analyzer a;
        a.calculRayonC(loin);
        // The two outer points lie equally far from the origin and the third lies on it, hence
        // twice one distance divided by three. The squares are near 2^62 each, so they are
        // computed in double.
        const double far =
            2.0 * std::sqrt(2147483648.0 * 2147483648.0 + 2147483647.0 * 2147483647.0) / 3.0;
        QVERIFY(near(a.getRayonC().value(0), far));
        // Three times INT_MAX doesn't fit in 32 bits. If the sum wrapped, the centroid would move
        // off the common point and the zone and radius would no longer be exactly 0.
        const QVector<QPoint> meme(3, QPoint(INT_MAX, INT_MIN));
        QCOMPARE(AAC::zoneAdmissible(meme), QPointF(0.0, 0.0));
        a.calculRayonC(meme);
        QCOMPARE(a.getRayonC().value(0), 0.0);
    }

    // A calibration file that cannot be read when the run starts: update says so in one
    // line and refuses; the analyzer then finds nothing rather than reading missing entries.
    void unreadableCalibration_data()
    {
        QTest::addColumn<bool>("colours");
        QTest::addColumn<bool>("movement");
        QTest::addColumn<bool>("coloursIsDirectory");
        QTest::addColumn<QString>("file");
        QTest::newRow("colour file missing")
            << false << true << false << "calibrage/calibrageCouleurs.orv";
        QTest::newRow("movement file missing")
            << true << false << false << "calibrage/calibrageMouvement.orv";
        // With both files missing, the single line names the colour file, so that one is reported
        // first and the movement file is not mentioned.
        QTest::newRow("both missing")
            << false << false << false << "calibrage/calibrageCouleurs.orv";
        QTest::newRow("colour file unopenable")
            << false << true << true << "calibrage/calibrageCouleurs.orv";
    }

    void unreadableCalibration()
    {
        QFETCH(bool, colours);
        QFETCH(bool, movement);
        QFETCH(bool, coloursIsDirectory);
        QFETCH(QString, file);

        CalibrationDir dir;
        QVERIFY(dir.isValid());
        if (colours)
            QVERIFY(dir.writeColours(ledColours));
        // Creating a directory under the file's name gives a path that exists but can't be read as
        // a file, which is a different case from a missing one.
        if (coloursIsDirectory)
            QVERIFY(QDir(dir.path()).mkpath(Orv::Tools::Fichiers::couleurs()));
        if (movement)
            QVERIFY(dir.writeMovement(workedCentres));

        AAC::Analyzer a;
        a.setScreenSize(QPoint(1280, 800));
        QStringList lines;
        {
            CoutRecorder out;
            QVERIFY(!a.update(QPoint(640, 480)));
            lines = out.lines();
        }
        QCOMPARE(lines.size(), 1);
        // Only the end of the line is compared, so this test pins the file that is named and not
        // the wording in front of it.
        QVERIFY2(lines[0].endsWith(QStringLiteral(" : ") + file), qPrintable(lines[0]));

        // Whatever the frame holds, no point comes out.
        a.analyze(frameWith({QRect(300, 200, 20, 20)}, 20, cv::Scalar::all(255)));
        a.analyze(cv::Mat(480, 640, CV_8UC3, cv::Scalar::all(255)));
        QCOMPARE(a.getPoints(), 0);
    }

    // Blobs on a frame with the worked example's mapping; expected points sorted.
    void detection_data()
    {
        QTest::addColumn<int>("background");
        QTest::addColumn<Boxes>("drawn");
        QTest::addColumn<Points>("expected");

        // Traced through: the box centre x is 315, mirrored to 640 - 315 = 325, less the offset of
        // 20 gives 305, times 1280/448 is 871.4, cut to 871. For y, the top 190 less 44 for height
        // 11 is 146, less the offset 30.67 is 115.33, times 800/336 is 274.6, cut to 274.
        QTest::newRow("worked example")
            << 20 << Boxes{drawnFor(QRect(310, 190, 10, 11))} << Points{QPoint(871, 274)};
        // 640 - 25 - 20 = 595 scales to 1700, past the screen, and is clamped to 1280 itself, not
        // 1279. The bottom edge works alike: the limit is 800.
        QTest::newRow("mirrored beyond right edge is the width")
            << 20 << Boxes{drawnFor(QRect(20, 190, 10, 11))} << Points{QPoint(1280, 274)};
        QTest::newRow("negative x is 0")
            << 20 << Boxes{drawnFor(QRect(620, 190, 10, 11))} << Points{QPoint(0, 274)};
        QTest::newRow("negative y is 0")
            << 20 << Boxes{drawnFor(QRect(310, 10, 10, 11))} << Points{QPoint(871, 0)};
        QTest::newRow("beyond bottom is the height")
            << 20 << Boxes{drawnFor(QRect(310, 440, 10, 11))} << Points{QPoint(871, 800)};
        QTest::newRow("h 11 is 44 above the top")
            << 20 << Boxes{drawnFor(QRect(310, 200, 10, 11))} << Points{QPoint(871, 298)};
        // At height 40 nothing is taken from the top: 200 - 30.67 = 169.33 scales to 403.2. At
        // height 11 in the row above, the same top gives 200 - 44 - 30.67 = 125.33, or 298.4. The
        // fraction of the offset matters: rounding it to 31 would give 402 here.
        QTest::newRow("h 40 is the top edge")
            << 20 << Boxes{drawnFor(QRect(310, 200, 10, 40))} << Points{QPoint(871, 403)};
        // A hollow square: its hole is not a blob.
        QTest::newRow("hole not visited")
            << 20
            << Boxes{QRect(200, 150, 100, 10), QRect(200, 240, 100, 10), QRect(200, 150, 10, 100),
                     QRect(290, 150, 10, 100)}
            << Points{QPoint(1057, 507)};
        // Two of the blobs share x 871, so the expected list relies on the second sort key, y.
        QTest::newRow("three blobs")
            << 20
            << Boxes{drawnFor(QRect(310, 190, 10, 11)), drawnFor(QRect(20, 190, 10, 11)),
                     drawnFor(QRect(310, 200 + 100, 10, 40))}
            << Points{QPoint(871, 274), QPoint(871, 641), QPoint(1280, 274)};
        QTest::newRow("nothing") << 20 << Boxes{} << Points{};
        // On a background neither dark nor of the colour, only the colour mask shapes the
        // blob: grown by three, plus one for the blur.
        QTest::newRow("bright background")
            << 140 << Boxes{QRect(320, 200, 10, 10)} << Points{QPoint(842, 315)};
        // Six dilations close a gap of 12 pixels, not one of 13.
        QTest::newRow("gap 12 closes")
            << 140 << Boxes{QRect(200, 200, 10, 10), QRect(222, 200, 10, 10)}
            << Points{QPoint(1154, 315)};
        // Mirroring swaps the sides: the left box, centred on 205, lands at 415 * 1280/448 = 1185,
        // and the right one, centred on 228, at 1120. The sorted list therefore starts with the
        // right box.
        QTest::newRow("gap 13 stays")
            << 140 << Boxes{QRect(200, 200, 10, 10), QRect(223, 200, 10, 10)}
            << Points{QPoint(1120, 315), QPoint(1185, 315)};
    }

    void detection()
    {
        QFETCH(int, background);
        QFETCH(Boxes, drawn);
        QFETCH(Points, expected);

        CalibrationDir dir;
        QVERIFY(dir.isValid());
        AAC::Analyzer a;
        calibrate(a, dir, ledColours, workedCentres);
        QCOMPARE(detect(a, frameWith(drawn, background)), expected);
    }

    // Interval ends are accepted, one beyond is not, on every channel.
    void colourInterval_data()
    {
        QTest::addColumn<QByteArray>("colours");
        // A cv::Scalar can be a data column because it is declared to Qt's metatype system at the
        // top; without that, addColumn and QFETCH would not compile for it.
        QTest::addColumn<cv::Scalar>("bgr");
        QTest::addColumn<int>("count");

        // The pairs are red 200 to 250, green 150 to 200 and blue 100 to 160. The scalars in the
        // rows list the channels in the opposite order, so (100, 150, 200) is the lowest value of
        // each.
        const QByteArray c = "200 250 150 200 100 160\n";
        QTest::newRow("all lowest") << c << cv::Scalar(100, 150, 200) << 1;
        QTest::newRow("all highest") << c << cv::Scalar(160, 200, 250) << 1;
        QTest::newRow("red highest+1") << c << cv::Scalar(160, 200, 251) << 0;
        QTest::newRow("green highest+1") << c << cv::Scalar(160, 201, 250) << 0;
        QTest::newRow("blue highest+1") << c << cv::Scalar(161, 200, 250) << 0;
        QTest::newRow("red lowest-1") << c << cv::Scalar(100, 150, 199) << 0;
        QTest::newRow("green lowest-1") << c << cv::Scalar(100, 149, 200) << 0;
        QTest::newRow("blue lowest-1") << c << cv::Scalar(99, 150, 200) << 0;
        // Ends beyond the byte range, as the colour search may write them.
        QTest::newRow("ends beyond 0..255")
            << QByteArray("-1 256 150 200 100 160\n") << cv::Scalar(100, 150, 255) << 1;
        QTest::newRow("single value")
            << QByteArray("230 230 200 200 200 200\n") << cv::Scalar(200, 200, 230) << 1;
        QTest::newRow("single value missed")
            << QByteArray("230 230 200 200 200 200\n") << cv::Scalar(200, 200, 231) << 0;
    }

    void colourInterval()
    {
        QFETCH(QByteArray, colours);
        QFETCH(cv::Scalar, bgr);
        QFETCH(int, count);

        CalibrationDir dir;
        QVERIFY(dir.isValid());
        AAC::Analyzer a;
        calibrate(a, dir, colours, workedCentres);
        // The patch colours in these rows are brighter than grey 120 (the lowest, blue 100, green
        // 150, red 200, is about 159), so the dark mask doesn't interfere and the count depends on
        // the colour interval alone.
        a.analyze(frameWith({QRect(300, 200, 20, 20)}, 20, bgr));
        QCOMPARE(a.getPoints(), count);
    }

    // A region of the colour that is dark (grey GRIS_SOMBRE or below) and dark all around is
    // dropped; one grey level brighter it is a blob.
    void darkMask_data()
    {
        static_assert(AAC::Reglages::GRIS_SOMBRE == 120, "grey 120 is dark, 121 is not");
        QTest::addColumn<int>("grey");
        QTest::addColumn<bool>("wholeFrame");
        QTest::addColumn<int>("count");
        const int s = AAC::Reglages::GRIS_SOMBRE;
        QTest::newRow("patch below") << s - 1 << false << 0;
        QTest::newRow("patch at") << s << false << 0;
        QTest::newRow("patch above") << s + 1 << false << 1;
        QTest::newRow("frame at") << s << true << 0;
        QTest::newRow("frame above") << s + 1 << true << 1;
    }

    void darkMask()
    {
        QFETCH(int, grey);
        QFETCH(bool, wholeFrame);
        QFETCH(int, count);

        CalibrationDir dir;
        QVERIFY(dir.isValid());
        AAC::Analyzer a;
        // The interval 110 to 130 contains 119, 120 and 121, so each row passes the colour test
        // and only the darkness decides the count.
        calibrate(a, dir, "110 130 110 130 110 130\n", workedCentres);
        const cv::Mat f = wholeFrame
                              ? cv::Mat(480, 640, CV_8UC3, cv::Scalar::all(grey))
                              : frameWith({QRect(300, 200, 30, 30)}, 20, cv::Scalar::all(grey));
        a.analyze(f);
        QCOMPARE(a.getPoints(), count);
    }

    // More than three blobs: the frame is dropped and the previous points stay; three or
    // fewer replace them, none included.
    void handOver()
    {
        CalibrationDir dir;
        QVERIFY(dir.isValid());
        AAC::Analyzer a;
        calibrate(a, dir, ledColours, workedCentres);

        // The boxes are 140 pixels apart, far more than the gap that dilation closes, so they
        // count as four separate blobs.
        const Boxes four{QRect(50, 100, 10, 10), QRect(200, 100, 10, 10), QRect(350, 100, 10, 10),
                         QRect(500, 100, 10, 10)};
        a.analyze(frameWith({four[0], four[1]}));
        QCOMPARE(a.getPoints(), 2);
        const QVector<cv::Point> two = a.getListePoints();
        QCOMPARE(two.size(), 2);

        // Four blobs go over the limit, so the next getPoints() must still return the two points
        // of the frame before, unchanged in value and order.
        a.analyze(frameWith(four));
        QCOMPARE(a.getPoints(), 2);
        QCOMPARE(a.getListePoints(), two);

        a.analyze(frameWith({four[0], four[1], four[2]}));
        QCOMPARE(a.getPoints(), 3);
        QCOMPARE(a.getListePoints().size(), 3);

        a.analyze(frameWith({}));
        QCOMPARE(a.getPoints(), 0);
        QVERIFY(a.getListePoints().isEmpty());

        QVector<cv::Point> direct{cv::Point(1, 2), cv::Point(3, 4), cv::Point(5, 6)};
        // Goes straight to the hand-over without a frame: the limit of three is kept by
        // setPoints() itself, so a list of four leaves the earlier three in place.
        a.setPoints(direct);
        QVector<cv::Point> tooMany = direct;
        tooMany << cv::Point(7, 8);
        a.setPoints(tooMany);
        QCOMPARE(a.getPoints(), 3);
        QCOMPARE(a.getListePoints(), direct);
    }

    // The snapshot moves only with getPoints().
    void snapshot()
    {
        CalibrationDir dir;
        QVERIFY(dir.isValid());
        AAC::Analyzer a;
        calibrate(a, dir, ledColours, workedCentres);

        a.analyze(frameWith({drawnFor(QRect(310, 190, 10, 11))}));
        QVERIFY(a.getListePoints().isEmpty());
        QCOMPARE(a.getPoints(), 1);
        const QVector<cv::Point> one{cv::Point(871, 274)};
        QCOMPARE(a.getListePoints(), one);

        a.analyze(frameWith({}));
        QCOMPARE(a.getListePoints(), one);
        QCOMPARE(a.getPoints(), 0);
        QVERIFY(a.getListePoints().isEmpty());
    }

    // One analyzer fed a varied sequence finds what a fresh analyzer finds in each frame:
    // nothing of one frame leaks into the next.
    void reuseAcrossFrames()
    {
        CalibrationDir dir;
        QVERIFY(dir.isValid());
        QVector<cv::Mat> frames;
        // Sizes, backgrounds and blob positions vary on purpose, including blobs touching the
        // frame's edge. A frame added here must hold at most three blobs: with more, the reused
        // analyzer would keep its previous points while the fresh one has none, and the comparison
        // would fail.
        frames << frameWith({drawnFor(QRect(310, 190, 10, 11))})
               << frameWith({QRect(20, 20, 30, 30), QRect(100, 100, 20, 20)}, 20, ledBgr, 320, 240)
               << frameWith({}) << frameWith({QRect(320, 200, 10, 10)}, 140)
               << frameWith({QRect(0, 0, 40, 40), QRect(600, 440, 40, 40), QRect(300, 0, 8, 480)})
               << cv::Mat(480, 640, CV_8UC3, cv::Scalar::all(121))
               << frameWith({drawnFor(QRect(310, 190, 10, 11))}, 20, ledBgr, 1280, 720);

        AAC::Analyzer reused;
        calibrate(reused, dir, ledColours, workedCentres);
        // The second round also puts the first frame after the last, so the change from 1280x720
        // back to 640x480 is covered.
        for (int round = 0; round < 2; ++round) {
            for (int i = 0; i < frames.size(); ++i) {
                AAC::Analyzer fresh;
                calibrate(fresh, dir, ledColours, workedCentres);
                const Points expected = detect(fresh, frames[i]);
                QCOMPARE(detect(reused, frames[i]), expected);
            }
        }
    }

    // The capture thread publishes while the controller thread polls: every snapshot is one
    // whole published list and its count matches it.
    void concurrentHandOver()
    {
        CalibrationDir dir;
        QVERIFY(dir.isValid());
        const QVector<cv::Mat> frames{
            frameWith({QRect(100, 100, 10, 10)}),
            frameWith({QRect(100, 100, 10, 10), QRect(300, 300, 10, 10)}),
            frameWith({QRect(100, 100, 10, 10), QRect(300, 300, 10, 10), QRect(500, 100, 10, 10)})};
        // Holds the list that each frame should produce, found beforehand by a separate analyzer
        // on one thread. The polling loop compares each snapshot with these.
        QVector<QVector<cv::Point>> lists;
        {
            AAC::Analyzer probe;
            calibrate(probe, dir, ledColours, workedCentres);
            for (const cv::Mat& f : frames) {
                probe.analyze(f);
                probe.getPoints();
                lists << probe.getListePoints();
            }
        }
        QCOMPARE(lists[2].size(), 3);
        lists << QVector<cv::Point>(); // before the first frame

        AAC::Analyzer a;
        calibrate(a, dir, ledColours, workedCentres);
        std::atomic<bool> done{false};
        std::thread capture([&]() {
            for (int i = 0; i < 150; ++i)
                a.analyze(frames[i % 3]);
            done = true;
        });
        int polls = 0;
        // Failures are collected in a flag and checked after join(): QVERIFY returns from the
        // function when it fails, and destroying a thread that is still joinable would terminate
        // the program.
        bool consistent = true;
        // The second condition guarantees at least one poll even when the capture thread finishes
        // before this loop starts.
        while (!done.load() || polls == 0) {
            // The count and the list come from two calls, yet must agree: a list published between
            // them must not change the snapshot already taken.
            const int n = a.getPoints();
            const QVector<cv::Point> got = a.getListePoints();
            if (n != got.size() || !lists.contains(got))
                consistent = false;
            ++polls;
        }
        capture.join();
        QVERIFY(consistent);
        // The last frame has index 149 % 3 = 2, the one with three blobs. Once the thread is
        // joined, a further getPoints() must pick up exactly that list.
        QCOMPARE(a.getPoints(), 3);
        QCOMPARE(a.getListePoints(), lists[149 % 3]);
    }
};

// The class with Q_OBJECT is defined in this source file and not in a header, so the moc output
// has to be included here, after the class.
ORVANE_TEST_MAIN(TestAnalyzer)
#include "test_analyzer.moc"
