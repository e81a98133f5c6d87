#include "Kep/Mesure.h"

#include <QColor>

#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>
#include <functional>

namespace Kep {

using Kep::Tools::Individu;

namespace {

// Extra memory the fast counting may take; beyond it the counts are made directly.
constexpr size_t LIMITE_HISTOGRAMME = 64u << 20;
constexpr size_t LIMITE_BITS = 96u << 20;

// Candidate ends stay within the framed range of a channel when its framed values differ;
// when they are all equal, ends fall one or two units outside it, and crossovers of such ends
// carry them further. The outside pixels are indexed over the framed range widened by MARGE,
// and a query that reaches beyond the index is counted directly.
constexpr int MARGE = 2;

// One run of words of the bit sets: pixels in both intervals, first and last word masked.
struct Mots {
    const uint64_t* hi[2];
    const uint64_t* lo[2];
    size_t premier;
    size_t dernier;
    uint64_t tete;
    uint64_t queue;
};

inline __attribute__((always_inline)) uint64_t parcours(const Mots& m)
{
    auto word = [&m](size_t w) { return (m.hi[0][w] & ~m.lo[0][w]) & (m.hi[1][w] & ~m.lo[1][w]); };
    if (m.premier == m.dernier)
        return static_cast<uint64_t>(__builtin_popcountll(word(m.premier) & m.tete & m.queue));
    uint64_t n = static_cast<uint64_t>(__builtin_popcountll(word(m.premier) & m.tete)) +
                 static_cast<uint64_t>(__builtin_popcountll(word(m.dernier) & m.queue));
    for (size_t w = m.premier + 1; w < m.dernier; ++w)
        n += static_cast<uint64_t>(__builtin_popcountll(word(w)));
    return n;
}

// The count is bound by popcount, which the baseline x86-64 target lacks. The choice is made
// at run time by hand: an ifunc resolver would run before the sanitizers' runtimes are up.
#if defined(__GNUC__) && defined(__x86_64__)
__attribute__((target("popcnt"))) uint64_t parcoursPopcnt(const Mots& m)
{
    return parcours(m);
}

uint64_t compteMots(const Mots& m)
{
    static const bool popcnt = __builtin_cpu_supports("popcnt");
    return popcnt ? parcoursPopcnt(m) : parcours(m);
}
#else
uint64_t compteMots(const Mots& m)
{
    return parcours(m);
}
#endif

int bornee(int v, int lo, int hi)
{
    return std::max(lo, std::min(hi, v));
}

} // namespace

Mesure::Mesure()
{
    for (QPoint& b : bornes)
        b = QPoint(255, 0);
}

Mesure::~Mesure() {}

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
    if (width < 2)
        width = 1;
    if (height < 2)
        height = 1;

    // Rounding of the scale factors, or a widget resized after the marking, could carry a
    // rectangle past the picture's edge; the samples must hold picture pixels only.
    left = bornee(left, 0, std::max(0, W - 1));
    top = bornee(top, 0, std::max(0, H - 1));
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
    for (cv::Mat& m : echantillons)
        m.release();
    for (int& t : tailles)
        t = 0;
    for (QPoint& b : bornes)
        b = QPoint(255, 0);
    methode = REFERENCE;
    std::vector<uint32_t>().swap(table);
    for (auto& sample : bits)
        for (auto& channel : sample)
            std::vector<uint64_t>().swap(channel);
    for (auto& first : debut)
        std::vector<int>().swap(first);
}

