#include "AAC/Detection.h"

#include <algorithm>
#include <cstring>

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
template <class Op>
void carre(Mot* plan, Mot* tmp, int largeur, int hauteur, int mots, int r)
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

int premierBit(Mot m) { return __builtin_ctzll(m); }

} // namespace

void Detecteur::masques(const cv::Mat& frame, const int bas[3], const int haut[3])
{
    // One table per channel: whether the value lies in its interval.
    std::uint8_t dans[3][256];
    for (int k = 0; k < 3; ++k)
        for (int v = 0; v < 256; ++v)
            dans[k][v] = std::uint8_t(v >= bas[k] && v <= haut[k]);
    const std::uint16_t* const seuil = seuilsBleu.data();
    const int w = largeur;
    for (int y = 0; y < hauteur; ++y) {
        const std::uint8_t* p = frame.ptr<std::uint8_t>(y);
        Mot* s = masqueSombre.data() + size_t(y) * mots;
        Mot* c = couleur.data() + size_t(y) * mots;
        for (int j = 0; j < mots; ++j) {
            const int x0 = j * 64;
            const int n = std::min(64, w - x0);
            Mot ms = 0, mc = 0;
            for (int i = 0; i < n; ++i) {
                const std::uint8_t* q = p + 3 * (x0 + i);
                const unsigned b = q[0], g = q[1], r = q[2];
                ms |= Mot(b < seuil[(g << 8) | r]) << i;
                mc |= Mot(dans[0][b] & dans[1][g] & dans[2][r]) << i;
            }
            s[j] = ms;
            c[j] = mc;
        }
    }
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
    if (seuilsBleu.empty()) {
        // For each green and red, how many blue values make the pixel dark.
        seuilsBleu.resize(256 * 256);
        for (int g = 0; g < 256; ++g)
            for (int r = 0; r < 256; ++r) {
                int n = 0;
                while (n < 256 && sombre(n, g, r))
                    ++n;
                seuilsBleu[size_t(g) * 256 + size_t(r)] = std::uint16_t(n);
            }
    }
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
    carre<Et>(s, t, largeur, hauteur, mots, 1);
    carre<Ou>(c, t, largeur, hauteur, mots, 6);
    carre<Et>(c, t, largeur, hauteur, mots, 3);
    const size_t n = size_t(mots) * size_t(hauteur);
    for (size_t i = 0; i < n; ++i)
        c[i] &= ~s[i];
    carre<Ou>(c, t, largeur, hauteur, mots, 1);
    composantes();
    return resultat;
}

} // namespace AAC
