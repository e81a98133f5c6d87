// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/Gant.h"

#include "support/SyntheticCamera.h"

#include <cmath>

namespace OrvTest {

// Turns a Scene into a webcam-like frame by scaling these offsets, adding them to the hand's
// centre and painting an LED at each result. Image y grows downwards, so the third LED sits above
// the other two.
const cv::Point spread[3] = {{-80, 40}, {80, 40}, {0, -80}};

std::vector<cv::Point> ledCentres(const Scene& s)
{
    std::vector<cv::Point> centres;
    // At scale 0.5 around (320, 260), the offset (-80, 40) lands on (280, 280).
    for (const cv::Point& o : spread)
        centres.push_back(cv::Point(s.cx + int(std::lround(o.x * s.scale)),
                                    s.cy + int(std::lround(o.y * s.scale))));
    return centres;
}

cv::Mat drawScene(const Scene& s)
{
    cv::Mat m = darkFrame(640, 480);
    if (!s.lit)
        return m;
    const std::vector<cv::Point> centres = ledCentres(s);
    // Brighter towards the middle, as a lit diode looks.
    drawLeds(m, centres, rayonDiode, cv::Scalar(150, 150, 225));
    // Radii must shrink from call to call, or a wider disc would cover the brighter middle.
    drawLeds(m, centres, 5, cv::Scalar(165, 165, 240));
    drawLeds(m, centres, 2, cv::Scalar(180, 180, 255));
    return m;
}

Scene entre(const Scene& debut, const Scene& fin, double f)
{
    Scene s = debut;
    s.cx = int(std::lround(debut.cx + (fin.cx - debut.cx) * f));
    s.cy = int(std::lround(debut.cy + (fin.cy - debut.cy) * f));
    return s;
}

} // namespace OrvTest