void Mesure::prepare(const QImage& picture, const QRect rects[3], Methode wanted)
{
    libere();
    const QImage img = picture.format() == QImage::Format_RGB32
                           ? picture
                           : picture.convertToFormat(QImage::Format_RGB32);
    const int W = img.width();
    const int H = img.height();
    const QRect whole(0, 0, W, H);

    QRect r[3];
    for (int i = 0; i < 3; ++i) {
        r[i] = rects[i].intersected(whole);
        tailles[i] = r[i].isEmpty() ? 0 : r[i].width() * r[i].height();
    }
    // Pixels in no rectangle: the picture less the union of the three.
    auto aire = [](const QRect& a) { return a.isEmpty() ? 0 : a.width() * a.height(); };
    const int reunion = tailles[0] + tailles[1] + tailles[2] - aire(r[0] & r[1]) -
                        aire(r[0] & r[2]) - aire(r[1] & r[2]) + aire(r[0] & r[1] & r[2]);
    tailles[3] = W * H - reunion;

    uchar* out[4];
    for (int s = 0; s < 4; ++s) {
        if (tailles[s] > 0)
            echantillons[s] = cv::Mat(1, tailles[s], CV_8UC3, cv::Scalar::all(0));
        out[s] = echantillons[s].empty() ? nullptr : echantillons[s].ptr<uchar>(0);
    }

    int lo[3] = {255, 255, 255};
    int hi[3] = {0, 0, 0};
    for (int y = 0; y < H; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < W; ++x) {
            const int red = qRed(line[x]);
            const int green = qGreen(line[x]);
            const int blue = qBlue(line[x]);
            bool framed = false;
            for (int i = 0; i < 3; ++i) {
                if (r[i].contains(x, y)) {
                    framed = true;
                    uchar*& p = out[i];
                    p[0] = static_cast<uchar>(blue);
                    p[1] = static_cast<uchar>(green);
                    p[2] = static_cast<uchar>(red);
                    p += 3;
                }
            }
            if (framed) {
                lo[0] = std::min(lo[0], red);
                hi[0] = std::max(hi[0], red);
                lo[1] = std::min(lo[1], green);
                hi[1] = std::max(hi[1], green);
                lo[2] = std::min(lo[2], blue);
                hi[2] = std::max(hi[2], blue);
            } else {
                uchar*& p = out[3];
                p[0] = static_cast<uchar>(blue);
                p[1] = static_cast<uchar>(green);
                p[2] = static_cast<uchar>(red);
                p += 3;
            }
        }
    }
    for (int k = 0; k < 3; ++k)
        bornes[k] = QPoint(lo[k], hi[k]);

    methode = REFERENCE;
    if (wanted == REFERENCE || tailles[0] == 0 || tailles[1] == 0 || tailles[2] == 0)
        return;
    if (wanted != BITS && construitHistogramme()) {
        methode = HISTOGRAMME;
        return;
    }
    if (construitBits())
        methode = BITS;
}

void Mesure::plagesExterieures(Plage out[3], const std::function<size_t(const Plage*)>& cost,
                               size_t limit) const
{
    for (int k = 0; k < 3; ++k)
        out[k] = {std::max(0, bornes[k].x() - MARGE), std::min(255, bornes[k].y() + MARGE)};
    // When the framed pixels of a channel share one value, crossovers between ends on either
    // side of it carry ends further and further out: index that channel whole if it fits.
    for (int k = 0; k < 3; ++k) {
        if (bornes[k].x() != bornes[k].y())
            continue;
        const Plage kept = out[k];
        out[k] = {0, 255};
        if (cost(out) > limit)
            out[k] = kept;
    }
}

