// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Kep/Comptage.h"
#include "Kep/Tools.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <opencv2/core.hpp>

#include <cstddef>

namespace Kep {

// The material of one colour search: the pixels inside each of the three rectangles and
// outside all of them, the range of the framed pixels, and the scoring of a candidate.
//
// Counting a candidate directly walks every pixel of the picture (four cv::inRange). The
// search scores about nine thousand candidates, so the preparation also indexes each sample
// (Comptage): a table of cumulative counts over the colours it holds, tables per red value
// (what a noisy picture needs), or cumulative bit sets, whichever costs less for it. All give
// the same counts as the direct walk for every candidate; a sample whose index would not fit
// in memory is counted directly.
class Mesure {
public:
    // HISTOGRAMME is the table of cumulative counts, BITS the bit sets, TRANCHES the tables
    // per red value (Comptage).
    enum Methode { AUTO, REFERENCE, HISTOGRAMME, BITS, TRANCHES };

    // Extra memory the indexes of one preparation may take together.
    static constexpr size_t LIMITE = size_t(96) << 20;

    Mesure();
    ~Mesure();
    Mesure(const Mesure&) = delete;
    Mesure& operator=(const Mesure&) = delete;

    // A rectangle in widget pixels carried over to picture pixels: truncated scale factors in
    // single precision, at least one pixel wide and high, and kept inside the picture.
    static QRect versImage(const QRect& rect, const QSize& widget, const QSize& picture);

    // Samples the picture (any format; read as RGB) with three rectangles in picture pixels.
    // AUTO indexes each sample the cheaper way; a wanted method is used for every sample whose
    // memory allows it, else the other one; REFERENCE counts directly.
    void prepare(const QImage& picture, const QRect rects[3], Methode wanted = AUTO);
    void libere();

    // How sample i (0..2 the rectangles, 3 the outside) is counted.
    Methode getMethode(int sample) const;
    // The method all four samples are counted with; AUTO when they differ.
    Methode getMethode() const;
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
    double compteEchantillon(int sample, const Kep::Tools::Individu& candidate) const;

    // The samples' pixels, returned to the system at the end of a run rather than kept in the
    // allocator's pools.
    Comptage::Zone pixels;
    cv::Mat echantillons[4];
    int tailles[4] = {0, 0, 0, 0};
    QPoint bornes[3];
    Comptage index[4];
};

} // namespace Kep
