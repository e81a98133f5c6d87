// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Kep/Tools.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QVector>

#include <opencv2/core.hpp>

namespace OrvTest {

// The colour search's measure in its plainest form: one walk of the picture builds the four
// samples and the framed range, and every candidate is counted with four cv::inRange and
// cv::countNonZero. It is the oracle the faster counting is held to.
class ReferenceMeasure {
public:
    // Rectangles in picture pixels, inside the picture.
    ReferenceMeasure(const QImage& picture, const QRect rects[3]);

    // Red, green and blue ranges of the framed pixels.
    const QPoint* bornes() const { return bornes_; }
    // Pixel count of rectangle i (0..2) or of the outside (3).
    int size(int i) const { return sizes[i]; }
    // The pixels of rectangle i (0..2) or of the outside (3): one row, blue-green-red.
    const cv::Mat& sample(int i) const { return samples[i]; }

    void count(const Kep::Tools::Individu& candidate, double h[4]) const;
    void score(Kep::Tools::Individu& candidate, Kep::Tools::TYPE_HEURISTIQUE mode) const;

private:
    cv::Mat samples[4];
    int sizes[4] = {0, 0, 0, 0};
    QPoint bornes_[3];
};

struct SearchOutcome {
    Kep::Tools::Individu best;
    QImage picture; // the threshold picture of the best candidate
    QVector<int> progress;
    QVector<double> bestScores; // element 0's score after each generation's sort
};

// One whole search run, seeded with the given value, scored by ReferenceMeasure: the same
// population steps, operators and sort as the program's search, only the counting differs.
SearchOutcome referenceSearch(const QImage& picture, const QRect rects[3],
                              Kep::Tools::TYPE_HEURISTIQUE mode, unsigned seed);

// The threshold picture drawn pixel by pixel with Divers::dansSeuil.
QImage referenceThresholdPicture(const QImage& picture, const Kep::Tools::Individu& candidate);

} // namespace OrvTest
