#include "Kep/Comptage.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace Kep {

namespace {

// Rough costs in nanoseconds, to choose the cheaper index for a sample.
constexpr double COUT_CELLULE = 1.0;
constexpr double COUT_PIXEL_TABLE = 4.0;
constexpr double COUT_REQUETE_TABLE = 40.0;
constexpr double COUT_MOT_CONSTRUIT = 0.5;
constexpr double COUT_PIXEL_BITS = 6.0;

// The pixels in all three intervals: in each channel's upper set and not in its lower one.
inline __attribute__((always_inline)) std::uint64_t parcours(const std::uint64_t* const s[6],
                                                             size_t mots)
{
    std::uint64_t n = 0;
    for (size_t w = 0; w < mots; ++w)
        n += static_cast<std::uint64_t>(__builtin_popcountll(
            (s[0][w] & ~s[1][w]) & (s[2][w] & ~s[3][w]) & (s[4][w] & ~s[5][w])));
    return n;
}

// The baseline x86-64 target has no popcount instruction; the processor is asked at run time,
// by hand: an ifunc resolver would run before the sanitizers' runtimes are up.
#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("popcnt"))) std::uint64_t compteMotsPopcnt(const std::uint64_t* const s[6],
                                                                 size_t mots)
{
    return parcours(s, mots);
}
#endif

std::uint64_t compteMotsGenerique(const std::uint64_t* const s[6], size_t mots)
{
    return parcours(s, mots);
}

using CompteMots = std::uint64_t (*)(const std::uint64_t* const[6], size_t);

bool popcntMateriel()
{
#if defined(__x86_64__) || defined(__i386__)
    static const bool oui = __builtin_cpu_supports("popcnt");
    return oui;
#else
    return false;
#endif
}

CompteMots compteMots()
{
#if defined(__x86_64__) || defined(__i386__)
    if (popcntMateriel())
        return compteMotsPopcnt;
#endif
    return compteMotsGenerique;
}

double coutMot()
{
    return popcntMateriel() ? 1.0 : 5.0;
}

size_t nombreMots(int n)
{
    return (static_cast<size_t>(n) + 63) / 64;
}

} // namespace

Comptage::Zone::~Zone()
{
    libere();
}

bool Comptage::Zone::alloue(size_t n)
{
    libere();
    if (n == 0)
        return true;
    void* p = mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return false;
#ifdef MADV_HUGEPAGE
    if (n >= (size_t(2) << 20))
        madvise(p, n, MADV_HUGEPAGE);
#endif
    adresse = p;
    octets = n;
    return true;
}

void Comptage::Zone::libere()
{
    if (adresse)
        munmap(adresse, octets);
    adresse = nullptr;
    octets = 0;
}

void Comptage::axes(const cv::Mat& sample, Axes& a)
{
    bool present[3][256] = {};
    const int n = sample.cols;
    const uchar* px = sample.ptr<uchar>(0);
    for (int i = 0; i < n; ++i, px += 3) {
        present[0][px[2]] = true;
        present[1][px[1]] = true;
        present[2][px[0]] = true;
    }
    for (int k = 0; k < 3; ++k) {
        std::uint16_t r = 0;
        for (int v = 0; v < 256; ++v) {
            a.rang[k][v] = r;
            r = static_cast<std::uint16_t>(r + (present[k][v] ? 1 : 0));
        }
        a.rang[k][256] = r;
    }
}

size_t Comptage::memoireTable(const cv::Mat& sample)
{
    if (sample.empty())
        return 0;
    Axes a;
    axes(sample, a);
    size_t cells = 1;
    for (int k = 0; k < 3; ++k)
        cells *= static_cast<size_t>(a.rang[k][256]) + 1;
    return cells * sizeof(std::uint32_t);
}

size_t Comptage::memoireBits(const cv::Mat& sample)
{
    if (sample.empty())
        return 0;
    Axes a;
    axes(sample, a);
    size_t sets = 0;
    for (int k = 0; k < 3; ++k)
        sets += static_cast<size_t>(a.rang[k][256]) + 1;
    return sets * nombreMots(sample.cols) * sizeof(std::uint64_t);
}

