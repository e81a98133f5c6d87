// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "AAC/EE/Filtre.h"

namespace AAC {
namespace EE {

// A low-pass filter whose cutoff rises with the hand's speed (the "One Euro" filter of Casiez,
// Roussel and Vogel, 2012): a still hand is smoothed hard, so the LED-centre noise does not
// shake the pointer, and a moving hand is followed with little lag. Fed once per frame: a tick
// that sees the frame of the previous one again keeps the position.
class FiltreAdaptatif : public Filtre {
public:
    // `reactivite`: how fast the cutoff rises with speed, in Hz per camera pixel per second;
    // negative means the tuned default. `frequenceMin`: the cutoff of a still hand, in Hz.
    explicit FiltreAdaptatif(double reactivite = -1.0,
                             double frequenceMin = Reglages::FREQUENCE_MIN_ADAPTATIF);

    cv::Point lisse(const Echantillon& echantillon) override;

    double getReactivite() const { return reactivite; }
    double getFrequenceMin() const { return frequenceMin; }

private:
    // The share of the new value a first-order low-pass of this cutoff takes over dt seconds.
    static double alpha(double frequence, double dt);

    double reactivite;
    double frequenceMin;
    bool amorce = false;
    quint64 derniereImage = 0;
    qint64 dernierTemps = 0;
    double x = 0.0, y = 0.0;   // the filtered position
    double vx = 0.0, vy = 0.0; // its filtered speed, in pixels per second
    cv::Point sortie;
};

} // namespace EE
} // namespace AAC
