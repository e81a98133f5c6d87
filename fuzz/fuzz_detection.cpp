// SPDX-License-Identifier: GPL-3.0-or-later
// The analyzer finds its blobs on bit planes of its own rather than through OpenCV's morphology,
// smoothing and contour search. This target holds the two to the same answer: on any small
// blue-green-red frame and any colour intervals, the blobs' bounding rectangles, in order, are
// those of the plain OpenCV chain.
//
// Input: six int16 interval ends (red, green, blue; lowest then highest), two bytes (frame width
// and height, 1 to 64), then the pixel bytes, repeated to fill the frame.

#include "AAC/Detection.h"
#include "support/ReferenceDetection.h"

#include <QPoint>
#include <QVector>

#include <opencv2/core.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const size_t header = 6 * sizeof(int16_t) + 2;
    if (size < header)
        return 0;
    int16_t ends[6];
    std::memcpy(ends, data, sizeof ends);
    const int width = 1 + data[12] % 64;
    const int height = 1 + data[13] % 64;
    const uint8_t* pixels = data + header;
    const size_t n = size - header;

    cv::Mat frame(height, width, CV_8UC3);
    uchar* bytes = frame.ptr();
    const size_t total = frame.total() * frame.elemSize();
    for (size_t i = 0; i < total; ++i)
        bytes[i] = n ? pixels[i % n] : 0;

    const QVector<QPoint> couleurs = {QPoint(ends[0], ends[1]), QPoint(ends[2], ends[3]),
                                      QPoint(ends[4], ends[5])};
    // The detector takes its intervals in the frame's channel order: blue, green, red.
    const int bas[3] = {ends[4], ends[2], ends[0]};
    const int haut[3] = {ends[5], ends[3], ends[1]};

    static AAC::Detecteur detecteur; // kept across inputs, as the analyzer keeps it across frames
    const std::vector<cv::Rect> ours = detecteur.detecte(frame, bas, haut);
    const std::vector<cv::Rect> reference = OrvTest::referenceBlobs(frame, couleurs);
    if (ours != reference) {
        std::fprintf(stderr, "detection: %zu blobs, the OpenCV chain finds %zu\n", ours.size(),
                     reference.size());
        std::abort();
    }
    return 0;
}