bool Mesure::construitHistogramme()
{
    auto cost = [](const Plage* p) {
        size_t cells = 1;
        for (int k = 0; k < 3; ++k)
            cells *= static_cast<size_t>(p[k].haut - p[k].bas + 2);
        return cells * 4 * sizeof(uint32_t);
    };
    Plage range[3];
    plagesExterieures(range, cost, LIMITE_HISTOGRAMME);
    if (cost(range) > LIMITE_HISTOGRAMME)
        return false;
    size_t cells = 1;
    for (int k = 0; k < 3; ++k) {
        for (int s = 0; s < 4; ++s)
            index[s][k] = range[k];
        dims[k] = range[k].haut - range[k].bas + 2;
        cells *= static_cast<size_t>(dims[k]);
    }
    table.assign(cells * 4, 0);

    const int d1 = dims[1];
    const int d2 = dims[2];
    const Plage* p = index[0];
    for (int s = 0; s < 4; ++s) {
        if (echantillons[s].empty())
            continue;
        const uchar* px = echantillons[s].ptr<uchar>(0);
        for (int i = 0; i < tailles[s]; ++i, px += 3) {
            const int b = px[0], g = px[1], r = px[2];
            if (r < p[0].bas || r > p[0].haut || g < p[1].bas || g > p[1].haut || b < p[2].bas ||
                b > p[2].haut)
                continue;
            const size_t cell = (static_cast<size_t>(r - p[0].bas + 1) * d1 +
                                 static_cast<size_t>(g - p[1].bas + 1)) *
                                    d2 +
                                static_cast<size_t>(b - p[2].bas + 1);
            ++table[cell * 4 + s];
        }
    }

    // Prefix sums along blue, then green, then red.
    const size_t strideG = static_cast<size_t>(d2) * 4;
    const size_t strideR = static_cast<size_t>(d1) * strideG;
    for (int r = 0; r < dims[0]; ++r)
        for (int g = 0; g < d1; ++g) {
            uint32_t* row = &table[r * strideR + g * strideG];
            for (int b = 1; b < d2; ++b)
                for (int s = 0; s < 4; ++s)
                    row[b * 4 + s] += row[(b - 1) * 4 + s];
        }
    for (int r = 0; r < dims[0]; ++r)
        for (int g = 1; g < d1; ++g) {
            uint32_t* row = &table[r * strideR + g * strideG];
            const uint32_t* prev = row - strideG;
            for (size_t i = 0; i < strideG; ++i)
                row[i] += prev[i];
        }
    for (int r = 1; r < dims[0]; ++r) {
        uint32_t* plane = &table[r * strideR];
        const uint32_t* prev = plane - strideR;
        for (size_t i = 0; i < strideR; ++i)
            plane[i] += prev[i];
    }
    return true;
}

double Mesure::compteHistogramme(int sample, const Plage query[3]) const
{
    // a[k]: layer of the values below the query, b[k]: layer up to its highest value.
    size_t a[3], b[3];
    for (int k = 0; k < 3; ++k) {
        const Plage& p = index[sample][k];
        const int lo = std::max(query[k].bas, p.bas);
        const int hi = std::min(query[k].haut, p.haut);
        if (lo > hi)
            return 0.0;
        a[k] = static_cast<size_t>(lo - p.bas);
        b[k] = static_cast<size_t>(hi - p.bas + 1);
    }
    const size_t d1 = static_cast<size_t>(dims[1]);
    const size_t d2 = static_cast<size_t>(dims[2]);
    auto at = [&](size_t r, size_t g, size_t bl) {
        return static_cast<int64_t>(table[((r * d1 + g) * d2 + bl) * 4 + sample]);
    };
    const int64_t n = at(b[0], b[1], b[2]) - at(a[0], b[1], b[2]) - at(b[0], a[1], b[2]) -
                      at(b[0], b[1], a[2]) + at(a[0], a[1], b[2]) + at(a[0], b[1], a[2]) +
                      at(b[0], a[1], a[2]) - at(a[0], a[1], a[2]);
    return static_cast<double>(n);
}

