// SPDX-License-Identifier: GPL-3.0-or-later
#include "AAC/EE/Relache.h"

namespace AAC {
namespace EE {

RelacheSansDel::RelacheSansDel(int secondes, const Clock* clock)
    : delaiMs(secondes > 0 ? qint64(secondes) * 1000 : 0),
      sansDel(clock ? clock : SystemClock::instance())
{
}

bool RelacheSansDel::tick(int nombreDel, bool boutonTenu)
{
    if (delaiMs <= 0)
        return false;
    if (nombreDel > 0 || !boutonTenu) {
        // A button pressed while no LED is in view (none can be) or LEDs back: start afresh.
        compte = false;
        return false;
    }
    if (!compte) {
        compte = true;
        sansDel.start();
        return false;
    }
    if (sansDel.elapsed() < delaiMs)
        return false;
    compte = false;
    return true;
}

} // namespace EE
} // namespace AAC
