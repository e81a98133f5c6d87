// SPDX-License-Identifier: GPL-3.0-or-later
#include "Kep/Mesure.h"

#include "Kep/Seuil.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>

namespace Kep {

using Kep::Tools::Individu;

namespace {

// The number of candidates a search run scores, to weigh the building of an index against
// the counts it will make.
constexpr long long COMPTES = Seuil::EVALUATIONS;

// The lower bound is applied last, so it wins if the two bounds ever cross.
int bornee(int v, int lo, int hi)
{
    return std::max(lo, std::min(hi, v));
}

} // namespace

Mesure::Mesure()
{
    // A lowest value above the highest marks a range that no framed pixel has set yet; prepare()
    // starts its own extremes from the same pair.
    for (QPoint& b : bornes)
        b = QPoint(255, 0);
}

Mesure::~Mesure() {}

// Positions and sizes are scaled separately and truncated. With a widget 640 wide showing a
// picture 320 wide, sx is 0.5: a left of 101 becomes 50, a width of 31 becomes 15, and the right
// edge is column 64.
QRect Mesure::versImage(const QRect& rect, const QSize& widget, const QSize& picture)
{
    const int W = picture.width();
    const int H = picture.height();
    const float sx =
        widget.width() > 0 ? static_cast<float>(W) / static_cast<float>(widget.width()) : 1.0f;
    const float sy =
        widget.height() > 0 ? static_cast<float>(H) / static_cast<float>(widget.height()) : 1.0f;
    int left = static_cast<int>(static_cast<float>(rect.left()) * sx);
    int top = static_cast<int>(static_cast<float>(rect.top()) * sy);
    int width = static_cast<int>(static_cast<float>(rect.width()) * sx);
    int height = static_cast<int>(static_cast<float>(rect.height()) * sy);
    // A rectangle drawn with no extent, or one shrunk to nothing by the scaling, still gives one
    // pixel to sample.
    if (width < 2)
        width = 1;
    if (height < 2)
        height = 1;

    // Rounding of the scale factors, or a widget resized after the marking, could carry a
    // rectangle past the picture's edge; the samples must hold picture pixels only.
    left = bornee(left, 0, std::max(0, W - 1));
    top = bornee(top, 0, std::max(0, H - 1));
    // Right and bottom are inclusive, hence the - 1. In a picture 320 wide, a left of 318 with a
    // width of 10 would reach column 327 and is cut to 319.
    const int right = std::min(left + width - 1, W - 1);
    const int bottom = std::min(top + height - 1, H - 1);
    QRect out;
    out.setCoords(left, top, std::max(left, right), std::max(top, bottom));
    return out;
}

int Mesure::getTaille(int i) const
{
    return i >= 0 && i < 4 ? tailles[i] : 0;
}

void Mesure::libere()
{
    // These matrices are only headers over the memory of pixels and do not own it, so they are
    // dropped before that memory goes.
    for (cv::Mat& m : echantillons)
        m.release();
    pixels.libere();
    for (int& t : tailles)
        t = 0;
    for (QPoint& b : bornes)
        b = QPoint(255, 0);
    for (Comptage& c : index)
        c.libere();
}

// A sample without an index reports REFERENCE, as does a number outside 0..3; this mirrors the
// choice compte() makes between the index and the direct walk.
Mesure::Methode Mesure::getMethode(int sample) const
{
    if (sample < 0 || sample > 3)
        return REFERENCE;
    switch (index[sample].getMethode()) {
    case Comptage::TABLE:
        return HISTOGRAMME;
    case Comptage::BITS:
        return BITS;
    case Comptage::TRANCHES:
        return TRANCHES;
    default:
        return REFERENCE;
    }
}

Mesure::Methode Mesure::getMethode() const
{
    // An empty sample counts nothing whatever the method.
    Methode shared = REFERENCE;
    bool first = true;
    for (int s = 0; s < 4; ++s) {
        if (tailles[s] == 0)
            continue;
        // The first sample with pixels sets the method the others are compared with; one
        // difference is enough for AUTO. When all four are empty the result stays REFERENCE.
        if (!first && getMethode(s) != shared)
            return AUTO;
        shared = getMethode(s);
        first = false;
    }
    return shared;
}

void Mesure::prepare(const QImage& picture, const QRect rects[3], Methode wanted)
{
    // Starting from the released state lets prepare() be called again on another picture, and
    // leaves no old sizes or indexes behind if it returns early.
    libere();
    // The rows are read below as arrays of QRgb, which needs this 32-bit layout.
    const QImage img = picture.format() == QImage::Format_RGB32
                           ? picture
                           : picture.convertToFormat(QImage::Format_RGB32);
    const int W = img.width();
    const int H = img.height();
    const QRect whole(0, 0, W, H);

    QRect r[3];
    for (int i = 0; i < 3; ++i) {
        // A rectangle wholly outside the picture becomes empty here and gets size 0, which the
        // later steps test for.
        r[i] = rects[i].intersected(whole);
        tailles[i] = r[i].isEmpty() ? 0 : r[i].width() * r[i].height();
    }
    // Pixels in no rectangle: the picture less the union of the three.
    auto aire = [](const QRect& a) { return a.isEmpty() ? 0 : a.width() * a.height(); };
    // Inclusion and exclusion: shared areas are subtracted pair by pair, then the part common to
    // all three is added back. Sizes 100, 100 and 50 with only the first two sharing 20 pixels
    // give 230, so a 320 by 240 picture has 76570 pixels outside.
    const int reunion = tailles[0] + tailles[1] + tailles[2] - aire(r[0] & r[1]) -
                        aire(r[0] & r[2]) - aire(r[1] & r[2]) + aire(r[0] & r[1] & r[2]);
    tailles[3] = W * H - reunion;

    // All four samples in one zone of their own, in this order.
    if (!pixels.alloue(size_t(tailles[0] + tailles[1] + tailles[2] + tailles[3]) * 3)) {
        // Without memory for its pixels the picture cannot be measured: nothing in range.
        libere();
        return;
    }
    uchar* out[4];
    uchar* suite = static_cast<uchar*>(pixels.data());
    // Each sample is a single row of three-byte pixels placed right after the previous one. out[s]
    // is its write cursor and stays null for an empty sample, which no run of pixels ever reaches.
    for (int s = 0; s < 4; ++s) {
        if (tailles[s] > 0)
            echantillons[s] = cv::Mat(1, tailles[s], CV_8UC3, suite);
        out[s] = echantillons[s].empty() ? nullptr : suite;
        suite += size_t(tailles[s]) * 3;
    }

    // Row by row, the columns where the rectangles begin and end cut the row into runs of
    // pixels that lie in the same rectangles; each run goes to its samples in one piece.
    auto copie = [](const QRgb* from, int n, uchar*& to) {
        for (int x = 0; x < n; ++x, to += 3) {
            // Blue, green, red is the byte order in which compteEchantillon() passes its bounds to
            // cv::inRange. The cursor is taken by reference, so each run continues where the
            // sample's last one ended, across rows too.
            to[0] = static_cast<uchar>(qBlue(from[x]));
            to[1] = static_cast<uchar>(qGreen(from[x]));
            to[2] = static_cast<uchar>(qRed(from[x]));
        }
    };
    int lo[3] = {255, 255, 255};
    int hi[3] = {0, 0, 0};
    for (int y = 0; y < H; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        // Eight places suffice: the two ends of the row and two cuts for each of three rectangles.
        // With W = 320 and rectangles over columns 10..19 and 15..24, the sorted cuts are 0, 10,
        // 15, 20, 25, 320, and the run 15..19 belongs to both.
        int coupures[8] = {0, W};
        int n = 2;
        for (int i = 0; i < 3; ++i)
            if (!r[i].isEmpty() && y >= r[i].top() && y <= r[i].bottom()) {
                coupures[n++] = r[i].left();
                coupures[n++] = r[i].right() + 1;
            }
        for (int a = 1; a < n; ++a)
            for (int b = a; b > 0 && coupures[b - 1] > coupures[b]; --b)
                std::swap(coupures[b - 1], coupures[b]);
        for (int c = 0; c + 1 < n; ++c) {
            const int x0 = coupures[c], x1 = coupures[c + 1];
            // Equal cuts, such as a rectangle starting at column 0, leave an empty run.
            if (x0 >= x1)
                continue;
            bool framed = false;
            // Testing the first column is enough, because no rectangle begins or ends inside a
            // run.
            for (int i = 0; i < 3; ++i)
                if (!r[i].isEmpty() && y >= r[i].top() && y <= r[i].bottom() && x0 >= r[i].left() &&
                    x0 <= r[i].right()) {
                    framed = true;
                    // The loop goes on after a match: a pixel shared by two rectangles is copied
                    // into both samples, as their sizes in tailles assume.
                    copie(line + x0, x1 - x0, out[i]);
                }
            if (!framed) {
                copie(line + x0, x1 - x0, out[3]);
                continue;
            }
            // The extremes are taken once per run, however many rectangles hold it, and in the
            // order red, green, blue, unlike the bytes of the samples.
            for (int x = x0; x < x1; ++x) {
                const int v[3] = {qRed(line[x]), qGreen(line[x]), qBlue(line[x])};
                for (int k = 0; k < 3; ++k) {
                    lo[k] = std::min(lo[k], v[k]);
                    hi[k] = std::max(hi[k], v[k]);
                }
            }
        }
    }
    for (int k = 0; k < 3; ++k)
        bornes[k] = QPoint(lo[k], hi[k]);

    if (wanted == REFERENCE)
        return;
    // The small samples first: their indexes cost little and save the most per byte.
    int ordre[4] = {0, 1, 2, 3};
    std::sort(ordre, ordre + 4, [this](int a, int b) { return tailles[a] < tailles[b]; });
    // The budget in bytes is shared: what one index takes is no longer offered to the samples
    // after it.
    size_t reste = LIMITE;
    const Comptage::Methode forcee = wanted == HISTOGRAMME ? Comptage::TABLE
                                     : wanted == BITS      ? Comptage::BITS
                                     : wanted == TRANCHES  ? Comptage::TRANCHES
                                                           : Comptage::AUCUNE;
    for (int s : ordre) {
        if (tailles[s] == 0)
            continue;
        // A forced method that cannot be built falls back to the free choice, and AUTO goes
        // straight to it. The second result is not checked, since compte() walks a sample directly
        // when it has no index.
        if (forcee == Comptage::AUCUNE ||
            !index[s].construit(echantillons[s], reste, COMPTES, forcee))
            index[s].construit(echantillons[s], reste, COMPTES);
        // The subtraction is capped because size_t would wrap round to a huge budget below zero.
        reste -= std::min(reste, index[s].memoire());
    }
}

double Mesure::compteEchantillon(int sample, const Individu& c) const
{
    if (echantillons[sample].empty())
        return 0.0;
    cv::Mat mask;
    // Both ends of each range are accepted, so a range of (40, 40) still counts the value 40.
    cv::inRange(echantillons[sample], cv::Scalar(c.bleu.x(), c.vert.x(), c.rouge.x()),
                cv::Scalar(c.bleu.y(), c.vert.y(), c.rouge.y()), mask);
    return static_cast<double>(cv::countNonZero(mask));
}

void Mesure::compteReference(const Individu& candidate, double h[4]) const
{
    for (int s = 0; s < 4; ++s)
        h[s] = compteEchantillon(s, candidate);
}

void Mesure::compte(const Individu& candidate, double h[4]) const
{
    const Comptage::Plage rouge{candidate.rouge.x(), candidate.rouge.y()};
    const Comptage::Plage vert{candidate.vert.x(), candidate.vert.y()};
    const Comptage::Plage bleu{candidate.bleu.x(), candidate.bleu.y()};
    for (int s = 0; s < 4; ++s)
        h[s] = index[s].getMethode() != Comptage::AUCUNE
                   ? static_cast<double>(index[s].compte(rouge, vert, bleu))
                   : compteEchantillon(s, candidate);
}

// The 1 added to h[3] keeps the division defined when nothing outside is accepted. In LARGE,
// counts of 30, 20 and 10 inside with 5 outside score 60 / 6 = 10.
void Mesure::note(Individu& candidate, const double h[4], const int n[3],
                  Kep::Tools::TYPE_HEURISTIQUE mode)
{
    if (mode == Kep::Tools::LARGE) {
        candidate.valeur = (h[0] + h[1] + h[2]) / (1.0 + h[3]);
    } else if (mode == Kep::Tools::FINE) {
        const double base = (h[0] + h[1] + h[2]) / (1.0 + h[3]);
        const double r0 = h[0] / n[0];
        const double r1 = h[1] / n[1];
        const double r2 = h[2] / n[2];
        const double t = 1.0 / 3.0;
        // FINE divides the LARGE score by the standard deviation of the three accepted shares, so
        // even coverage of the rectangles scores higher. With 90, 80 and 70 accepted out of 100
        // each and 9 outside, the base is 24, the deviation about 0.082 and the score about 294.
        const double q = (r0 * r0 + r1 * r1 + r2 * r2) * t;
        const double m = t * (r0 + r1 + r2);
        const double s = std::sqrt(q - m * m);
        const double v = (1.0 / s) * base;
        // An empty rectangle gives 0 / 0, and a candidate accepting nothing gives infinity times
        // 0. Such a NaN would compare false with every other score, so it becomes 0.
        candidate.valeur = std::isnan(v) ? 0.0 : v;
    }
}

void Mesure::seuille(QImage& picture, const Individu& candidate)
{
    if (picture.format() != QImage::Format_RGB32)
        picture = picture.convertToFormat(QImage::Format_RGB32);
    // The test of Divers::dansSeuil, channel by channel, for every byte value.
    const QPoint* plages[3] = {&candidate.rouge, &candidate.vert, &candidate.bleu};
    // Each channel's test is worked out once for its 256 values, leaving three lookups per pixel.
    // The entries are 0 or 1, so the bitwise & below acts as a logical and.
    uchar dans[3][256];
    for (int k = 0; k < 3; ++k)
        for (int v = 0; v < 256; ++v)
            dans[k][v] = v >= plages[k]->x() && v <= plages[k]->y() ? 1 : 0;
    const int w = picture.width();
    for (int y = 0; y < picture.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const QRgb p = line[x];
            line[x] = dans[0][qRed(p)] & dans[1][qGreen(p)] & dans[2][qBlue(p)]
                          ? qRgb(255, 255, 255)
                          : qRgb(0, 0, 0);
        }
    }
}

// Needs a prepare() first, for both the counts and the sizes; note() reads only the three
// rectangle sizes.
void Mesure::evalue(Individu& candidate, Kep::Tools::TYPE_HEURISTIQUE mode) const
{
    double h[4];
    compte(candidate, h);
    note(candidate, h, tailles, mode);
}

} // namespace Kep
