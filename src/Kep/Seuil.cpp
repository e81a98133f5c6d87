// SPDX-License-Identifier: GPL-3.0-or-later
#include "Kep/Seuil.h"

#include "Kep/DisplayCouleurs.h"
#include "Kep/Mesure.h"

#include <cstdlib>
#include <ctime>
#include <utility>

namespace Kep {

using Kep::Tools::Divers;
using Kep::Tools::Individu;
using Kep::Tools::Population;

namespace {
constexpr int N = Seuil::POPULATION;
constexpr int E = Seuil::ELITE;
// With N = 50, slots 0..4 hold the elite, 5..19 the mutants and 20..49 the crossings.
constexpr int M = 30 * N / 100;
constexpr int X = 60 * N / 100;
constexpr int G = Seuil::GENERATIONS;
constexpr double PAS = 100.0 / G;
static_assert(E + M + X == N, "the three parts fill the population");

// Channel order is red, green, blue, the same as in the ranges from Mesure::getBornes().
QPoint& canal(Individu& c, int k)
{
    return k == 0 ? c.rouge : (k == 1 ? c.vert : c.bleu);
}

const QPoint& canal(const Individu& c, int k)
{
    return k == 0 ? c.rouge : (k == 1 ? c.vert : c.bleu);
}

// Folding or shifting the two ends separately can cross them, and a range with its low end above
// its high end would accept no colour.
QPoint ordonne(int lo, int hi)
{
    return lo > hi ? QPoint(hi, lo) : QPoint(lo, hi);
}
} // namespace

Seuil::Seuil(Kep::DisplayCouleurs* zone, const Kep::Tools::TYPE_HEURISTIQUE& heuristique)
    : QThread(nullptr), zone(zone), heuristique(heuristique)
{
}

Seuil::~Seuil()
{
    // A run cannot be interrupted; the window may be deleted during one, so wait for it.
    wait();
}

void Seuil::setHeuristique(const Kep::Tools::TYPE_HEURISTIQUE& h)
{
    heuristique = h;
}

// Points at the member that run() fills, so it holds the result of a search once calculTermine()
// has been emitted.
Individu* Seuil::getIndividu()
{
    return &individu;
}

QImage* Seuil::getImageSeuil()
{
    return &imageSeuil;
}

void Seuil::setGraine(unsigned int g)
{
    graine = g;
}

void Seuil::setObservateur(Observateur o)
{
    observateur = std::move(o);
}

// With a range of 20..200, 210 becomes 190 and 15 becomes 25. One fold is enough while the
// overshoot is no larger than the range; the steps of mutation() and croisement() stay near a
// fifth of it.
int Seuil::reflechit(int v, const QPoint& borne)
{
    if (v > borne.y())
        return 2 * borne.y() - v;
    if (v < borne.x())
        return 2 * borne.x() - v;
    return v;
}

void Seuil::generePopulationAleatoire(Population& array, const QPoint& range, const QPoint* bornes)
{
    // The slots of a range run from x up to but not including y, here and in the other operators.
    for (int i = range.x(); i < range.y(); ++i) {
        Individu& c = array(i);
        for (int k = 0; k < 3; ++k) {
            const int a = Divers::aleatoire(bornes[k].x(), bornes[k].y());
            const int b = Divers::aleatoire(bornes[k].x(), bornes[k].y());
            canal(c, k) = a < b ? QPoint(a, b) : QPoint(b, a);
        }
        c.valeur = 0.0;
        // origine tells how a candidate was made: 0 at random, 1 elite, 2 mutation, 3 crossing.
        c.origine = 0;
    }
}

// Copies slot for slot, so source must already be sorted. valeur comes along with the copy, which
// is why run() does not score these slots again.
void Seuil::elite(Population& source, Population& target, const QPoint& range)
{
    for (int i = range.x(); i < range.y(); ++i) {
        target(i) = source(i);
        target(i).origine = 1;
    }
}

void Seuil::mutation(Population& source, Population& target, const QPoint& parents,
                     const QPoint& range, const QPoint* amplitudes, const QPoint* bornes)
{
    for (int i = range.x(); i < range.y(); ++i) {
        const Individu& parent = source(Divers::aleatoire(parents.x(), parents.y()));
        Individu& child = target(i);
        for (int k = 0; k < 3; ++k) {
            // The two ends move independently, so a range can shift, widen or narrow. With bounds
            // 20..200, a parent range of (50, 120) moved by -35 and +9 gives 15 and 129, and the
            // 15 folds back to 25.
            const int dx = Divers::aleatoire(amplitudes[k].x(), amplitudes[k].y());
            const int dy = Divers::aleatoire(amplitudes[k].x(), amplitudes[k].y());
            const QPoint& p = canal(parent, k);
            canal(child, k) =
                ordonne(reflechit(p.x() + dx, bornes[k]), reflechit(p.y() + dy, bornes[k]));
        }
        child.valeur = 0.0;
        child.origine = 2;
    }
}

void Seuil::croisement(Population& source, Population& target, const QPoint& parents,
                       const QPoint& range, const QPoint* bornes)
{
    // Kept in single precision so that a seed gives the same thresholds as ever; it lets some
    // equal parents drift down by one (255 and 255 give 254).
    const float poids = 1.2f;
    const float autre = 1.0f - poids;
    // The weights 1.2 and -0.2 carry the child past the better parent, away from the worse one:
    // 100 against 78 gives 104.4, truncated to 104.
    auto croise = [&](int better, int worse) {
        const float a = poids * static_cast<float>(better);
        const float b = autre * static_cast<float>(worse);
        return static_cast<int>(a + b);
    };
    for (int i = range.x(); i < range.y(); ++i) {
        const int a = Divers::aleatoire(parents.x(), parents.y());
        const int b = Divers::aleatoire(parents.x(), parents.y());
        // On equal scores b counts as the better parent. Both draws may also fall on the same
        // candidate.
        const bool aWins = source(a).valeur > source(b).valeur;
        const Individu& better = source(aWins ? a : b);
        const Individu& worse = source(aWins ? b : a);
        Individu& child = target(i);
        for (int k = 0; k < 3; ++k) {
            const QPoint& pb = canal(better, k);
            const QPoint& pw = canal(worse, k);
            canal(child, k) = ordonne(reflechit(croise(pb.x(), pw.x()), bornes[k]),
                                      reflechit(croise(pb.y(), pw.y()), bornes[k]));
        }
        child.valeur = 0.0;
        child.origine = 3;
    }
}

void Seuil::genereImageSeuil(const Individu& candidate)
{
    Mesure::seuille(imageSeuil, candidate);
}

void Seuil::run()
{
    imageSeuil = zone->copieImage();
    if (imageSeuil.isNull()) {
        // Nothing to search in: the wizard only starts a run on a frozen picture.
        emit calculTermine();
        return;
    }
    // Converted once here, so that neither prepare() nor the final thresholding has to convert it
    // again.
    if (imageSeuil.format() != QImage::Format_RGB32)
        imageSeuil = imageSeuil.convertToFormat(QImage::Format_RGB32);
    std::srand(graine ? *graine : static_cast<unsigned int>(std::time(nullptr)));

    // The display is disabled and keeps its geometry during a run, so its size can be read
    // from here; it must be the size the rectangles were drawn at, even on a hidden display.
    const QSize widget = zone->size();
    for (int i = 0; i < 3; ++i)
        rectangles[i] =
            Mesure::versImage(zone->rectangles[i]->rectangle(), widget, imageSeuil.size());
    Mesure mesure;
    mesure.prepare(imageSeuil, rectangles);
    // This points into mesure, whose libere() resets the ranges, so it is used only while the
    // generations are being bred.
    const QPoint* bornes = mesure.getBornes();

    QPoint amplitudes[3];
    for (int k = 0; k < 3; ++k) {
        // Mutation steps reach a fifth of the channel's range: 20..200 gives -36..36. A range
        // narrower than 5 gives 0, and the channel is then copied unchanged.
        const int d = (bornes[k].y() - bornes[k].x()) / 5;
        amplitudes[k] = QPoint(-d, d);
    }

    Population first(N);
    Population second(N);
    // Two populations take turns as source and target; swapping the pointers saves copying a
    // generation, and parents stay intact while children are written.
    Population* courante = &first;
    Population* suivante = &second;
    generePopulationAleatoire(*courante, QPoint(0, N), bornes);

    for (int g = 0; g < G; ++g) {
        // Later generations skip the elite, whose scores were copied with them: 50 + 199 * 45 =
        // 9005 candidates scored in a run.
        for (int i = g == 0 ? 0 : E; i < N; ++i)
            mesure.evalue((*courante)(i), heuristique);
        Divers::triRapide(*courante, QPoint(0, N));
        if (observateur)
            observateur(g, *courante);
        // Each generation is worth half a percent and the cast truncates, so the first reports 0
        // and the last 100.
        emit rafraichitProgression(static_cast<int>((g + 1) * PAS));
        // Stopping before breeding leaves the last generation scored and sorted, so its slot 0 can
        // be taken as the result.
        if (g + 1 == G)
            break;
        // The three operators fill separate slots that together cover the whole target, so nothing
        // of the older generation held there remains.
        elite(*courante, *suivante, QPoint(0, E));
        mutation(*courante, *suivante, QPoint(0, N), QPoint(E, E + M), amplitudes, bornes);
        croisement(*courante, *suivante, QPoint(0, N), QPoint(E + M, N), bornes);
        std::swap(courante, suivante);
    }

    // Copied by value before the populations are freed.
    individu = (*courante)(0);
    // The samples and their indexes go before the threshold picture takes its own pixels.
    mesure.libere();
    first.free();
    second.free();
    // The picture searched in is overwritten with its threshold version, and the signal comes last
    // so that both results are ready when it is emitted.
    genereImageSeuil(individu);
    emit calculTermine();
}

} // namespace Kep
