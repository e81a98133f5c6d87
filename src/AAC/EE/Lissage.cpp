// SPDX-License-Identifier: GPL-3.0-or-later
#include "AAC/EE/Lissage.h"

#include <cstdint>

namespace AAC {
namespace EE {

Lissage::Lissage(int taille) : tailleFenetre(taille)
{
    points.reserve(tailleFenetre + 1);
}

void Lissage::ajoute(const cv::Point& centre)
{
    int n = points.size();
    while (n <= tailleFenetre) {
        points.prepend(centre);
        ++n;
    }
    points.removeLast();
}

// Summed in 64 bits: a window of large coordinates would overflow an int. The mean of ints
// is again an int.
cv::Point Lissage::moyenne() const
{
    if (points.isEmpty())
        return cv::Point(0, 0);
    std::int64_t sx = 0;
    std::int64_t sy = 0;
    for (const cv::Point& p : points) {
        sx += p.x;
        sy += p.y;
    }
    const std::int64_t n = points.size();
    return cv::Point(static_cast<int>(sx / n), static_cast<int>(sy / n));
}

void Lissage::vide()
{
    points.clear();
}

} // namespace EE
} // namespace AAC
