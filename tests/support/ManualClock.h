// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "AAC/EE/Etat.h"

#include <atomic>

namespace OrvTest {

// A clock that moves only when the test says so; readable from any thread.
class ManualClock : public AAC::EE::Clock {
public:
    explicit ManualClock(qint64 start = 100000) : now(start) {}
    qint64 millisecondes() const override { return now.load(); }
    void advance(qint64 ms) { now.fetch_add(ms); }
    void set(qint64 ms) { now.store(ms); }

private:
    std::atomic<qint64> now;
};

// Brings the three-LED state and both button flags back to those of a newly created state
// whose timers read the given clock (null: the system clock). The press and smoothed
// positions are left: each tick writes them before they are read.
inline AAC::EE::Etat3* etat3Neuf(const AAC::EE::Clock* clock = nullptr)
{
    AAC::EE::Etat::_LeftDown = false;
    AAC::EE::Etat::_RightDown = false;
    AAC::EE::Etat3* etat = AAC::EE::Etat3::getInstance();
    etat->setClock(clock);
    etat->getLissage().vide();
    return etat;
}

} // namespace OrvTest