void Comptage::libere()
{
    methode = AUCUNE;
    taille = 0;
    table.libere();
    for (Zone& b : bits)
        b.libere();
    mots = 0;
}

size_t Comptage::memoire() const
{
    size_t m = table.taille();
    for (const Zone& b : bits)
        m += b.taille();
    return m;
}

bool Comptage::construit(const cv::Mat& sample, size_t budget, long long comptes, Methode forcee)
{
    libere();
    if (sample.empty() || sample.type() != CV_8UC3 || sample.rows != 1)
        return false;
    taille = sample.cols;
    axes(sample, rangs);

    size_t cells = 1, sets = 0;
    for (int k = 0; k < 3; ++k) {
        cells *= static_cast<size_t>(rangs.rang[k][256]) + 1;
        sets += static_cast<size_t>(rangs.rang[k][256]) + 1;
    }
    const size_t words = nombreMots(taille);
    const size_t memTable = cells * sizeof(std::uint32_t);
    const size_t memBits = sets * words * sizeof(std::uint64_t);
    const double q = static_cast<double>(std::max(0LL, comptes));
    const double coutTable =
        double(cells) * COUT_CELLULE + double(taille) * COUT_PIXEL_TABLE + q * COUT_REQUETE_TABLE;
    const double coutBits = double(sets * words) * COUT_MOT_CONSTRUIT +
                            double(taille) * COUT_PIXEL_BITS + q * double(words) * coutMot();

    Methode choix = AUCUNE;
    if (forcee == TABLE || forcee == BITS) {
        if ((forcee == TABLE ? memTable : memBits) <= budget)
            choix = forcee;
    } else if (memTable <= budget && (memBits > budget || coutTable <= coutBits)) {
        choix = TABLE;
    } else if (memBits <= budget) {
        choix = BITS;
    }
    const bool fait =
        (choix == TABLE && construitTable(sample)) || (choix == BITS && construitBits(sample));
    if (!fait) {
        libere();
        return false;
    }
    methode = choix;
    return true;
}

bool Comptage::construitTable(const cv::Mat& sample)
{
    const size_t d0 = size_t(rangs.rang[0][256]) + 1;
    const size_t d1 = size_t(rangs.rang[1][256]) + 1;
    const size_t d2 = size_t(rangs.rang[2][256]) + 1;
    const size_t pr = d1 * d2;
    pasVert = d2;
    pasRouge = pr;
    if (!table.alloue(d0 * pr * sizeof(std::uint32_t)))
        return false;

    // Locals: stores through the table must not make the compiler reload the members.
    std::uint32_t* const t = static_cast<std::uint32_t*>(table.data());
    const std::uint16_t* const rr = rangs.rang[0];
    const std::uint16_t* const rg = rangs.rang[1];
    const std::uint16_t* const rb = rangs.rang[2];
    const uchar* px = sample.ptr<uchar>(0);
    const int n = taille;
    for (int i = 0; i < n; ++i, px += 3)
        ++t[(size_t(rr[px[2]]) + 1) * pr + (size_t(rg[px[1]]) + 1) * d2 + size_t(rb[px[0]]) + 1];

    // One sweep: each row is summed along blue and added to the running sum of the rows above
    // it in its plane, then to the same row of the plane before, which is already complete.
    std::vector<std::uint32_t> colonne(d2);
    std::uint32_t* const c = colonne.data();
    for (size_t r = 0; r < d0; ++r) {
        std::fill(colonne.begin(), colonne.end(), 0u);
        std::uint32_t* const plan = t + r * pr;
        for (size_t g = 0; g < d1; ++g) {
            std::uint32_t* const ligne = plan + g * d2;
            std::uint32_t s = 0;
            for (size_t b = 0; b < d2; ++b) {
                s += ligne[b];
                ligne[b] = s;
            }
            for (size_t b = 0; b < d2; ++b)
                c[b] += ligne[b];
            if (r > 0) {
                const std::uint32_t* const dessous = ligne - pr;
                for (size_t b = 0; b < d2; ++b)
                    ligne[b] = c[b] + dessous[b];
            } else {
                std::memcpy(ligne, c, d2 * sizeof(std::uint32_t));
            }
        }
    }
    return true;
}

