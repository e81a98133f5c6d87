// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPoint>
#include <QPointF>
#include <QVector>

#include <opencv2/core.hpp>

#include <vector>

namespace OrvTest {

// The webcam-to-screen mapping of a tracking run, computed plainly from the calibration.
struct Mapping {
    QPoint webcam;
    QPoint screen;
    QPointF origine;
    QPointF coefficient;
    QVector<QPoint> couleurs; // red, green and blue intervals
};

Mapping referenceMapping(const QPoint& webcam, const QPoint& screen,
                         const QVector<QPoint>& couleurs, const QVector<QPoint>& centres);

// The detection of one frame as the plain OpenCV chain, each work image made for the call:
// grey, threshold and erosion; colour interval, dilations then erosions; their
// difference, smoothed; the outer contours. Their bounding rectangles, in contour order.
std::vector<cv::Rect> referenceBlobs(const cv::Mat& frame, const QVector<QPoint>& couleurs);

// The frame's screen points as the analyzer publishes them (all of them, even beyond three).
QVector<cv::Point> referencePoints(const cv::Mat& frame, const Mapping& mapping);

} // namespace OrvTest