bool Mesure::construitBits()
{
    // Pixels are indexed in the order of one channel's value, so that a query's interval of
    // that channel is one run of pixels; the two other channels are bit sets over that order.
    // The sorting channel is the one whose framed range holds the fewest outside pixels:
    // candidates stay mostly within that range, so their runs are short.
    {
        long long inRange[3] = {0, 0, 0};
        if (!echantillons[3].empty()) {
            const uchar* px = echantillons[3].ptr<uchar>(0);
            for (int i = 0; i < tailles[3]; ++i)
                for (int k = 0; k < 3; ++k) {
                    const int v = px[3 * i + 2 - k];
                    inRange[k] += v >= bornes[k].x() && v <= bornes[k].y() ? 1 : 0;
                }
        }
        tri = static_cast<int>(std::min_element(inRange, inRange + 3) - inRange);
    }

    // Levels v of the sets "value at most v" that a query over a value range needs.
    auto niveaux = [](const Plage& values) {
        return Plage{std::max(0, values.bas - 1), std::min(254, values.haut)};
    };
    size_t total = 0;
    for (int s = 0; s < 4; ++s) {
        mots[s] = (tailles[s] + 63) / 64;
        total += 2 * 3 * static_cast<size_t>(mots[s]) + 257;
    }
    for (int s = 0; s < 3; ++s)
        for (int k = 0; k < 3; ++k) {
            // Framed pixels lie within bornes: below it no pixel, from its top all of them.
            index[s][k] = {bornes[k].x(), bornes[k].y() - 1};
            if (k != tri)
                total += static_cast<size_t>(std::max(0, bornes[k].y() - bornes[k].x())) * mots[s];
        }
    auto cost = [&](const Plage* p) {
        size_t n = total;
        for (int k = 0; k < 3; ++k) {
            const Plage l = niveaux(p[k]);
            if (k != tri)
                n += static_cast<size_t>(std::max(0, l.haut - l.bas + 1)) * mots[3];
        }
        return n * sizeof(uint64_t);
    };
    Plage range[3];
    plagesExterieures(range, cost, LIMITE_BITS);
    if (cost(range) > LIMITE_BITS)
        return false;
    for (int k = 0; k < 3; ++k)
        index[3][k] = niveaux(range[k]);

    for (int s = 0; s < 4; ++s) {
        const size_t words = static_cast<size_t>(mots[s]);
        const int n = tailles[s];
        const uchar* px = echantillons[s].empty() ? nullptr : echantillons[s].ptr<uchar>(0);

        // Counting sort on the sorting channel: debut[s][v] pixels have a value below v.
        std::vector<int>& first = debut[s];
        first.assign(257, 0);
        for (int i = 0; i < n; ++i)
            ++first[px[3 * i + 2 - tri] + 1];
        for (int v = 1; v <= 256; ++v)
            first[v] += first[v - 1];
        std::vector<int> position(static_cast<size_t>(n));
        {
            std::vector<int> next(first.begin(), first.end() - 1);
            for (int i = 0; i < n; ++i)
                position[static_cast<size_t>(i)] = next[px[3 * i + 2 - tri]]++;
        }

        for (int k = 0; k < 3; ++k) {
            std::vector<uint64_t>& v = bits[s][k];
            if (k == tri) {
                v.clear();
                continue;
            }
            const Plage& p = index[s][k];
            const int levels = std::max(0, p.haut - p.bas + 1);
            // Levels 0..levels-1 hold p.bas..p.haut; then the all-clear and all-set sets.
            v.assign((static_cast<size_t>(levels) + 2) * words, 0);
            uint64_t* ones = v.data() + (static_cast<size_t>(levels) + 1) * words;
            for (int i = 0; i < n; ++i)
                ones[i / 64] |= uint64_t(1) << (i % 64);
            if (levels == 0)
                continue;
            for (int i = 0; i < n; ++i) {
                const int c = px[3 * i + 2 - k];
                if (c > p.haut)
                    continue;
                const int level = std::max(c, p.bas) - p.bas;
                const int at = position[static_cast<size_t>(i)];
                v[static_cast<size_t>(level) * words + static_cast<size_t>(at / 64)] |=
                    uint64_t(1) << (at % 64);
            }
            for (int level = 1; level < levels; ++level) {
                uint64_t* cur = v.data() + static_cast<size_t>(level) * words;
                const uint64_t* prev = cur - words;
                for (size_t w = 0; w < words; ++w)
                    cur[w] |= prev[w];
            }
        }
    }
    return true;
}

