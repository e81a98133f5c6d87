// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "AAC/EE/EventBackend.h"

#include <opencv2/core/types.hpp>

namespace AAC {
namespace EE {

// The only way into the window system's input stream. Static operations only; called from
// the controller thread. Posts through backendParDefaut() unless a backend was installed.
class Events {
public:
    virtual ~Events() {}

    static void deplaceCurseurPt(const cv::Point& p);
    static void clickGaucheDown(cv::Point p);
    static void clickGaucheUp(cv::Point p);
    static void clickDroitDown(cv::Point p);
    static void clickDroitUp(cv::Point p);
    static void glisseCurseurGauchePt(const cv::Point& p);
    static void glisseCurseurDroitPt(const cv::Point& p);
    static void doubleClick(cv::Point p);
    static Position cvtPoint(cv::Point p);

    // Where the latest event was posted: the pointer is there unless someone else moved it.
    static cv::Point dernierePosition();

    // Null restores the default backend. Not owned.
    static void setBackend(EventBackend* backend);
    static EventBackend* getBackend();

private:
    static void enPosition(const cv::Point& p, TypeEvenement type, Bouton button);
};

} // namespace EE
} // namespace AAC
