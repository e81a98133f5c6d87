// SPDX-License-Identifier: GPL-3.0-or-later
// orvane-test: threads
// A camera that delivers frames other than the blue-green-red bytes of its first frame's size:
// grey or four-channel frames, other depths, another size. The detection and the preview
// convert them or leave them out; nothing crashes, and LEDs in a frame of another size are
// still found where they are.

#include "support/RecordingBackend.h"
#include "support/SyntheticCamera.h"
#include "support/TestMain.h"

#include "AAC/Analyzer.h"
#include "Kep/DisplayCouleurs.h"
#include "Kep/Webcam.h"

#include <opencv2/imgproc.hpp>

#include <atomic>
#include <cstdlib>
#include <functional>

namespace {

const int attente = 30000;
const int largeur = 160;
const int hauteur = 120;

// Bright enough to stand out of the dark mask; inside the calibrated interval below.
const cv::Scalar diode(90, 120, 255);
const std::vector<cv::Point> diodes{{40, 70}, {80, 90}, {120, 70}};

cv::Mat imageDiodes(const std::vector<cv::Point>& centres = diodes)
{
    cv::Mat frame = OrvTest::darkFrame(largeur, hauteur);
    OrvTest::drawLeds(frame, centres, 5, diode);
    return frame;
}

// A calibrated analyzer for 160 x 120 frames on a 1280 x 800 screen.
struct Detection {
    OrvTest::CalibrationDir dir;
    AAC::Analyzer analyzer;
    bool ok = false;

    Detection()
    {
        OrvTest::CoutRecorder quiet;
        ok = dir.isValid() && dir.writeColours("200 255 0 120 0 90\n") &&
             dir.writeMovement("312 240 355 198 398 236\n");
        analyzer.setScreenSize(QPoint(1280, 800));
        ok = ok && analyzer.update(QPoint(largeur, hauteur));
    }

    QVector<cv::Point> points(const cv::Mat& frame)
    {
        analyzer.analyze(frame);
        analyzer.getPoints();
        return analyzer.getListePoints();
    }
};

cv::Mat converti(const cv::Mat& bgr, int code)
{
    cv::Mat out;
    cv::cvtColor(bgr, out, code);
    return out;
}

cv::Mat profondeur(const cv::Mat& bgr, int type, double scale)
{
    cv::Mat out;
    bgr.convertTo(out, type, scale);
    return out;
}

cv::Mat deuxCanaux(const cv::Mat& bgr)
{
    cv::Mat out(bgr.rows, bgr.cols, CV_8UC2);
    const int fromTo[] = {1, 0, 2, 1};
    cv::mixChannels(&bgr, 1, &out, 1, fromTo, 2);
    return out;
}

cv::Mat retaille(const cv::Mat& frame, double factor)
{
    cv::Mat out;
    cv::resize(frame, out, cv::Size(), factor, factor, cv::INTER_NEAREST);
    return out;
}

bool pres(const QVector<cv::Point>& a, const QVector<cv::Point>& b, int tolerance)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i)
        if (std::abs(a[i].x - b[i].x) > tolerance || std::abs(a[i].y - b[i].y) > tolerance)
            return false;
    return true;
}

QString texte(const QVector<cv::Point>& points)
{
    QStringList parts;
    for (const cv::Point& p : points)
        parts << QStringLiteral("(%1, %2)").arg(p.x).arg(p.y);
    return parts.join(' ');
}

using Fabrique = std::function<cv::Mat(int index)>;

} // namespace

Q_DECLARE_METATYPE(Fabrique)

class TestFaultsFrames : public QObject {
    Q_OBJECT

private slots:
    // The pointer holds still: the frame is left out and the LEDs found before stay current.
    void framesOfAnotherKind_detectionLeavesThemOutAndKeepsTheLastPoints_data()
    {
        QTest::addColumn<cv::Mat>("frame");
        // The odd frames show the LEDs elsewhere, so that using them would show.
        const cv::Mat ailleurs = imageDiodes({{20, 60}, {70, 100}, {140, 60}});
        QTest::newRow("grey") << converti(ailleurs, cv::COLOR_BGR2GRAY);
        QTest::newRow("four channels") << converti(ailleurs, cv::COLOR_BGR2BGRA);
        QTest::newRow("two channels") << deuxCanaux(ailleurs);
        QTest::newRow("16-bit channels") << profondeur(ailleurs, CV_16UC3, 257.0);
        QTest::newRow("floating point channels") << profondeur(ailleurs, CV_32FC3, 1.0 / 255.0);
        QTest::newRow("signed bytes") << profondeur(ailleurs, CV_8SC3, 0.5);
    }

    void framesOfAnotherKind_detectionLeavesThemOutAndKeepsTheLastPoints()
    {
        QFETCH(cv::Mat, frame);
        Detection d;
        QVERIFY(d.ok);
        const QVector<cv::Point> avant = d.points(imageDiodes());
        QCOMPARE(avant.size(), 3);

        QCOMPARE(d.points(frame), avant);
        // And the next good frame is analysed as ever.
        const QVector<cv::Point> apres = d.points(imageDiodes({{40, 70}, {80, 90}}));
        QCOMPARE(apres.size(), 2);
    }

