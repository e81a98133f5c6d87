// SPDX-License-Identifier: GPL-3.0-or-later
#include "Kep/Comptage.h"

#include <sys/mman.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#else
#define ASAN_POISON_MEMORY_REGION(a, n) ((void)(a), (void)(n))
#define ASAN_UNPOISON_MEMORY_REGION(a, n) ((void)(a), (void)(n))
#endif

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace Kep {

namespace {

// Rough costs in nanoseconds, to choose the cheaper index for a sample. Memory is weighed as
// dear as its first mapping on small pages: at equal time, the index that leaves less resident.
constexpr double COUT_OCTET = 0.5;
constexpr double COUT_CELLULE = 1.0;
constexpr double COUT_PIXEL_TABLE = 4.0;
constexpr double COUT_REQUETE_TABLE = 40.0;
constexpr double COUT_MOT_CONSTRUIT = 0.5;
constexpr double COUT_PIXEL_BITS = 6.0;
constexpr double COUT_CELLULE_TRANCHES = 2.5;
constexpr double COUT_PIXEL_TRANCHES = 4.5;
constexpr double COUT_REQUETE_TRANCHES = 150.0;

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
    // A fresh small page costs about as much to map as 2 MB on a huge page, so large zones
    // are rounded up to whole huge pages, aligned so that the system can use them.
    constexpr size_t GRANDE = size_t(2) << 20;
    constexpr size_t PETITE = 4096;
    const bool grande = n >= GRANDE / 4;
    const size_t page = grande ? GRANDE : PETITE;
    const size_t voulu = (n + page - 1) / page * page;
    const size_t pris = grande ? voulu + GRANDE : voulu;
    void* p = mmap(nullptr, pris, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return false;
    char* debut = static_cast<char*>(p);
    if (grande) {
        char* const aligne = reinterpret_cast<char*>(
            (reinterpret_cast<std::uintptr_t>(debut) + GRANDE - 1) / GRANDE * GRANDE);
        if (aligne > debut)
            munmap(debut, size_t(aligne - debut));
        const size_t apres = size_t(debut + pris - (aligne + voulu));
        if (apres > 0)
            munmap(aligne + voulu, apres);
        debut = aligne;
#ifdef MADV_HUGEPAGE
        madvise(debut, voulu, MADV_HUGEPAGE);
#endif
    }
    adresse = debut;
    octets = n;
    projete = voulu;
    // What lies past the asked size is no one's: the address sanitizer is told so.
    ASAN_POISON_MEMORY_REGION(debut + n, voulu - n);
    return true;
}

void Comptage::Zone::libere()
{
    if (adresse) {
        ASAN_UNPOISON_MEMORY_REGION(adresse, projete);
        munmap(adresse, projete);
    }
    adresse = nullptr;
    octets = 0;
    projete = 0;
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

std::unique_ptr<Comptage::Profil> Comptage::profil(const cv::Mat& sample)
{
    std::unique_ptr<Profil> p(new (std::nothrow) Profil());
    if (!p)
        return p;
    // Plain stores, no read-modify-write: runs of one colour would otherwise wait on the
    // previous pixel's store.
    const int n = sample.cols;
    const uchar* px = sample.ptr<uchar>(0);
    for (int i = 0; i < n; ++i, px += 3) {
        p->vert[px[2]][px[1]] = 1;
        p->bleu[px[2]][px[0]] = 1;
    }
    return p;
}

namespace {

// rang[v] = how many of the marked values lie below v, for v = 0..256.
void classe(const std::uint8_t presents[256], std::uint16_t rang[257])
{
    std::uint16_t r = 0;
    for (int v = 0; v < 256; ++v) {
        rang[v] = r;
        r = static_cast<std::uint16_t>(r + presents[v]);
    }
    rang[256] = r;
}

int nombreValeurs(const std::uint8_t presents[256])
{
    int n = 0;
    for (int v = 0; v < 256; ++v)
        n += presents[v];
    return n;
}

// In place: cell (i, j) becomes the sum of the cells (i' <= i, j' <= j); row and column 0
// are zero and stay so.
void cumule(std::uint32_t* t, size_t lignes, size_t pas)
{
    for (size_t i = 1; i < lignes; ++i) {
        std::uint32_t* const ligne = t + i * pas;
        const std::uint32_t* const dessus = ligne - pas;
        std::uint32_t s = 0;
        for (size_t j = 1; j < pas; ++j) {
            s += ligne[j];
            ligne[j] = s + dessus[j];
        }
    }
}

} // namespace

size_t Comptage::memoireCoupes(const Axes& a)
{
    const size_t coupes = (size_t(a.rang[0][256]) + BLOC - 1) / BLOC;
    return coupes * (size_t(a.rang[1][256]) + 1) * (size_t(a.rang[2][256]) + 1) *
           sizeof(std::uint32_t);
}

Comptage::Plan Comptage::plan(const Axes& a, const Profil& p)
{
    Plan pl;
    const size_t rouges = a.rang[0][256];
    pl.coupes = (rouges + BLOC - 1) / BLOC;
    for (int v = 0; v < 256; ++v)
        if (a.rang[0][v + 1] != a.rang[0][v])
            pl.cellules +=
                size_t(nombreValeurs(p.vert[v]) + 1) * size_t(nombreValeurs(p.bleu[v]) + 1);
    pl.octets = memoireCoupes(a) + pl.cellules * sizeof(std::uint32_t) +
                rouges * (sizeof(Tranche) + sizeof(std::uint16_t[2][257]));
    return pl;
}

size_t Comptage::memoireTranches(const cv::Mat& sample)
{
    if (sample.empty())
        return 0;
    Axes a;
    axes(sample, a);
    const std::unique_ptr<Profil> p = profil(sample);
    return p ? plan(a, *p).octets : 0;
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
    tranches.libere();
    coupes = cellules = nullptr;
    tranche = nullptr;
    rangsTranche = nullptr;
    nTranches = 0;
}

size_t Comptage::memoire() const
{
    size_t m = table.taille() + tranches.taille();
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
    const double q = static_cast<double>(std::max(0LL, comptes));
    const double n = static_cast<double>(taille);

    // The cheapest method that fits, or the forced one if it does.
    struct Candidat {
        Methode methode;
        size_t memoire;
        double cout;
    };
    auto total = [](const Candidat& c) { return c.cout + double(c.memoire) * COUT_OCTET; };
    Methode choix = AUCUNE;
    double meilleur = 0.0;
    auto retient = [&](const Candidat& c) {
        if (c.memoire > budget || (forcee != AUCUNE && c.methode != forcee))
            return;
        if (choix == AUCUNE || total(c) < meilleur) {
            choix = c.methode;
            meilleur = total(c);
        }
    };
    auto tranches = [&](size_t octets) {
        return Candidat{TRANCHES, octets,
                        double(octets / sizeof(std::uint32_t)) * COUT_CELLULE_TRANCHES +
                            n * COUT_PIXEL_TRANCHES + q * COUT_REQUETE_TRANCHES};
    };
    retient({TABLE, cells * sizeof(std::uint32_t),
             double(cells) * COUT_CELLULE + n * COUT_PIXEL_TABLE + q * COUT_REQUETE_TABLE});
    retient({BITS, sets * words * sizeof(std::uint64_t),
             double(sets * words) * COUT_MOT_CONSTRUIT + n * COUT_PIXEL_BITS +
                 q * double(words) * coutMot()});
    // What each red value holds takes another pass and 128 KB, so the slices are weighed in
    // full only when their cuts alone leave them a chance.
    const Candidat coupes = tranches(memoireCoupes(rangs));
    const bool possible =
        forcee == TRANCHES || (forcee == AUCUNE && (choix == AUCUNE || total(coupes) < meilleur));
    std::unique_ptr<Profil> p;
    Plan pl;
    if (coupes.memoire <= budget && possible) {
        p = profil(sample);
        if (p) {
            pl = plan(rangs, *p);
            retient(tranches(pl.octets));
        }
    }
    const bool fait = (choix == TABLE && construitTable(sample)) ||
                      (choix == BITS && construitBits(sample)) ||
                      (choix == TRANCHES && construitTranches(sample, *p, pl));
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

bool Comptage::construitTranches(const cv::Mat& sample, const Profil& p, const Plan& pl)
{
    if (!tranches.alloue(pl.octets))
        return false;
    nTranches = rangs.rang[0][256];
    pasCoupe = size_t(rangs.rang[2][256]) + 1;
    cellulesCoupe = (size_t(rangs.rang[1][256]) + 1) * pasCoupe;

    // The zone holds the cuts, the per-red-value cells, their places, then their axes.
    std::uint32_t* const c = static_cast<std::uint32_t*>(tranches.data());
    std::uint32_t* const f = c + pl.coupes * cellulesCoupe;
    Tranche* const tr = reinterpret_cast<Tranche*>(f + pl.cellules);
    auto* const ax = reinterpret_cast<std::uint16_t(*)[2][257]>(tr + nTranches);
    coupes = c;
    cellules = f;
    tranche = tr;
    rangsTranche = ax;

    int valeur[256];
    std::uint32_t debut = 0;
    for (int v = 0; v < 256; ++v) {
        if (rangs.rang[0][v + 1] == rangs.rang[0][v])
            continue;
        const int j = rangs.rang[0][v];
        valeur[j] = v;
        classe(p.vert[v], ax[j][0]);
        classe(p.bleu[v], ax[j][1]);
        tr[j].debut = debut;
        tr[j].pas = std::uint32_t(ax[j][1][256]) + 1;
        debut += (std::uint32_t(ax[j][0][256]) + 1) * tr[j].pas;
    }

    // Each pixel counts in its red value's table, reached through the red byte itself.
    struct Acces {
        std::uint32_t* cellules;
        const std::uint16_t* vert;
        const std::uint16_t* bleu;
        size_t pas;
    } acces[256];
    for (int v = 0; v < 256; ++v)
        if (rangs.rang[0][v + 1] != rangs.rang[0][v]) {
            const int j = rangs.rang[0][v];
            acces[v] = Acces{f + tr[j].debut, ax[j][0], ax[j][1], tr[j].pas};
        }
    const uchar* px = sample.ptr<uchar>(0);
    for (int i = 0; i < taille; ++i, px += 3) {
        const Acces& a = acces[px[2]];
        ++a.cellules[(size_t(a.vert[px[1]]) + 1) * a.pas + a.bleu[px[0]] + 1];
    }

    // The cut after each block of red values gathers the tables of its red values over the
    // sample's own green and blue axes: fewer cells than pixels to read, and in order.
    const size_t pc = pasCoupe;
    const size_t cc = cellulesCoupe;
    for (int j = 0; j < nTranches; ++j) {
        std::uint16_t g[256], b[256];
        int ng = 0, nb = 0;
        for (int w = 0; w < 256; ++w) {
            if (p.vert[valeur[j]][w])
                g[ng++] = std::uint16_t(rangs.rang[1][w] + 1);
            if (p.bleu[valeur[j]][w])
                b[nb++] = std::uint16_t(rangs.rang[2][w] + 1);
        }
        std::uint32_t* const t = c + size_t(j / BLOC) * cc;
        const std::uint32_t* const h = f + tr[j].debut;
        const size_t pas = tr[j].pas;
        for (int x = 0; x < ng; ++x) {
            std::uint32_t* const ligne = t + size_t(g[x]) * pc;
            const std::uint32_t* const source = h + size_t(x + 1) * pas + 1;
            for (int y = 0; y < nb; ++y)
                ligne[b[y]] += source[y];
        }
    }
    for (int j = 0; j < nTranches; ++j)
        cumule(f + tr[j].debut, size_t(ax[j][0][256]) + 1, tr[j].pas);
    for (size_t k = 0; k < pl.coupes; ++k) {
        std::uint32_t* const t = c + k * cc;
        cumule(t, size_t(rangs.rang[1][256]) + 1, pc);
        if (k > 0)
            for (size_t e = 0; e < cc; ++e)
                t[e] += t[e - cc];
    }
    return true;
}

std::uint32_t Comptage::compteTranches(const int a[3], const int b[3], const int bas[3],
                                       const int haut[3]) const
{
    // Pixels of red value j (reduced) in the green and blue intervals.
    auto dansTranche = [&](int j) -> std::uint32_t {
        const std::uint16_t(&ax)[2][257] = rangsTranche[j];
        const size_t g0 = ax[0][bas[1]], g1 = ax[0][haut[1] + 1];
        const size_t b0 = ax[1][bas[2]], b1 = ax[1][haut[2] + 1];
        if (g0 == g1 || b0 == b1)
            return 0;
        const size_t pas = tranche[j].pas;
        const std::uint32_t* const t = cellules + tranche[j].debut;
        return t[g1 * pas + b1] - t[g0 * pas + b1] - t[g1 * pas + b0] + t[g0 * pas + b0];
    };
    auto entre = [&](int j0, int j1) {
        std::uint32_t n = 0;
        for (int j = j0; j < j1; ++j)
            n += dansTranche(j);
        return n;
    };
    // Pixels of the first k BLOC red values (all of them for the last cut).
    auto coupe = [&](int k) -> std::uint32_t {
        if (k == 0)
            return 0;
        const std::uint32_t* const t = coupes + size_t(k - 1) * cellulesCoupe;
        const size_t g0 = size_t(a[1]) * pasCoupe, g1 = size_t(b[1]) * pasCoupe;
        return t[g1 + b[2]] - t[g0 + b[2]] - t[g1 + a[2]] + t[g0 + a[2]];
    };
    // The pixels of the red values below j, from the nearer cut; its cost in tables read.
    struct Acces {
        int k, depuis;
        int cout;
    };
    auto acces = [&](int j) {
        const int avant = j / BLOC;
        const Acces dessous{avant, avant * BLOC, j - avant * BLOC + (avant > 0 ? 1 : 0)};
        if (avant * BLOC >= nTranches)
            return dessous;
        const int fin = std::min((avant + 1) * BLOC, nTranches);
        const Acces dessus{avant + 1, fin, fin - j + 1};
        return dessous.cout <= dessus.cout ? dessous : dessus;
    };
    auto sous = [&](int j, const Acces& x) {
        return x.depuis <= j ? coupe(x.k) + entre(x.depuis, j) : coupe(x.k) - entre(j, x.depuis);
    };
    const int j0 = a[0], j1 = b[0];
    const Acces x0 = acces(j0), x1 = acces(j1);
    if (j1 - j0 <= x0.cout + x1.cout)
        return entre(j0, j1);
    // Unsigned arithmetic wraps; the difference is the exact count.
    return sous(j1, x1) - sous(j0, x0);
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
    int a[3], b[3], bas[3], haut[3];
    for (int k = 0; k < 3; ++k) {
        // Pixels are bytes: the interval is cut to 0..255, and the reduced axis gives the
        // distinct values from the lowest up to, not including, one past the highest.
        bas[k] = std::max(p[k].bas, 0);
        haut[k] = std::min(p[k].haut, 255);
        if (bas[k] > haut[k])
            return 0;
        a[k] = rangs.rang[k][bas[k]];
        b[k] = rangs.rang[k][haut[k] + 1];
        if (a[k] == b[k])
            return 0;
    }
    switch (methode) {
    case TABLE:
        return compteTable(a, b);
    case TRANCHES:
        return compteTranches(a, b, bas, haut);
    default:
        return compteBits(a, b);
    }
}

} // namespace Kep