bool Comptage::construitBits(const cv::Mat& sample)
{
    mots = nombreMots(taille);
    const size_t m = mots;
    const int n = taille;
    const uchar* const px = sample.ptr<uchar>(0);
    for (int k = 0; k < 3; ++k) {
        const size_t sets = size_t(rangs.rang[k][256]) + 1;
        if (!bits[k].alloue(sets * m * sizeof(std::uint64_t)))
            return false;
        std::uint64_t* const b = static_cast<std::uint64_t*>(bits[k].data());
        const std::uint16_t* const rang = rangs.rang[k];
        const int octet = 2 - k;
        for (int i = 0; i < n; ++i)
            b[(size_t(rang[px[3 * i + octet]]) + 1) * m + size_t(i) / 64] |= std::uint64_t(1)
                                                                             << (i % 64);
        for (size_t t = 1; t < sets; ++t) {
            std::uint64_t* const cur = b + t * m;
            const std::uint64_t* const prev = cur - m;
            for (size_t w = 0; w < m; ++w)
                cur[w] |= prev[w];
        }
    }
    return true;
}

std::uint32_t Comptage::compteTable(const int a[3], const int b[3]) const
{
    const size_t ra = size_t(a[0]) * pasRouge, rb = size_t(b[0]) * pasRouge;
    const size_t ga = size_t(a[1]) * pasVert, gb = size_t(b[1]) * pasVert;
    const size_t ba = size_t(a[2]), bb = size_t(b[2]);
    const std::uint32_t* t = static_cast<const std::uint32_t*>(table.data());
    // Unsigned arithmetic wraps; the exact count is the result modulo 2^32, and it fits.
    return t[rb + gb + bb] - t[ra + gb + bb] - t[rb + ga + bb] - t[rb + gb + ba] + t[ra + ga + bb] +
           t[ra + gb + ba] + t[rb + ga + ba] - t[ra + ga + ba];
}

std::uint32_t Comptage::compteBits(const int a[3], const int b[3]) const
{
    const std::uint64_t* const r = static_cast<const std::uint64_t*>(bits[0].data());
    const std::uint64_t* const g = static_cast<const std::uint64_t*>(bits[1].data());
    const std::uint64_t* const bl = static_cast<const std::uint64_t*>(bits[2].data());
    const std::uint64_t* const s[6] = {r + size_t(b[0]) * mots,  r + size_t(a[0]) * mots,
                                       g + size_t(b[1]) * mots,  g + size_t(a[1]) * mots,
                                       bl + size_t(b[2]) * mots, bl + size_t(a[2]) * mots};
    static const CompteMots f = compteMots();
    return static_cast<std::uint32_t>(f(s, mots));
}

std::uint32_t Comptage::compte(const Plage& rouge, const Plage& vert, const Plage& bleu) const
{
    if (methode == AUCUNE)
        return 0;
    const Plage p[3] = {rouge, vert, bleu};
    int a[3], b[3];
    for (int k = 0; k < 3; ++k) {
        // Pixels are bytes: the interval is cut to 0..255, and the reduced axis gives the
        // distinct values from the lowest up to, not including, one past the highest.
        const int bas = std::max(p[k].bas, 0);
        const int haut = std::min(p[k].haut, 255);
        if (bas > haut)
            return 0;
        a[k] = rangs.rang[k][bas];
        b[k] = rangs.rang[k][haut + 1];
        if (a[k] == b[k])
            return 0;
    }
    return methode == TABLE ? compteTable(a, b) : compteBits(a, b);
}

} // namespace Kep
