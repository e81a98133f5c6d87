// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Kep/Tools.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QThread>

#include <functional>
#include <optional>

namespace Kep {

class DisplayCouleurs;
class Mesure;

// Genetic search of the RGB threshold that best separates the framed LED pixels from the rest
// of the frozen picture. A run always completes; its end is signalled by calculTermine().
class Seuil : public QThread {
    Q_OBJECT
public:
    // The population: its size, the best ones carried over unscored to the next generation,
    // and the generations of a run.
    static constexpr int POPULATION = 50;
    static constexpr int ELITE = POPULATION / 10;
    static constexpr int GENERATIONS = 200;
    // Candidates a run scores: the whole first generation, then all but the elite.
    static constexpr long long EVALUATIONS = POPULATION + (GENERATIONS - 1) * (POPULATION - ELITE);

    using Observateur = std::function<void(int generation, const Kep::Tools::Population&)>;

    Seuil(Kep::DisplayCouleurs* zone, const Kep::Tools::TYPE_HEURISTIQUE& heuristique);
    // Waits for a running search: the thread must not outlive its object.
    ~Seuil() override;

    void setHeuristique(const Kep::Tools::TYPE_HEURISTIQUE& heuristique);
    Kep::Tools::Individu* getIndividu();
    QImage* getImageSeuil();

    // Seeds the following runs with this value instead of the clock.
    void setGraine(unsigned int graine);
    // Called in the search thread with each generation once sorted.
    void setObservateur(Observateur observateur);

    void generePopulationAleatoire(Kep::Tools::Population& array, const QPoint& range,
                                   const QPoint* bornes);
    void elite(Kep::Tools::Population& source, Kep::Tools::Population& target, const QPoint& range);
    void mutation(Kep::Tools::Population& source, Kep::Tools::Population& target,
                  const QPoint& parents, const QPoint& range, const QPoint* amplitudes,
                  const QPoint* bornes);
    void croisement(Kep::Tools::Population& source, Kep::Tools::Population& target,
                    const QPoint& parents, const QPoint& range, const QPoint* bornes);
    void genereImageSeuil(const Kep::Tools::Individu& candidate);

    // v folded back once into [lowest, highest] of the channel.
    static int reflechit(int v, const QPoint& borne);

signals:
    void calculTermine();
    void rafraichitProgression(int);

protected:
    void run() override;

private:
    Kep::DisplayCouleurs* zone;
    QRect rectangles[3];
    QImage imageSeuil;
    Kep::Tools::Individu individu;
    Kep::Tools::TYPE_HEURISTIQUE heuristique;

    std::optional<unsigned int> graine;
    Observateur observateur;
};

} // namespace Kep
