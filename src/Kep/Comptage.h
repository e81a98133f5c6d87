// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <opencv2/core.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Kep {

// Counts, for any three channel intervals, the pixels of one sample that fall in all three,
// exactly as cv::inRange followed by cv::countNonZero would, but without walking the pixels.
// Each channel's axis is reduced to the values the sample holds, and the index is one of:
// - TABLE: cumulative counts over the three reduced axes; eight lookups per count, but its
//   size is the product of the distinct values, which sensor noise makes large;
// - TRANCHES: the sample cut by red value; per red value, cumulative counts over the green and
//   blue values that red value holds, and every BLOC red values, cumulative counts over red,
//   green and blue. A count takes the nearest cuts and the few red values around them. Its
//   size follows the green-blue pairs each red value holds, which grow with the pixels, not
//   with the cube of the distinct values;
// - BITS: per channel, cumulative bit sets of the pixels; one pass over n / 64 words per
//   count, best for small samples.
class Comptage {
public:
    enum Methode { AUCUNE, TABLE, BITS, TRANCHES };

    // Red values between two cuts of TRANCHES.
    static constexpr int BLOC = 16;

    // An interval of channel values, both ends inclusive; ends may lie outside 0..255.
    struct Plage {
        int bas;
        int haut;
    };

    Comptage() = default;
    Comptage(const Comptage&) = delete;
    Comptage& operator=(const Comptage&) = delete;

    // Indexes a sample of one row of blue-green-red bytes for the given number of counts to
    // come, with the method that should cost least and whose memory stays within budget.
    // The forced method, when not AUCUNE, is used if it fits. Returns false, leaving no
    // index, when nothing fits: the counts must then be made directly.
    bool construit(const cv::Mat& sample, size_t budget, long long comptes,
                   Methode forcee = AUCUNE);
    void libere();

    Methode getMethode() const { return methode; }
    size_t memoire() const;

    // Red, green and blue intervals, in this order.
    std::uint32_t compte(const Plage& rouge, const Plage& vert, const Plage& bleu) const;

    // Memory the methods would take for a sample, without building anything.
    static size_t memoireTable(const cv::Mat& sample);
    static size_t memoireBits(const cv::Mat& sample);
    static size_t memoireTranches(const cv::Mat& sample);

    // Zeroed memory straight from the system, from 512 KB on in whole huge pages: what it holds
    // is written once, and the page faults of ordinary pages would cost more than the writing.
    // Given back to the system when released, so that a search leaves nothing resident.
    class Zone {
    public:
        Zone() = default;
        ~Zone();
        Zone(const Zone&) = delete;
        Zone& operator=(const Zone&) = delete;
        bool alloue(size_t octets);
        void libere();
        void* data() const { return adresse; }
        size_t taille() const { return octets; }

    private:
        void* adresse = nullptr;
        size_t octets = 0;
        size_t projete = 0;
    };

private:
    // Reduced axes: rang[k][v] is the number of distinct values below v in channel k
    // (red, green, blue), for v = 0..256; rang[k][256] is the number of distinct values.
    struct Axes {
        std::uint16_t rang[3][257];
    };
    // Where the parts of TRANCHES lie in its zone and how large they are.
    struct Plan {
        size_t coupes = 0;   // cuts after the first BLOC, 2 BLOC, ... red values and after the last
        size_t cellules = 0; // cells of all the per-red-value tables
        size_t octets = 0;
    };
    // Which green and which blue values each red value holds.
    struct Profil {
        std::uint8_t vert[256][256];
        std::uint8_t bleu[256][256];
    };
    static void axes(const cv::Mat& sample, Axes& a);
    static std::unique_ptr<Profil> profil(const cv::Mat& sample);
    static size_t memoireCoupes(const Axes& a);
    static Plan plan(const Axes& a, const Profil& p);
    bool construitTable(const cv::Mat& sample);
    bool construitBits(const cv::Mat& sample);
    bool construitTranches(const cv::Mat& sample, const Profil& p, const Plan& pl);
    std::uint32_t compteTable(const int a[3], const int b[3]) const;
    std::uint32_t compteBits(const int a[3], const int b[3]) const;
    std::uint32_t compteTranches(const int a[3], const int b[3], const int bas[3],
                                 const int haut[3]) const;

    Methode methode = AUCUNE;
    Axes rangs;
    int taille = 0;

    // TABLE: cell (i, j, l) holds the pixels whose reduced red is below i, green below j
    // and blue below l.
    Zone table;
    size_t pasRouge = 0;
    size_t pasVert = 0;

    // BITS: for channel k, set t (0..distinct) marks the pixels whose reduced value is below t.
    Zone bits[3];
    size_t mots = 0;

    // TRANCHES: cut k (1..) holds, for the pixels of the first k BLOC red values, the table of
    // cumulative counts over the reduced green and blue axes, pasCoupe cells per row. Red value
    // j (reduced) has its own table over the green and blue values it holds: its cells start at
    // debut[j], pas[j] per row, and its reduced axes are rangsTranche[j].
    struct Tranche {
        std::uint32_t debut;
        std::uint32_t pas;
    };
    Zone tranches;
    const std::uint32_t* coupes = nullptr;
    const std::uint32_t* cellules = nullptr;
    const Tranche* tranche = nullptr;
    const std::uint16_t (*rangsTranche)[2][257] = nullptr;
    size_t pasCoupe = 0;
    size_t cellulesCoupe = 0;
    int nTranches = 0;
};

} // namespace Kep
