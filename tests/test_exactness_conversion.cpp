// SPDX-License-Identifier: GPL-3.0-or-later
// The frame conversion writes whole rows through OpenCV; on camera-sized frames of any
// content it must give the pixels of the conversion written pixel by pixel.
#include "support/Scenes.h"
#include "support/TestMain.h"

#include "Kep/Display.h"

#include <cstring>
#include <memory>
#include <utility>

using Kep::Tools::MIROIR;
using Kep::Tools::MIROIR_RETOURNE;
using Kep::Tools::NORMALE;
using Kep::Tools::ROTATION;

// Lets the enum travel in a QVariant, which addColumn and QFETCH rely on.
Q_DECLARE_METATYPE(Kep::Tools::TYPE_CONVERSION)

class TestExactnessConversion : public QObject {
    Q_OBJECT
private slots:
    void sameBytesAsPixelByPixel_data();
    void sameBytesAsPixelByPixel();
};

void TestExactnessConversion::sameBytesAsPixelByPixel_data()
{
    QTest::addColumn<cv::Mat>("frame");
    QTest::addColumn<Kep::Tools::TYPE_CONVERSION>("kind");
    const cv::Mat big = OrvTest::noiseFrame(1280, 720, 3);
    // Each channel a permutation of 0..255 along a row: every value at every position.
    cv::Mat every(256, 256, CV_8UC3);
    // The factors 7 and 13 are odd, so modulo 256 they take 256 values of x to 256 different
    // results. At y = 1, x = 37, green is 260 & 255 = 4 and red is 484 & 255 = 228.
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            every.at<cv::Vec3b>(y, x) =
                cv::Vec3b(uchar(x), uchar((x * 7 + y) & 255), uchar((x * 13 + 3 * y) & 255));
    const std::pair<Kep::Tools::TYPE_CONVERSION, const char*> kinds[] = {
        {NORMALE, "normale"},
        {ROTATION, "rotation"},
        {MIROIR, "miroir"},
        {MIROIR_RETOURNE, "miroir retourne"}};
    for (const auto& [kind, k] : kinds) {
        QTest::addRow("%s, noise 640x480", k) << OrvTest::noiseFrame(640, 480, 1) << kind;
        QTest::addRow("%s, glove 640x480", k) << OrvTest::ledScene(640, 480, 2).frame << kind;
        QTest::addRow("%s, every value", k) << every << kind;
        QTest::addRow("%s, odd width 637x5", k) << OrvTest::noiseFrame(637, 5, 4) << kind;
        // A view keeps the row step of its parent: 1280 * 3 = 3840 bytes from row to row, of which
        // 641 * 3 = 1923 belong to it. Code that takes rows to be contiguous fails here. The view
        // shares the parent's reference-counted pixels, so they outlive this function.
        QTest::addRow("%s, inside a larger frame", k) << big(cv::Rect(13, 7, 641, 479)) << kind;
        QTest::addRow("%s, one column", k) << big(cv::Rect(100, 0, 1, 300)) << kind;
    }
}

void TestExactnessConversion::sameBytesAsPixelByPixel()
{
    QFETCH(cv::Mat, frame);
    QFETCH(Kep::Tools::TYPE_CONVERSION, kind);
    // A deep copy, since a plain cv::Mat copy would share the pixels and change along with them.
    const cv::Mat before = frame.clone();
    // Each conversion returns an image that the caller must delete.
    std::unique_ptr<QImage> fast(Kep::Tools::Divers::convertionIplImageQImage(frame, kind));
    std::unique_ptr<QImage> plain(Kep::Tools::convertionParPixel(frame, kind));
    // Both formats and sizes are settled before the bytes are compared: RGB32 takes four bytes a
    // pixel, which makes width * 4 the right length for memcmp and keeps each row index valid in
    // both images.
    QCOMPARE(fast->format(), QImage::Format_RGB32);
    QCOMPARE(plain->format(), QImage::Format_RGB32);
    QCOMPARE(fast->size(), QSize(frame.cols, frame.rows));
    QCOMPARE(plain->size(), fast->size());
    // Byte for byte, the unused fourth byte included.
    for (int y = 0; y < fast->height(); ++y)
        if (std::memcmp(fast->constScanLine(y), plain->constScanLine(y),
                        size_t(fast->width()) * 4) != 0)
            QFAIL(qPrintable(QStringLiteral("row %1 differs").arg(y)));
    // The largest difference in any channel is zero, so neither conversion wrote to its input.
    QCOMPARE(cv::norm(frame, before, cv::NORM_INF), 0.0);
}

ORVANE_TEST_MAIN(TestExactnessConversion)
#include "test_exactness_conversion.moc"
