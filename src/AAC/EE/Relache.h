// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "AAC/EE/Etat.h"

namespace AAC {
namespace EE {

// When to let go of a held button because the hand has left the camera's view: a glove out of
// the picture for that long is taken as a person who walked away, not a drag in progress.
// Fed with the number of LEDs of every controller tick.
class RelacheSansDel {
public:
    // `secondes` 0 never releases (the button stays held until the LEDs come back); `clock`
    // null means the system clock.
    explicit RelacheSansDel(int secondes = 0, const Clock* clock = nullptr);

    // The number of LEDs this tick saw. True once, on the tick where none has been seen for the
    // whole delay while a button is held; the count starts again with the next LED seen.
    bool tick(int nombreDel, bool boutonTenu);

private:
    qint64 delaiMs;
    Chronometre sansDel;
    bool compte = false;
};

} // namespace EE
} // namespace AAC
