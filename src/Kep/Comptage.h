#pragma once

#include <opencv2/core.hpp>

#include <cstddef>
#include <cstdint>

namespace Kep {

// Counts, for any three channel intervals, the pixels of one sample that fall in all three,
// exactly as cv::inRange followed by cv::countNonZero would, but without walking the pixels.
// Each channel's axis is reduced to the values the sample holds, and the index is either a
// table of cumulative counts over the three reduced axes (a few lookups per count, best for
// large samples) or, per channel, cumulative bit sets of the pixels (one pass over n / 64
// words per count, best for small samples).
class Comptage {
public:
    enum Methode { AUCUNE, TABLE, BITS };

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

private:
    // Zeroed memory straight from the system, on huge pages where it is large: the index is
    // written once, and the page faults of ordinary pages would cost more than the writing.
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
    };

    // Reduced axes: rang[k][v] is the number of distinct values below v in channel k
    // (red, green, blue), for v = 0..256; rang[k][256] is the number of distinct values.
    struct Axes {
        std::uint16_t rang[3][257];
    };
    static void axes(const cv::Mat& sample, Axes& a);
    bool construitTable(const cv::Mat& sample);
    bool construitBits(const cv::Mat& sample);
    std::uint32_t compteTable(const int a[3], const int b[3]) const;
    std::uint32_t compteBits(const int a[3], const int b[3]) const;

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
};

} // namespace Kep
