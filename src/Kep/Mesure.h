#pragma once

#include "Kep/Tools.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <opencv2/core.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace Kep {

// The material of one colour search: the pixels inside each of the three rectangles and
// outside all of them, the range of the framed pixels, and the scoring of a candidate.
//
// Counting a candidate directly walks every pixel of the picture (four cv::inRange). The
// search scores about nine thousand candidates, so the preparation also builds an exact
// index: a 3-D table of prefix sums over the colours the candidates can reach when it is
// small enough, otherwise the pixels sorted by one channel with cumulative bit sets for the
// two others. Both give the same counts as the direct walk for every candidate.
class Mesure {
public:
    enum Methode { AUTO, REFERENCE, HISTOGRAMME, BITS };

    Mesure();
    ~Mesure();
    Mesure(const Mesure&) = delete;
    Mesure& operator=(const Mesure&) = delete;

    // A rectangle in widget pixels carried over to picture pixels: truncated scale factors in
    // single precision, at least one pixel wide and high, and kept inside the picture.
    static QRect versImage(const QRect& rect, const QSize& widget, const QSize& picture);

    // Samples the picture (any format; read as RGB) with three rectangles in picture pixels.
    // The wanted counting method is used when its memory allows, else a cheaper exact one.
    void prepare(const QImage& picture, const QRect rects[3], Methode wanted = AUTO);
    void libere();

    Methode getMethode() const { return methode; }
    // Red, green and blue ranges of the framed pixels (x lowest, y highest).
    const QPoint* getBornes() const { return bornes; }
    // Pixel count of rectangle i (0..2) or of the outside (3).
    int getTaille(int i) const;

    // In-range counts h0, h1, h2 of the rectangles and h_out of the outside.
    void compteReference(const Kep::Tools::Individu& candidate, double h[4]) const;
    void compte(const Kep::Tools::Individu& candidate, double h[4]) const;

    // Sets valeur from the counts; a mode other than LARGE and FINE leaves it unchanged.
    static void note(Kep::Tools::Individu& candidate, const double h[4], const int n[3],
                     Kep::Tools::TYPE_HEURISTIQUE mode);
    void evalue(Kep::Tools::Individu& candidate, Kep::Tools::TYPE_HEURISTIQUE mode) const;

    // The picture in place, in Format_RGB32: white where the candidate accepts the colour,
    // black elsewhere.
    static void seuille(QImage& picture, const Kep::Tools::Individu& candidate);

private:
    struct Plage {
        int bas = 0;
        int haut = -1;
    };

    void plagesExterieures(Plage out[3], const std::function<size_t(const Plage*)>& cost,
                           size_t limit) const;
    double compteEchantillon(int sample, const Kep::Tools::Individu& candidate) const;
    bool construitHistogramme();
    double compteHistogramme(int sample, const Plage query[3]) const;
    bool construitBits();
    double compteBits(int sample, const Plage query[3]) const;

    cv::Mat echantillons[4];
    int tailles[4] = {0, 0, 0, 0};
    QPoint bornes[3];
    Methode methode = REFERENCE;

    // Channel ranges (red, green, blue) indexed by the fast structures of each sample.
    Plage index[4][3];

    // HISTOGRAMME: one table, four counts per cell, one leading zero layer per dimension.
    std::vector<uint32_t> table;
    int dims[3] = {0, 0, 0};

    // BITS: pixels in the order of channel tri's value, debut[s][v] of them below v; for the
    // two other channels, one bit set per level v of index[s][k]: pixels whose value is at
    // most v.
    int tri = 0;
    std::vector<int> debut[4];
    std::vector<uint64_t> bits[4][3];
    int mots[4] = {0, 0, 0, 0};
};

} // namespace Kep
