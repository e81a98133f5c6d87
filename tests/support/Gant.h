// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The glove as a webcam sees it: three LEDs of one colour around the hand's centre, spread as
// at rest or drawn together or apart, on a dark 640x480 frame.

#include <opencv2/core.hpp>

#include <vector>

namespace OrvTest {

struct Scene {
    int cx = 320;
    int cy = 260;
    double scale = 1.0; // 1 at rest, below drawn together, above spread apart
    bool lit = true;
};

// Where the three LEDs sit around the centre at rest.
extern const cv::Point spread[3];
// The radius of a drawn LED's outer ring, in pixels.
constexpr int rayonDiode = 8;

// The LED centres of a scene.
std::vector<cv::Point> ledCentres(const Scene& s);
cv::Mat drawScene(const Scene& s);

// The scene a fraction f (0 to 1) of the way from debut to fin: the hand's centre moved in a
// straight line, the rest as at debut.
Scene entre(const Scene& debut, const Scene& fin, double f);

} // namespace OrvTest
