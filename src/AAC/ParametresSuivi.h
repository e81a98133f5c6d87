// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "AAC/Reglages.h"

#include <QString>

namespace AAC {

// What one tracking run is set to. Read from the user's settings when the run starts and held,
// by value, for its whole length: a change of settings applies from the next start. Every
// default is the behaviour of a program with no settings file.
struct ParametresSuivi {
    enum class Lissage { MOYENNE, ADAPTATIF };

    // Share of the webcam picture, per axis, that spans the screen.
    double champ = Reglages::CHAMP_UTILE;
    // How the pointer's position is smoothed: the mean of the last ticks, or the adaptive
    // (speed-dependent) low-pass filter.
    Lissage lissage = Lissage::MOYENNE;
    // The adaptive filter's speed coefficient; negative means its tuned default.
    double reactivite = -1.0;
    // The screen the hand drives, by the name Qt gives it; empty for the primary screen.
    QString ecran;
    // How long after a press it turns into a drag, the pointer staying put meanwhile, in ms.
    long long delaiClicMs = Reglages::DELAI_CLIC_MS;
    // Seconds without any LED in view after which a held button is released; 0 never does.
    int relacheSansDelS = 0;
};

} // namespace AAC
