// SPDX-License-Identifier: GPL-3.0-or-later
#include "Kep/Tools.h"
#include "Kep/Display.h"

#include <QColor>
#include <QtEndian>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdlib>

namespace Kep {
namespace Tools {

// Turns camera frames into Qt pictures in one of four orientations, and supplies the random draw,
// the sort and the colour test used on candidate thresholds. The four orientations form two pairs,
// each a half-turn apart, and one pixel mapping covers them all. The frame conversion writes
// straight into the picture's memory on little-endian machines and goes pixel by pixel elsewhere.
// The sort splits a half-open index range around a pivot and recurses on both parts, so the best
// scores come first.
TYPE_CONVERSION retournee(TYPE_CONVERSION kind)
{
    switch (kind) {
    case ROTATION:
        return NORMALE;
    case NORMALE:
        return ROTATION;
    case MIROIR:
        return MIROIR_RETOURNE;
    case MIROIR_RETOURNE:
        break;
    }
    return MIROIR;
}

// The last index is w - 1, hence the subtraction. In a 640x480 frame, (10, 20) lands on (629, 459)
// for ROTATION, (629, 20) for MIROIR and (10, 459) for MIROIR_RETOURNE.
QPoint placeDansImage(const QPoint& p, int w, int h, TYPE_CONVERSION kind)
{
    switch (kind) {
    case NORMALE:
        return p;
    case ROTATION:
        return QPoint(w - 1 - p.x(), h - 1 - p.y());
    case MIROIR:
        return QPoint(w - 1 - p.x(), p.y());
    case MIROIR_RETOURNE:
        break;
    }
    return QPoint(p.x(), h - 1 - p.y());
}

QImage* convertionParPixel(const cv::Mat& frame, const TYPE_CONVERSION& kind)
{
    // A null picture, not a null pointer, answers a frame of another type.
    if (frame.empty() || frame.type() != CV_8UC3)
        return new QImage();
    const int w = frame.cols;
    const int h = frame.rows;
    QImage* picture = new QImage(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        const uchar* row = frame.ptr<uchar>(y);
        for (int x = 0; x < w; ++x) {
            const uchar b = row[3 * x];
            const uchar g = row[3 * x + 1];
            const uchar r = row[3 * x + 2];
            picture->setPixel(placeDansImage(QPoint(x, y), w, h, kind), qRgb(r, g, b));
        }
    }
    return picture;
}

QImage* Divers::convertionIplImageQImage(const cv::Mat& frame, const TYPE_CONVERSION& kind)
{
    // The caller gets a null QImage to delete, here as for an unsupported channel count.
    if (frame.empty() || frame.depth() != CV_8U)
        return new QImage();

    int code;
    switch (frame.channels()) {
    case 1:
        code = cv::COLOR_GRAY2BGRA;
        break;
    case 3:
        code = cv::COLOR_BGR2BGRA;
        break;
    case 4:
        code = -1;
        break;
    default:
        return new QImage();
    }

    QImage* picture = new QImage(frame.cols, frame.rows, QImage::Format_RGB32);
    if (picture->isNull())
        return picture;
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    // Format_RGB32 holds 0xffRRGGBB words, that is the bytes B, G, R, 255: a BGRA image
    // written straight into the picture's rows.
    cv::Mat target(frame.rows, frame.cols, CV_8UC4, picture->bits(),
                   static_cast<size_t>(picture->bytesPerLine()));
    // target already has the right size and type, so OpenCV keeps the picture's buffer instead of
    // allocating its own.
    if (code >= 0) {
        cv::cvtColor(frame, target, code);
    } else {
        // A BGRA frame: its colours as they are, alpha forced to opaque.
        const int from_to[] = {0, 0, 1, 1, 2, 2};
        cv::mixChannels(&frame, 1, &target, 1, from_to, 3);
        cv::Mat alpha(frame.rows, frame.cols, CV_8UC1, cv::Scalar(255));
        const int alpha_to[] = {0, 3};
        cv::mixChannels(&alpha, 1, &target, 1, alpha_to, 1);
    }
    // cv::flip's codes: -1 both ways, 1 left and right, 0 top and bottom.
    if (kind == ROTATION)
        cv::flip(target, target, -1);
    else if (kind == MIROIR)
        cv::flip(target, target, 1);
    else if (kind == MIROIR_RETOURNE)
        cv::flip(target, target, 0);
#else
    // convertionParPixel takes three channels only.
    cv::Mat bgr;
    if (frame.channels() == 1)
        cv::cvtColor(frame, bgr, cv::COLOR_GRAY2BGR);
    else if (frame.channels() == 4)
        cv::cvtColor(frame, bgr, cv::COLOR_BGRA2BGR);
    else
        bgr = frame;
    // The per-pixel conversion allocates its own picture, so the first one is released.
    delete picture;
    picture = convertionParPixel(bgr, kind);
#endif
    return picture;
}

int Divers::aleatoire(const int& min, const int& max)
{
    // Single precision on purpose: large rand() values round up to exactly 1.
    const float r = static_cast<float>(std::rand()) / 2147483648.0f;
    const float scaled = static_cast<float>(max - min) * r;
    const int v = static_cast<int>(scaled + static_cast<float>(min));
    if (v < min)
        return min;
    // With min 0 and max 256, a draw rounded to 1 gives 256, brought back to 255. min must be
    // below max.
    if (v >= max)
        return max - 1;
    return v;
}

// Hoare's partition: on return, [x, j] holds values no lower than the pivot and the rest values no
// higher. For 3, 9, 5 the pivot is 3; 3 and 5 are swapped, the scans cross and 1 is returned,
// leaving 5, 9 | 3.
int Divers::partitionner(Population& array, const QPoint& range)
{
    const double pivot = array(range.x()).valeur;
    int i = range.x() - 1;
    int j = range.y();
    Population temp(1);
    for (;;) {
        // The strict comparisons stop on values equal to the pivot, which keeps both scans inside
        // the range.
        do {
            --j;
        } while (pivot > array(j).valeur);
        do {
            ++i;
        } while (array(i).valeur > pivot);
        if (i >= j)
            return j;
        temp(0) = array(i);
        array(i) = array(j);
        array(j) = temp(0);
    }
}

void Divers::triRapide(Population& array, const QPoint& range)
{
    // Empty and one-element ranges are already sorted.
    if (range.x() >= range.y() - 1)
        return;
    const int p = partitionner(array, range);
    // p belongs to the left part, and the upper bound is exclusive, hence p + 1. With the first
    // element as pivot, p stays below the last index, so both parts shrink and the recursion ends.
    triRapide(array, QPoint(range.x(), p + 1));
    triRapide(array, QPoint(p + 1, range.y()));
}

bool Divers::dansSeuil(const QColor& colour, const Individu& candidate)
{
    const int r = colour.red();
    if (r < candidate.rouge.x() || r > candidate.rouge.y())
        return false;
    const int g = colour.green();
    if (g < candidate.vert.x() || g > candidate.vert.y())
        return false;
    const int b = colour.blue();
    return b >= candidate.bleu.x() && b <= candidate.bleu.y();
}

} // namespace Tools
} // namespace Kep
