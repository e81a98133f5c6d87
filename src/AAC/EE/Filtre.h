// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "AAC/ParametresSuivi.h"

#include <QtGlobal>

#include <memory>

#include <opencv2/core/types.hpp>

namespace AAC {
namespace EE {

// One three-LED tick's centroid, with the frame it was seen on. The controller ticks faster
// than the camera delivers, so several ticks in a row may carry the same frame.
struct Echantillon {
    cv::Point centre;
    quint64 image = 0;  // number of the frame, rising by one per analysed frame
    qint64 tempsMs = 0; // when that frame's points came, on a monotonic clock
    // Screen pixels per camera pixel, per axis (the mapping's coefficient): the noise and the
    // hand's speed are the camera's, whatever the size of the screen.
    double echelleX = 1.0;
    double echelleY = 1.0;
};

// How the pointer's position is smoothed over the ticks of a run. One filter per run, made
// when the run starts from its settings; called on the controller thread only.
class Filtre {
public:
    virtual ~Filtre() = default;
    // The smoothed position after this tick's centroid.
    virtual cv::Point lisse(const Echantillon& echantillon) = 0;
};

// The filter the settings ask for. A new kind of smoothing is a class of its own in a file of
// its own, and one case here.
std::unique_ptr<Filtre> creeFiltre(const ParametresSuivi& parametres);

// The mean of the latest 40 ticks (Lissage), each tick counting whether its frame is new or
// not. Its window is the three-LED state's, which carries over from one run to the next.
class FiltreMoyenne : public Filtre {
public:
    cv::Point lisse(const Echantillon& echantillon) override;
};

} // namespace EE
} // namespace AAC
