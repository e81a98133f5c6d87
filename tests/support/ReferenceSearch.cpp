// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/ReferenceSearch.h"

#include "Kep/Seuil.h"

#include <QColor>

#include <cmath>
#include <cstdlib>
#include <utility>

namespace OrvTest {

using Kep::Tools::Divers;
using Kep::Tools::Individu;
using Kep::Tools::Population;

// Scores colour ranges by how many framed pixels they catch against how many they catch elsewhere,
// and runs a seeded genetic search on that score. The constructor sorts the pixels into four
// samples and records the framed range; count() tallies a candidate on those samples and score()
// turns the tallies into valeur. The search breeds two populations alternately, then draws the
// winner as a black and white picture.
ReferenceMeasure::ReferenceMeasure(const QImage& source, const QRect rects[3])
{
    const QImage picture = source.convertToFormat(QImage::Format_RGB32);
    const int W = picture.width();
    const int H = picture.height();
    int outside = 0;
    // A first pass counts the outside pixels so that each sample can be allocated at its exact
    // length before the second pass fills it.
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            bool in = false;
            for (int i = 0; i < 3; ++i)
                in = rects[i].contains(x, y) || in;
            outside += in ? 0 : 1;
        }
    // The area equals the number of pixels stored only while the rectangle lies inside the
    // picture.
    for (int i = 0; i < 3; ++i)
        sizes[i] = rects[i].width() * rects[i].height();
    sizes[3] = outside;
    for (int s = 0; s < 4; ++s)
        samples[s] = cv::Mat(1, sizes[s], CV_8UC3, cv::Scalar::all(0));
    // Starting from an inverted interval lets the first framed pixel set both ends: a red of 40
    // gives (40, 40), and a following 90 gives (40, 90).
    for (QPoint& b : bornes_)
        b = QPoint(255, 0);

    int filled[4] = {0, 0, 0, 0};
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const QRgb p = picture.pixel(x, y);
            const int rgb[3] = {qRed(p), qGreen(p), qBlue(p)};
            const cv::Vec3b bgr{uchar(rgb[2]), uchar(rgb[1]), uchar(rgb[0])};
            bool in = false;
            for (int i = 0; i < 3; ++i)
                if (rects[i].contains(x, y)) {
                    in = true;
                    samples[i].at<cv::Vec3b>(0, filled[i]++) = bgr;
                }
            if (in) {
                for (int k = 0; k < 3; ++k)
                    bornes_[k] =
                        QPoint(std::min(bornes_[k].x(), rgb[k]), std::max(bornes_[k].y(), rgb[k]));
            } else {
                samples[3].at<cv::Vec3b>(0, filled[3]++) = bgr;
            }
        }
}

void ReferenceMeasure::count(const Individu& c, double h[4]) const
{
    for (int s = 0; s < 4; ++s) {
        // The outside sample is empty when the rectangles cover the whole picture.
        if (samples[s].empty()) {
            h[s] = 0.0;
            continue;
        }
        cv::Mat mask;
        cv::inRange(samples[s], cv::Scalar(c.bleu.x(), c.vert.x(), c.rouge.x()),
                    cv::Scalar(c.bleu.y(), c.vert.y(), c.rouge.y()), mask);
        h[s] = static_cast<double>(cv::countNonZero(mask));
    }
}

void ReferenceMeasure::score(Individu& c, Kep::Tools::TYPE_HEURISTIQUE mode) const
{
    double h[4];
    count(c, h);
    // The added 1 keeps the division defined when nothing outside matches: 300 framed hits score
    // 300 with no outside hit and 3 with 99.
    const double base = (h[0] + h[1] + h[2]) / (1.0 + h[3]);
    if (mode == Kep::Tools::LARGE) {
        c.valeur = base;
    } else if (mode == Kep::Tools::FINE) {
        const double rho[3] = {h[0] / sizes[0], h[1] / sizes[1], h[2] / sizes[2]};
        const double t = 1.0 / 3.0;
        const double q = (rho[0] * rho[0] + rho[1] * rho[1] + rho[2] * rho[2]) * t;
        const double m = t * (rho[0] + rho[1] + rho[2]);
        // Divides by the standard deviation of the three fill ratios, so even coverage is
        // rewarded. Ratios 0.5, 0.7 and 0.9 deviate by about 0.163, which multiplies base by about
        // 6.1.
        const double v = (1.0 / std::sqrt(q - m * m)) * base;
        // With no framed hits the deviation is 0 and infinity times 0 gives NaN, which must not
        // reach the sort. Equal non-zero ratios may still give infinity.
        c.valeur = std::isnan(v) ? 0.0 : v;
    }
}

QImage referenceThresholdPicture(const QImage& source, const Individu& candidate)
{
    QImage picture = source.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y,
                             Divers::dansSeuil(QColor(picture.pixel(x, y)), candidate)
                                 ? qRgb(255, 255, 255)
                                 : qRgb(0, 0, 0));
    return picture;
}

SearchOutcome referenceSearch(const QImage& picture, const QRect rects[3],
                              Kep::Tools::TYPE_HEURISTIQUE mode, unsigned seed)
{
    // Each new generation has 5 elite slots (0 to 4), 15 mutated (5 to 19) and 30 crossed (20 to
    // 49).
    const int N = 50, E = 5, M = 15, G = 200;
    SearchOutcome out;
    std::srand(seed);
    const ReferenceMeasure measure(picture, rects);
    const QPoint* bornes = measure.bornes();
    QPoint amplitudes[3];
    for (int k = 0; k < 3; ++k) {
        // Mutation steps reach a fifth of the framed range: 40 to 140 gives -20 to 20. A range
        // narrower than 5 gives no step at all.
        const int d = (bornes[k].y() - bornes[k].x()) / 5;
        amplitudes[k] = QPoint(-d, d);
    }

    // The operators keep no state of their own; the object only lends them.
    Kep::Seuil ops(nullptr, mode);
    Population first(N), second(N);
    Population* current = &first;
    Population* next = &second;
    ops.generePopulationAleatoire(*current, QPoint(0, N), bornes);
    for (int g = 0; g < G; ++g) {
        // After the first generation the elite slots are not scored again, so they rely on the
        // valeur that came with them.
        for (int i = g == 0 ? 0 : E; i < N; ++i)
            measure.score((*current)(i), mode);
        Divers::triRapide(*current, QPoint(0, N));
        // Half a percent per generation, truncated: the first reports 0 and the last 100.
        out.progress.append(static_cast<int>((g + 1) * 0.5));
        out.bestScores.append((*current)(0).valeur);
        // Leaving before breeding keeps current on a population that is scored and sorted, which
        // the result below reads.
        if (g + 1 == G)
            break;
        ops.elite(*current, *next, QPoint(0, E));
        ops.mutation(*current, *next, QPoint(0, N), QPoint(E, E + M), amplitudes, bornes);
        ops.croisement(*current, *next, QPoint(0, N), QPoint(E + M, N), bornes);
        std::swap(current, next);
    }
    out.best = (*current)(0);
    out.picture = referenceThresholdPicture(picture, out.best);
    return out;
}

} // namespace OrvTest