double Mesure::compteBits(int sample, const Plage query[3]) const
{
    const size_t words = static_cast<size_t>(mots[sample]);
    const uint64_t* hiSet[2];
    const uint64_t* loSet[2];
    int j = 0;
    for (int k = 0; k < 3; ++k) {
        if (k == tri)
            continue;
        const Plage& p = index[sample][k];
        const std::vector<uint64_t>& v = bits[sample][k];
        const int levels = std::max(0, p.haut - p.bas + 1);
        const uint64_t* none = v.data() + static_cast<size_t>(levels) * words;
        const uint64_t* all = none + words;
        // The set of pixels whose value is at most level; null when it is not indexed.
        auto upTo = [&](int level) -> const uint64_t* {
            if (level < 0)
                return none;
            if (level >= 255)
                return all;
            if (level < p.bas)
                return sample < 3 ? none : nullptr;
            if (level > p.haut)
                return sample < 3 ? all : nullptr;
            return v.data() + static_cast<size_t>(level - p.bas) * words;
        };
        hiSet[j] = upTo(query[k].haut);
        loSet[j] = upTo(query[k].bas - 1);
        if (!hiSet[j] || !loSet[j])
            return -1.0;
        ++j;
    }

    // The run of pixels whose sorting-channel value lies in the query.
    const std::vector<int>& first = debut[sample];
    const int from = first[static_cast<size_t>(query[tri].bas)];
    const int to = first[static_cast<size_t>(query[tri].haut) + 1];
    if (from >= to)
        return 0.0;
    Mots m;
    for (int i = 0; i < 2; ++i) {
        m.hi[i] = hiSet[i];
        m.lo[i] = loSet[i];
    }
    m.premier = static_cast<size_t>(from / 64);
    m.dernier = static_cast<size_t>((to - 1) / 64);
    m.tete = ~uint64_t(0) << (from % 64);
    m.queue = ~uint64_t(0) >> (63 - (to - 1) % 64);
    return static_cast<double>(compteMots(m));
}

double Mesure::compteEchantillon(int sample, const Individu& c) const
{
    if (echantillons[sample].empty())
        return 0.0;
    cv::Mat mask;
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
    if (methode == REFERENCE) {
        compteReference(candidate, h);
        return;
    }
    // Pixels are bytes: the query is cut to 0..255 and an empty one counts nothing.
    Plage query[3] = {{std::max(0, candidate.rouge.x()), std::min(255, candidate.rouge.y())},
                      {std::max(0, candidate.vert.x()), std::min(255, candidate.vert.y())},
                      {std::max(0, candidate.bleu.x()), std::min(255, candidate.bleu.y())}};
    const bool vide = query[0].bas > query[0].haut || query[1].bas > query[1].haut ||
                      query[2].bas > query[2].haut;
    for (int s = 0; s < 4; ++s) {
        if (vide || tailles[s] == 0) {
            h[s] = 0.0;
            continue;
        }
        double n = -1.0;
        if (methode == HISTOGRAMME) {
            // Outside pixels beyond the indexed colours cannot be counted from the table.
            bool covered = true;
            if (s == 3)
                for (int k = 0; k < 3; ++k)
                    covered = covered && query[k].bas >= index[3][k].bas &&
                              query[k].haut <= index[3][k].haut;
            if (covered)
                n = compteHistogramme(s, query);
        } else {
            n = compteBits(s, query);
        }
        h[s] = n >= 0.0 ? n : compteEchantillon(s, candidate);
    }
}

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
        const double q = (r0 * r0 + r1 * r1 + r2 * r2) * t;
        const double m = t * (r0 + r1 + r2);
        const double s = std::sqrt(q - m * m);
        const double v = (1.0 / s) * base;
        candidate.valeur = std::isnan(v) ? 0.0 : v;
    }
}

void Mesure::seuille(QImage& picture, const Individu& candidate)
{
    if (picture.format() != QImage::Format_RGB32)
        picture = picture.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            line[x] = Kep::Tools::Divers::dansSeuil(QColor::fromRgb(line[x]), candidate)
                          ? qRgb(255, 255, 255)
                          : qRgb(0, 0, 0);
    }
}

void Mesure::evalue(Individu& candidate, Kep::Tools::TYPE_HEURISTIQUE mode) const
{
    double h[4];
    compte(candidate, h);
    note(candidate, h, tailles, mode);
}

} // namespace Kep
