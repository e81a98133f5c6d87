// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/Candidates.h"

#include "Kep/Seuil.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace OrvTest {

// Builds candidate colour ranges in two ways: drawn at random around the framed bounds, or bred by
// the search's own operators. A channel's range is a QPoint with its low end in x and its high end
// in y, and bornes must point to three of them: red, green, blue. Both generators append to the
// caller's vector without clearing it.
Kep::Tools::Individu candidate(QPoint r, QPoint g, QPoint b)
{
    Kep::Tools::Individu c;
    c.rouge = r;
    c.vert = g;
    c.bleu = b;
    return c;
}

void appendSpreadCandidates(std::vector<Kep::Tools::Individu>& out, const QPoint* bornes,
                            std::mt19937& gen, std::initializer_list<int> spreads, int perSpread)
{
    for (int spread : spreads) {
        for (int i = 0; i < perSpread; ++i) {
            QPoint p[3];
            for (int k = 0; k < 3; ++k) {
                // Both ends are inclusive: bounds (100, 150) with a spread of 20 draw from 80 to
                // 170.
                std::uniform_int_distribution<int> d(bornes[k].x() - spread,
                                                     bornes[k].y() + spread);
                const int u = d(gen), v = d(gen);
                p[k] = QPoint(std::min(u, v), std::max(u, v));
            }
            out.push_back(candidate(p[0], p[1], p[2]));
        }
    }
}

void appendSearchCandidates(std::vector<Kep::Tools::Individu>& out, const QPoint* bornes,
                            unsigned seed, int generations, int scores)
{
    std::srand(seed);
    Kep::Seuil ops(nullptr, Kep::Tools::LARGE);
    Kep::Tools::Population pop(50), next(50);
    ops.generePopulationAleatoire(pop, QPoint(0, 50), bornes);
    QPoint amplitudes[3];
    for (int k = 0; k < 3; ++k) {
        // Bounds (100, 150) give amplitudes (-10, 10); integer division makes it 0 for widths
        // under 5.
        const int d = (bornes[k].y() - bornes[k].x()) / 5;
        amplitudes[k] = QPoint(-d, d);
    }
    for (int g = 0; g < generations; ++g) {
        for (int i = 0; i < 50; ++i) {
            // The modulo needs scores to be at least 1.
            pop(i).valeur = std::rand() % scores;
            out.push_back(pop(i));
        }
        ops.elite(pop, next, QPoint(0, 5));
        ops.mutation(pop, next, QPoint(0, 50), QPoint(5, 20), amplitudes, bornes);
        ops.croisement(pop, next, QPoint(0, 50), QPoint(20, 50), bornes);
        std::swap(pop, next);
    }
}

} // namespace OrvTest
