// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QRect>

#include <opencv2/core.hpp>

#include <vector>

namespace OrvTest {

// A webcam-like picture of the glove in a room: a lit background with furniture and sensor
// noise, a dark glove, and three red LEDs whose cores are overexposed to near white. The
// rectangles frame each LED with some glove around it, as a user would draw them.
struct LedScene {
    cv::Mat frame; // CV_8UC3, blue-green-red
    std::vector<cv::Point> leds;
    QRect rects[3]; // picture pixels, corners in order, disjoint
};

// The hand is moved by the offset, given in pixels of a 640-wide frame. The sensor noise is
// Gaussian with the given standard deviation in each channel; 0 leaves the scene clean.
LedScene ledScene(int width, int height, unsigned seed = 1, cv::Point offset = cv::Point(),
                  double sigma = 3.0);

// Every pixel drawn at random over 0..255 in each channel.
cv::Mat noiseFrame(int width, int height, unsigned seed = 1);

// Each of the three rectangles holds every value 0..255 of every channel, so the framed range
// spans the whole byte, and the outside is random noise.
LedScene fullRangeScene(int width, int height, unsigned seed = 1);

// The frame as a Format_RGB32 picture, pixel by pixel.
QImage toImage(const cv::Mat& bgr);

} // namespace OrvTest
