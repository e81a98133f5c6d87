// SPDX-License-Identifier: GPL-3.0-or-later
#include "AAC/Detection.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ORVANE_SSSE3 1
#endif

namespace AAC {

namespace {

using Mot = std::uint64_t;

// The rows of a mask are bit sets: pixel x of a row is bit x % 64 of word x / 64. Bits past
// the last column are kept clear.
struct Ou {
    static Mot op(Mot a, Mot b) { return a | b; }
    static constexpr Mot neutre = 0;
};
struct Et {
    static Mot op(Mot a, Mot b) { return a & b; }
    static constexpr Mot neutre = ~Mot(0);
};

// The mask combined with Op over the square of radius r around each pixel, the square cut to
// the picture: what r iterations of the 3x3 square do with OpenCV's default border, which
// takes part in neither a dilation nor an erosion. In place; tmp is a scratch plane.
template <class Op> void carre(Mot* plan, Mot* tmp, int largeur, int hauteur, int mots, int r)
{
    const Mot dernier = (largeur % 64) ? (Mot(1) << (largeur % 64)) - 1 : ~Mot(0);
    for (int y = 0; y < hauteur; ++y) {
        Mot* s = plan + size_t(y) * mots;
        Mot* d = tmp + size_t(y) * mots;
        // Past the last column the neutral value, so that it changes nothing.
        s[mots - 1] |= Op::neutre & ~dernier;
        for (int j = 0; j < mots; ++j) {
            const Mot avant = j > 0 ? s[j - 1] : Op::neutre;
            const Mot apres = j + 1 < mots ? s[j + 1] : Op::neutre;
            Mot v = s[j];
            for (int k = 1; k <= r; ++k) {
                // Bit x takes the value of pixel x - k, then of pixel x + k.
                v = Op::op(v, (s[j] << k) | (avant >> (64 - k)));
                v = Op::op(v, (s[j] >> k) | (apres << (64 - k)));
            }
            d[j] = v;
        }
        s[mots - 1] &= dernier;
        d[mots - 1] &= dernier;
    }
    for (int y = 0; y < hauteur; ++y) {
        const int y0 = std::max(0, y - r);
        const int y1 = std::min(hauteur - 1, y + r);
        Mot* d = plan + size_t(y) * mots;
        std::memcpy(d, tmp + size_t(y0) * mots, size_t(mots) * sizeof(Mot));
        for (int yy = y0 + 1; yy <= y1; ++yy) {
            const Mot* s = tmp + size_t(yy) * mots;
            for (int j = 0; j < mots; ++j)
                d[j] = Op::op(d[j], s[j]);
        }
    }
}

int premierBit(Mot m)
{
    return __builtin_ctzll(m);
}

} // namespace

#ifdef ORVANE_SSSE3
namespace {

// Byte shuffles that gather one channel of 16 interleaved pixels (48 bytes) from each of the
// three 16-byte thirds; 0x80 leaves a zero.
struct Melanges {
    __m128i m[3][3]; // channel, third
    Melanges()
    {
        for (int c = 0; c < 3; ++c)
            for (int t = 0; t < 3; ++t) {
                alignas(16) std::uint8_t idx[16];
                for (int j = 0; j < 16; ++j) {
                    const int octet = 3 * j + c - 16 * t;
                    idx[j] = octet >= 0 && octet < 16 ? std::uint8_t(octet) : 0x80;
                }
                m[c][t] = _mm_load_si128(reinterpret_cast<const __m128i*>(idx));
            }
    }
};

__attribute__((target("ssse3"))) void masquesSsse3(const std::uint8_t* p, int n, const int bas[3],
                                                   const int haut[3], std::uint64_t* sombres,
                                                   std::uint64_t* dedans, int& fait)
{
    static const Melanges mel;
    // The intervals cut to the byte; an empty one takes no pixel.
    bool vide = false;
    std::uint8_t lo[3], hi[3];
    for (int k = 0; k < 3; ++k) {
        const int a = std::max(bas[k], 0), b = std::min(haut[k], 255);
        vide = vide || a > b;
        lo[k] = std::uint8_t(std::min(a, 255));
        hi[k] = std::uint8_t(std::max(b, 0));
    }
    const __m128i zero = _mm_setzero_si128();
    const __m128i poidsBV = _mm_set1_epi32(3735 | (19235 << 16));
    const __m128i poidsR1 = _mm_set1_epi32(9798 | (16384 << 16));
    const __m128i un = _mm_set1_epi16(1);
    const __m128i seuil = _mm_set1_epi32((Reglages::GRIS_SOMBRE + 1) * 32768);
    __m128i vlo[3], vhi[3];
    for (int k = 0; k < 3; ++k) {
        vlo[k] = _mm_set1_epi8(char(lo[k]));
        vhi[k] = _mm_set1_epi8(char(hi[k]));
    }
    auto somme = [&](__m128i b, __m128i v, __m128i r, bool haute) {
        const __m128i bv = haute ? _mm_unpackhi_epi16(b, v) : _mm_unpacklo_epi16(b, v);
        const __m128i r1 = haute ? _mm_unpackhi_epi16(r, un) : _mm_unpacklo_epi16(r, un);
        return _mm_cmplt_epi32(
            _mm_add_epi32(_mm_madd_epi16(bv, poidsBV), _mm_madd_epi16(r1, poidsR1)), seuil);
    };

    int x = 0;
    for (; x + 16 <= n; x += 16) {
        const std::uint8_t* q = p + 3 * x;
        const __m128i t0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
        const __m128i t1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 16));
        const __m128i t2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 32));
        __m128i c[3];
        for (int k = 0; k < 3; ++k)
            c[k] = _mm_or_si128(
                _mm_or_si128(_mm_shuffle_epi8(t0, mel.m[k][0]), _mm_shuffle_epi8(t1, mel.m[k][1])),
                _mm_shuffle_epi8(t2, mel.m[k][2]));

        // Grey level at most GRIS_SOMBRE: the weighted sum in 32 bits, four pixels at a time.
        const __m128i bl = _mm_unpacklo_epi8(c[0], zero), bh = _mm_unpackhi_epi8(c[0], zero);
        const __m128i gl = _mm_unpacklo_epi8(c[1], zero), gh = _mm_unpackhi_epi8(c[1], zero);
        const __m128i rl = _mm_unpacklo_epi8(c[2], zero), rh = _mm_unpackhi_epi8(c[2], zero);
        const __m128i s0 = somme(bl, gl, rl, false), s1 = somme(bl, gl, rl, true);
        const __m128i s2 = somme(bh, gh, rh, false), s3 = somme(bh, gh, rh, true);
        const __m128i s = _mm_packs_epi16(_mm_packs_epi32(s0, s1), _mm_packs_epi32(s2, s3));
        const std::uint64_t ms = std::uint64_t(std::uint16_t(_mm_movemask_epi8(s)));

        std::uint64_t mc = 0;
        if (!vide) {
            __m128i in = _mm_set1_epi8(char(0xff));
            for (int k = 0; k < 3; ++k) {
                const __m128i ok = _mm_and_si128(_mm_cmpeq_epi8(_mm_max_epu8(c[k], vlo[k]), c[k]),
                                                 _mm_cmpeq_epi8(_mm_min_epu8(c[k], vhi[k]), c[k]));
                in = _mm_and_si128(in, ok);
            }
            mc = std::uint64_t(std::uint16_t(_mm_movemask_epi8(in)));
        }
        const int bit = x % 64;
        if (bit == 0) {
            sombres[x / 64] = 0;
            dedans[x / 64] = 0;
        }
        sombres[x / 64] |= ms << bit;
        dedans[x / 64] |= mc << bit;
    }
    fait = x;
}

