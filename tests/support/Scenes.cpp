// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/Scenes.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>

namespace OrvTest {

namespace {

// Builds test pictures in memory from a size and a seed, so the same arguments give the same
// pixels. One scene is drawn in layers, from room to hand to LEDs, before noise is added; the
// other starts as noise and has three squares overwritten. Both return the LED centres with the
// rectangles around them, and a converter turns a frame into a Qt picture.
QRect framing(cv::Point centre, int half)
{
    return QRect(centre.x - half, centre.y - half, 2 * half + 1, 2 * half + 1);
}

} // namespace

LedScene ledScene(int width, int height, unsigned seed, cv::Point offset, double sigma)
{
    LedScene s;
    // Only the width sets the scale, and px() truncates: at 320 wide, px(15) is 7.
    const double k = width / 640.0;
    auto px = [k](double v) { return static_cast<int>(v * k); };

    cv::Mat room(height, width, CV_8UC3);
    for (int y = 0; y < height; ++y) {
        const double t = double(y) / std::max(1, height - 1);
        room.row(y).setTo(cv::Scalar(95 - 45 * t, 100 - 40 * t, 105 - 35 * t));
    }
    cv::rectangle(room, cv::Rect(px(20), px(15), px(170), px(120)), cv::Scalar(205, 215, 225),
                  cv::FILLED);
    cv::rectangle(room, cv::Rect(0, height - px(110), width, px(110)), cv::Scalar(50, 85, 125),
                  cv::FILLED);
    cv::ellipse(room, cv::Point(px(470), px(190)), cv::Size(px(70), px(95)), 0, 0, 360,
                cv::Scalar(120, 150, 200), cv::FILLED);

    // The offset is added before scaling: 20 at 320 wide moves the hand from x 150 to 160.
    const cv::Point hand(px(300 + offset.x), px(250 + offset.y));
    cv::ellipse(room, hand, cv::Size(px(85), px(65)), 0, 0, 360, cv::Scalar(28, 26, 30),
                cv::FILLED);
    s.leds = {hand + cv::Point(px(-40), px(-20)), hand + cv::Point(px(35), px(-28)),
              hand + cv::Point(px(-2), px(35))};
    for (const cv::Point& c : s.leds) {
        // The pale core is drawn after the red disc and must stay on top; the minimum radii keep
        // both from vanishing in small frames.
        cv::circle(room, c, std::max(2, px(8)), cv::Scalar(55, 50, 225), cv::FILLED);
        cv::circle(room, c, std::max(1, px(3)), cv::Scalar(236, 238, 255), cv::FILLED);
    }

    if (sigma > 0) {
        // Signed 16-bit values hold negative noise, and the conversion back saturates: 28 with
        // noise of -40 becomes 0 instead of wrapping.
        cv::Mat noise(height, width, CV_16SC3);
        cv::RNG rng(seed);
        rng.fill(noise, cv::RNG::NORMAL, 0, sigma);
        cv::Mat sum;
        room.convertTo(sum, CV_16SC3);
        sum += noise;
        sum.convertTo(s.frame, CV_8UC3);
    } else {
        s.frame = room;
    }

    for (int i = 0; i < 3; ++i)
        s.rects[i] = framing(s.leds[i], std::max(3, px(14)));
    return s;
}

cv::Mat noiseFrame(int width, int height, unsigned seed)
{
    cv::Mat frame(height, width, CV_8UC3);
    cv::RNG rng(seed);
    // The upper bound of a uniform fill is exclusive, so 256 is what allows 255.
    rng.fill(frame, cv::RNG::UNIFORM, 0, 256);
    return frame;
}

LedScene fullRangeScene(int width, int height, unsigned seed)
{
    LedScene s;
    s.frame = noiseFrame(width, height, seed);
    const int side = 16;
    // The frame must have room for each square: at height 48 the third one takes rows 32 to 47,
    // the last row.
    const cv::Point origins[3] = {
        {width / 8, height / 6}, {width / 2, height / 3}, {width / 4, (2 * height) / 3}};
    for (int i = 0; i < 3; ++i) {
        s.rects[i] = QRect(origins[i].x, origins[i].y, side, side);
        s.leds.push_back(origins[i] + cv::Point(side / 2, side / 2));
        // Odd factors make each channel a permutation of 0..255 over the 256 pixels.
        for (int j = 0; j < side * side; ++j) {
            const int x = origins[i].x + j % side;
            const int y = origins[i].y + j / side;
            // The term in i shifts blue and green between squares. For i = 1 and j = 20, blue is
            // 265 & 255 = 9, green 143 and red 20.
            s.frame.at<cv::Vec3b>(y, x) =
                cv::Vec3b(uchar((j * 13 + 5 * i) & 255), uchar((j * 7 + 3 * i) & 255), uchar(j));
        }
    }
    return s;
}

QImage toImage(const cv::Mat& bgr)
{
    QImage picture(bgr.cols, bgr.rows, QImage::Format_RGB32);
    for (int y = 0; y < bgr.rows; ++y)
        for (int x = 0; x < bgr.cols; ++x) {
            const cv::Vec3b p = bgr.at<cv::Vec3b>(y, x);
            picture.setPixel(x, y, qRgb(p[2], p[1], p[0]));
        }
    return picture;
}

} // namespace OrvTest
