// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Kep/EtatThread.h"

#include <QImage>
#include <QPoint>
#include <QRect>

#include <blitz/array.h>
#include <opencv2/core.hpp>

class QColor;

namespace Kep {
namespace Tools {

// Detection mode of the colour search.
enum TYPE_HEURISTIQUE { LARGE = 0, FINE = 1 };

// How a camera frame becomes a picture: turned by a half-turn, as captured, mirrored (left
// and right swapped, as the pointer follows the hand), or mirrored and turned by a half-turn
// (top and bottom swapped: a camera mounted upside down).
enum TYPE_CONVERSION { ROTATION = 0, NORMALE = 1, MIROIR = 2, MIROIR_RETOURNE = 3 };

// The same conversion with a half-turn more: what "Rotation" does to the picture.
TYPE_CONVERSION retournee(TYPE_CONVERSION kind);

// Where frame pixel `p` of a w x h frame lands in the picture of that conversion; its own
// inverse, so it also gives the frame pixel under a picture pixel.
QPoint placeDansImage(const QPoint& p, int w, int h, TYPE_CONVERSION kind);

// One candidate colour threshold: red, green and blue intervals (x lowest, y highest, both
// inclusive), its score and how it was made (0 random, 1 elite, 2 mutation, 3 crossover).
struct Individu {
    QPoint rouge{0, 0};
    QPoint vert{0, 0};
    QPoint bleu{0, 0};
    double valeur = 0.0;
    int origine = 0;
};

// One mark slot of a display widget. Accessors return modifiable references.
class KepRect {
public:
    KepRect(const QRect& r, const bool& existe, const bool& traite, const bool& selectionne)
        : rect_(r), existe_(existe), traite_(traite), selectionne_(selectionne)
    {
    }
    ~KepRect() {}

    QRect& rectangle() { return rect_; }
    bool& existe() { return existe_; }
    bool& traite() { return traite_; }
    bool& selectionne() { return selectionne_; }

private:
    QRect rect_;
    bool existe_;
    bool traite_;
    bool selectionne_;
};

using Population = blitz::Array<Individu, 1>;

// Static helpers of the calibration; never instantiated.
class Divers {
public:
    virtual ~Divers() {}

    // A new picture (Format_RGB32) converted from a blue-green-red frame; the caller owns it.
    static QImage* convertionIplImageQImage(const cv::Mat& frame, const TYPE_CONVERSION& kind);

    // A random integer of [min, max) with the rounding quirks of the colour search.
    static int aleatoire(const int& min, const int& max);

    // Quicksort of the index range [x, y) by descending valeur.
    static void triRapide(Population& array, const QPoint& range);
    static int partitionner(Population& array, const QPoint& range);

    // True when the colour lies inside the candidate's three intervals.
    static bool dansSeuil(const QColor& colour, const Individu& candidate);
};

} // namespace Tools
} // namespace Kep
