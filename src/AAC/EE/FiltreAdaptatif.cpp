// SPDX-License-Identifier: GPL-3.0-or-later
#include "AAC/EE/FiltreAdaptatif.h"

#include <cmath>

namespace AAC {
namespace EE {

namespace {
constexpr double pi = 3.14159265358979323846;
} // namespace

FiltreAdaptatif::FiltreAdaptatif(double r, double fMin)
    : reactivite(r < 0.0 ? Reglages::REACTIVITE_ADAPTATIF : r), frequenceMin(fMin)
{
}

double FiltreAdaptatif::alpha(double frequence, double dt)
{
    const double tau = 1.0 / (2.0 * pi * frequence);
    return 1.0 / (1.0 + tau / dt);
}

cv::Point FiltreAdaptatif::lisse(const Echantillon& e)
{
    if (amorce && e.image == derniereImage)
        return sortie;
    const double dt = double(e.tempsMs - dernierTemps) / 1000.0;
    // The first frame, and the first after the LEDs were out of view for a while, start from
    // where the hand is: the old position and speed say nothing about it any more.
    if (!amorce || dt * 1000.0 > double(Reglages::REPRISE_ADAPTATIF_MS)) {
        amorce = true;
        derniereImage = e.image;
        dernierTemps = e.tempsMs;
        x = e.centre.x;
        y = e.centre.y;
        vx = vy = 0.0;
        sortie = e.centre;
        return sortie;
    }
    // Two frames published within one millisecond: the newer counts as a millisecond later.
    const double pas = dt > 0.0 ? dt : 0.001;
    derniereImage = e.image;
    dernierTemps = e.tempsMs;

    // Speed first, smoothed at a fixed cutoff; then the position, at a cutoff that rises
    // with that speed.
    const double aV = alpha(Reglages::FREQUENCE_DERIVEE_ADAPTATIF, pas);
    vx += aV * ((e.centre.x - x) / pas - vx);
    vy += aV * ((e.centre.y - y) / pas - vy);
    // The speed in camera pixels per second: a larger screen does not make the same hand faster.
    const double frequence =
        frequenceMin + reactivite * std::hypot(vx / e.echelleX, vy / e.echelleY);
    const double aP = alpha(frequence, pas);
    x += aP * (e.centre.x - x);
    y += aP * (e.centre.y - y);
    sortie = cv::Point(int(std::lround(x)), int(std::lround(y)));
    return sortie;
}

} // namespace EE
} // namespace AAC
