// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/ReferenceDetection.h"

#include "AAC/Reglages.h"

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdlib>

namespace OrvTest {

using namespace AAC::Reglages;

// Turns one webcam frame into screen points in two stages. The mapping is worked out once from
// three calibration centres; then each frame is reduced to bounding rectangles, and each rectangle
// is projected through that mapping and clamped to the screen. Only the mapping passes between the
// stages, and c must hold at least three points.
Mapping referenceMapping(const QPoint& webcam, const QPoint& screen,
                         const QVector<QPoint>& couleurs, const QVector<QPoint>& c)
{
    Mapping m;
    m.webcam = webcam;
    m.screen = screen;
    m.couleurs = couleurs;
    const int cx = (c[0].x() + c[1].x() + c[2].x()) / 3;
    const int cy = (c[0].y() + c[1].y() + c[2].y()) / 3;
    // Mean distance from the centroid on each axis. For x values 100, 130 and 160, cx is 130 and
    // zx is 20, so origine.x() below becomes 40.
    const double zx =
        (std::abs(c[0].x() - cx) + std::abs(c[1].x() - cx) + std::abs(c[2].x() - cx)) / 3.0;
    const double zy =
        (std::abs(c[0].y() - cy) + std::abs(c[1].y() - cy) + std::abs(c[2].y() - cy)) / 3.0;
    m.origine = QPointF(zx + zx, zy + zy);
    if (webcam.x() == 0 || webcam.y() == 0)
        m.coefficient = QPointF(1.0, 1.0);
    else
        m.coefficient = QPointF(screen.x() / (CHAMP_UTILE * webcam.x()),
                                screen.y() / (CHAMP_UTILE * webcam.y()));
    return m;
}

std::vector<cv::Rect> referenceBlobs(const cv::Mat& frame, const QVector<QPoint>& couleurs)
{
    cv::Mat gris;
    cv::cvtColor(frame, gris, cv::COLOR_BGR2GRAY);
    cv::Mat sombre;
    cv::threshold(gris, sombre, GRIS_SOMBRE, 255.0, cv::THRESH_BINARY_INV);
    cv::erode(sombre, sombre, cv::Mat(), cv::Point(-1, -1), EROSIONS_SOMBRE);

    cv::Mat couleur;
    // The intervals are stored red first as (low, high), while the frame is blue first, hence the
    // reversed indices. Both bounds are inclusive.
    cv::inRange(frame, cv::Scalar(couleurs[2].x(), couleurs[1].x(), couleurs[0].x()),
                cv::Scalar(couleurs[2].y(), couleurs[1].y(), couleurs[0].y()), couleur);
    cv::dilate(couleur, couleur, cv::Mat(), cv::Point(-1, -1), DILATATIONS_COULEUR);
    cv::erode(couleur, couleur, cv::Mat(), cv::Point(-1, -1), EROSIONS_COULEUR);

    cv::Mat combine;
    // The subtraction saturates at 0, so dark pixels are removed from the colour mask without
    // wrapping round.
    cv::subtract(couleur, sombre, combine);
    cv::GaussianBlur(combine, combine, cv::Size(3, 3), 0, 0);

    std::vector<std::vector<cv::Point>> contours;
    std::vector<cv::Vec4i> hierarchy;
    cv::findContours(combine, contours, hierarchy, cv::RETR_CCOMP, cv::CHAIN_APPROX_SIMPLE);
    std::vector<cv::Rect> out;
    // A parent index of -1 marks an outer contour; holes have a parent and are skipped.
    for (size_t i = 0; i < contours.size(); ++i)
        if (hierarchy[i][3] == -1)
            out.push_back(cv::boundingRect(contours[i]));
    return out;
}

QVector<cv::Point> referencePoints(const cv::Mat& frame, const Mapping& m)
{
    QVector<cv::Point> points;
    for (const cv::Rect& r : referenceBlobs(frame, m.couleurs)) {
        const int rx = r.x + r.width / 2;
        const int ry = r.y + r.height + r.height / 2 - REMONTEE_REFERENCE;
        // Measuring from the right edge mirrors x, so moving left in the frame moves right on the
        // screen.
        const double sx = ((m.webcam.x() - rx) - m.origine.x()) * m.coefficient.x();
        const double sy = (ry - m.origine.y()) * m.coefficient.y();
        // Clamping happens while the value is still a double, because casting one beyond the int
        // range is undefined. With a 1920 wide screen, 5000 becomes 1921 here and 1920 below.
        int x =
            static_cast<int>(std::trunc(std::max(-1.0, std::min(sx, double(m.screen.x()) + 1))));
        int y =
            static_cast<int>(std::trunc(std::max(-1.0, std::min(sy, double(m.screen.y()) + 1))));
        x = std::max(0, std::min(x, m.screen.x()));
        y = std::max(0, std::min(y, m.screen.y()));
        points.append(cv::Point(x, y));
    }
    return points;
}

} // namespace OrvTest
