// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "AAC/Reglages.h"

#include <opencv2/core.hpp>

#include <cstdint>
#include <vector>

namespace AAC {

// The LED blobs of one frame, found on work buffers kept from frame to frame, so that once
// warmed up on a frame size nothing is allocated.
//
// The steps are those of the plain OpenCV chain (grey level at most GRIS_SOMBRE, eroded; colour
// interval, dilated then eroded with the 3x3 square, counts in Reglages; their difference;
// a 3x3 Gaussian smoothing; the outer contours), each done in the form that gives the same
// blobs: the masks hold 0 or 1, the iterated 3x3 morphology is one pass with the larger
// square it amounts to, the smoothing of a 0/255 mask is non-zero exactly where a 3x3
// neighbour is set, and the outer contours of the contour search are the 8-connected
// components, in the reverse of the order in which a raster scan meets them.
class Detecteur {
public:
    Detecteur() = default;
    Detecteur(const Detecteur&) = delete;
    Detecteur& operator=(const Detecteur&) = delete;

    // Bounding rectangles of the blobs of a CV_8UC3 blue-green-red frame whose channels lie
    // in the inclusive intervals [bas, haut], given in the frame's channel order. Empty for
    // another kind of frame. Valid until the next call.
    const std::vector<cv::Rect>& detecte(const cv::Mat& frame, const int bas[3], const int haut[3]);

    // Whether cv::cvtColor gives the pixel a grey level of at most GRIS_SOMBRE: the weighted
    // sum of its fixed-point conversion, (3735 b + 19235 g + 9798 r + 2^14) >> 15, compared once.
    static bool sombre(int b, int g, int r) { return 3735 * b + 19235 * g + 9798 * r < SEUIL; }

    // One row of n blue-green-red pixels into bit sets, pixel x at bit x % 64 of word x / 64:
    // dark pixels, and pixels inside the intervals. The vector form is used where the
    // processor has it unless scalaire is set; both give the same bits.
    static void masquesLigne(const std::uint8_t* bgr, int n, const int bas[3], const int haut[3],
                             std::uint64_t* sombres, std::uint64_t* dedans, bool scalaire = false);

private:
    static constexpr int SEUIL = (Reglages::GRIS_SOMBRE + 1) * 32768 - 16384;

    struct Segment {
        int x0;
        int x1;
        int y;
        int parent;
    };

    void masques(const cv::Mat& frame, const int bas[3], const int haut[3]);
    void composantes();
    int racine(int i);

    int largeur = 0;
    int hauteur = 0;
    // Bit planes, one bit per pixel, rows of mots words.
    int mots = 0;
    std::vector<std::uint64_t> masqueSombre;
    std::vector<std::uint64_t> couleur;
    std::vector<std::uint64_t> travail;
    std::vector<Segment> segments;
    std::vector<cv::Rect> boites;
    std::vector<cv::Rect> resultat;
};

} // namespace AAC