bool ssse3()
{
    static const bool oui = __builtin_cpu_supports("ssse3");
    return oui;
}

} // namespace
#endif

void Detecteur::masquesLigne(const std::uint8_t* p, int n, const int bas[3], const int haut[3],
                             std::uint64_t* sombres, std::uint64_t* dedans, bool scalaire)
{
    int x = 0;
#ifdef ORVANE_SSSE3
    if (!scalaire && ssse3())
        masquesSsse3(p, n, bas, haut, sombres, dedans, x);
#else
    (void)scalaire;
#endif
    for (; x < n; ++x) {
        const int b = p[3 * x], g = p[3 * x + 1], r = p[3 * x + 2];
        const int bit = x % 64;
        if (bit == 0) {
            sombres[x / 64] = 0;
            dedans[x / 64] = 0;
        }
        sombres[x / 64] |= Mot(sombre(b, g, r)) << bit;
        dedans[x / 64] |= Mot((b >= bas[0]) & (b <= haut[0]) & (g >= bas[1]) & (g <= haut[1]) &
                              (r >= bas[2]) & (r <= haut[2]))
                          << bit;
    }
}

void Detecteur::masques(const cv::Mat& frame, const int bas[3], const int haut[3])
{
    for (int y = 0; y < hauteur; ++y)
        masquesLigne(frame.ptr<std::uint8_t>(y), largeur, bas, haut,
                     masqueSombre.data() + size_t(y) * mots, couleur.data() + size_t(y) * mots);
}

