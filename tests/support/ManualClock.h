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

} // namespace OrvTest
