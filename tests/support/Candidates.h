// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Candidate colour ranges for the tests that hold a faster counting to a plainer one: both
// sides must agree on every candidate, so the candidates reach where the search goes and
// well beyond it.

#include "Kep/Tools.h"

#include <QPoint>

#include <initializer_list>
#include <random>
#include <vector>

namespace OrvTest {

// A candidate with the given red, green and blue ranges, not scored.
Kep::Tools::Individu candidate(QPoint r, QPoint g, QPoint b);

// For each spread, `perSpread` candidates whose ends are drawn up to that far around each
// channel's framed range (so ends outside 0..255 too), ordered low to high.
void appendSpreadCandidates(std::vector<Kep::Tools::Individu>& out, const QPoint* bornes,
                            std::mt19937& gen, std::initializer_list<int> spreads, int perSpread);

// The candidates the search's own operators make from a random population of 50, over the
// given generations. Scores are drawn from 0..scores-1 so that the elite's sort meets ties.
// Seeds std::rand with `seed`, as the operators draw from it.
void appendSearchCandidates(std::vector<Kep::Tools::Individu>& out, const QPoint* bornes,
                            unsigned seed, int generations, int scores);

} // namespace OrvTest