int Detecteur::racine(int i)
{
    while (segments[size_t(i)].parent != i) {
        Segment& s = segments[size_t(i)];
        s.parent = segments[size_t(s.parent)].parent;
        i = s.parent;
    }
    return i;
}

void Detecteur::composantes()
{
    segments.clear();
    size_t debutAvant = 0, finAvant = 0;
    for (int y = 0; y < hauteur; ++y) {
        const Mot* row = couleur.data() + size_t(y) * mots;
        const size_t debut = segments.size();
        // Runs of set bits, left to right; a run may span several words. m holds what is
        // left of word j.
        int j = 0;
        Mot m = row[0];
        for (;;) {
            while (m == 0 && ++j < mots)
                m = row[j];
            if (j >= mots)
                break;
            const int debutBit = premierBit(m);
            const int x0 = j * 64 + debutBit;
            Mot libres = ~m & (~Mot(0) << debutBit);
            while (libres == 0 && ++j < mots)
                libres = ~row[j];
            int x1;
            if (j >= mots) {
                x1 = largeur - 1;
                m = 0;
            } else {
                const int finBit = premierBit(libres);
                x1 = j * 64 + finBit - 1;
                m = row[j] & (~Mot(0) << finBit);
            }
            const int i = int(segments.size());
            segments.push_back({x0, x1, y, i});
        }
        const size_t fin = segments.size();

        // Runs of consecutive rows touch, corners included, when their spans widened by one
        // overlap. The earlier run stays the root, so a root is its blob's first run.
        size_t p = debutAvant;
        for (size_t c = debut; c < fin; ++c) {
            const Segment cur = segments[c];
            while (p < finAvant && segments[p].x1 + 1 < cur.x0)
                ++p;
            for (size_t q = p; q < finAvant && segments[q].x0 <= cur.x1 + 1; ++q) {
                const int a = racine(int(c));
                const int b = racine(int(q));
                if (a != b)
                    segments[size_t(std::max(a, b))].parent = std::min(a, b);
            }
        }
        debutAvant = debut;
        finAvant = fin;
    }

    boites.resize(segments.size());
    for (size_t i = 0; i < segments.size(); ++i) {
        const Segment& s = segments[i];
        const size_t r = size_t(racine(int(i)));
        if (r == i) {
            boites[i] = cv::Rect(s.x0, s.y, s.x1 + 1, s.y + 1);
        } else {
            // Kept as corners (left, top, right + 1, bottom + 1) until the end.
            cv::Rect& b = boites[r];
            b.x = std::min(b.x, s.x0);
            b.width = std::max(b.width, s.x1 + 1);
            b.height = s.y + 1;
        }
    }
    resultat.clear();
    for (size_t i = segments.size(); i-- > 0;) {
        if (segments[i].parent != int(i))
            continue;
        const cv::Rect& b = boites[i];
        resultat.push_back(cv::Rect(b.x, b.y, b.width - b.x, b.height - b.y));
    }
}

const std::vector<cv::Rect>& Detecteur::detecte(const cv::Mat& frame, const int bas[3],
                                                const int haut[3])
{
    resultat.clear();
    if (frame.empty() || frame.type() != CV_8UC3)
        return resultat;
    if (frame.cols != largeur || frame.rows != hauteur) {
        largeur = frame.cols;
        hauteur = frame.rows;
        mots = (largeur + 63) / 64;
        const size_t n = size_t(mots) * size_t(hauteur);
        masqueSombre.assign(n, 0);
        couleur.assign(n, 0);
        travail.assign(n, 0);
        segments.reserve(size_t(hauteur) * 8);
        boites.reserve(size_t(hauteur) * 8);
        resultat.reserve(64);
    }

    masques(frame, bas, haut);
    Mot* s = masqueSombre.data();
    Mot* c = couleur.data();
    Mot* t = travail.data();
    carre<Et>(s, t, largeur, hauteur, mots, Reglages::EROSIONS_SOMBRE);
    carre<Ou>(c, t, largeur, hauteur, mots, Reglages::DILATATIONS_COULEUR);
    carre<Et>(c, t, largeur, hauteur, mots, Reglages::EROSIONS_COULEUR);
    const size_t n = size_t(mots) * size_t(hauteur);
    for (size_t i = 0; i < n; ++i)
        c[i] &= ~s[i];
    // The 3x3 smoothing of a 0/1 mask: set wherever a neighbour is.
    carre<Ou>(c, t, largeur, hauteur, mots, 1);
    composantes();
    return resultat;
}

} // namespace AAC