    // The mapping belongs to the size of the run's first frame: a camera that changes size
    // mid-run still has its LEDs put where they are on the screen.
    void framesOfAnotherSize_ledsStillFoundWhereTheyAre_data()
    {
        QTest::addColumn<double>("factor");
        QTest::addColumn<int>("tolerance"); // screen pixels
        // Doubling each pixel and halving back is exact.
        QTest::newRow("twice as large") << 2.0 << 0;
        QTest::newRow("three times as large") << 3.0 << 0;
        // Half the pixels are lost: each LED moves by a webcam pixel or two, which the
        // coefficient of about 11 makes some twenty screen pixels.
        QTest::newRow("half as large") << 0.5 << 25;
    }

    void framesOfAnotherSize_ledsStillFoundWhereTheyAre()
    {
        QFETCH(double, factor);
        QFETCH(int, tolerance);
        Detection d;
        QVERIFY(d.ok);
        const cv::Mat normale = imageDiodes();
        const QVector<cv::Point> attendus = d.points(normale);
        QCOMPARE(attendus.size(), 3);
        d.points(imageDiodes({{40, 70}})); // something else in between

        const QVector<cv::Point> vus = d.points(retaille(normale, factor));
        QVERIFY2(pres(vus, attendus, tolerance),
                 qPrintable(texte(vus) + QStringLiteral(" instead of ") + texte(attendus)));
        // Frames of the first size afterwards are unaffected.
        QCOMPARE(d.points(normale), attendus);
    }

    // The preview shows what it can convert and leaves the rest out, and keeps going.
    void framesOfAnotherKind_previewShowsThemConvertedOrLeavesThemOut_data()
    {
        QTest::addColumn<Fabrique>("fabrique");
        QTest::addColumn<bool>("montree");
        QTest::addColumn<QSize>("taille");
        QTest::addColumn<QRgb>("couleur");
        const cv::Mat bgr(hauteur, largeur, CV_8UC3, cv::Scalar(10, 20, 30));
        const auto toujours = [](cv::Mat m) { return Fabrique([m](int) { return m.clone(); }); };
        QTest::newRow("grey") << toujours(cv::Mat(hauteur, largeur, CV_8UC1, cv::Scalar(77)))
                              << true << QSize(largeur, hauteur) << qRgb(77, 77, 77);
        QTest::newRow("four channels") << toujours(converti(bgr, cv::COLOR_BGR2BGRA)) << true
                                       << QSize(largeur, hauteur) << qRgb(30, 20, 10);
        // The first frame tells the size; the ones shown are larger.
        QTest::newRow("another size")
            << Fabrique([bgr](int index) { return index == 0 ? bgr.clone() : retaille(bgr, 2.0); })
            << true << QSize(2 * largeur, 2 * hauteur) << qRgb(30, 20, 10);
        QTest::newRow("two channels") << toujours(deuxCanaux(bgr)) << false << QSize() << QRgb(0);
        QTest::newRow("16-bit channels")
            << toujours(profondeur(bgr, CV_16UC3, 257.0)) << false << QSize() << QRgb(0);
    }

    void framesOfAnotherKind_previewShowsThemConvertedOrLeavesThemOut()
    {
        QFETCH(Fabrique, fabrique);
        QFETCH(bool, montree);
        QFETCH(QSize, taille);
        QFETCH(QRgb, couleur);

        std::atomic<int> lues{0};
        std::atomic<int> liberees{0};
        OrvTest::CameraScope scope([&]() -> cv::VideoCapture* {
            auto* camera = new OrvTest::SyntheticCamera(
                [fabrique](int index, cv::Mat& frame) {
                    frame = fabrique(index);
                    return true;
                },
                2);
            camera->setOnRead([&](int, bool ok) {
                if (ok)
                    ++lues;
            });
            camera->setOnRelease([&] { ++liberees; });
            return camera;
        });
        Kep::DisplayCouleurs display;
        display.resize(640, 480);
        Kep::Webcam webcam(&display);

        webcam.changeState();
        // The preview goes on through the odd frames.
        QTRY_VERIFY_WITH_TIMEOUT(lues >= 6, attente);
        QVERIFY(webcam.isRunning());
        webcam.changeState();
        QVERIFY(webcam.wait(attente));
        QCOMPARE(liberees.load(), 1);

        const QImage image = display.copieImage();
        QCOMPARE(!image.isNull(), montree);
        if (montree) {
            QCOMPARE(image.size(), taille);
            QCOMPARE(image.pixel(0, 0), couleur);
            QCOMPARE(image.pixel(image.width() - 1, image.height() - 1), couleur);
        }
    }
};

ORVANE_TEST_MAIN(TestFaultsFrames)
#include "test_faults_frames.moc"
