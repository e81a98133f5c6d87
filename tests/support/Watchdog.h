// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Guards for tests of things that must end: a watchdog that fails the test program when a call
// does not return, and the census of the program's worker threads.

#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace OrvTest {

// Runs calls under a bound. When a guarded call has not returned once its bound has passed, the
// watchdog prints what was running and aborts the test program. The bound only tells a call that
// never returns from one that does; it measures nothing, so give it plenty of room.
class Watchdog {
public:
    Watchdog();
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    template <typename F> void guard(const QString& what, int boundMs, F&& call)
    {
        arm(what, boundMs);
        call();
        disarm();
    }

private:
    void arm(const QString& what, int boundMs);
    void disarm();
    void watch();

    std::mutex mutex;
    std::condition_variable changed;
    bool armed = false;
    bool quit = false;
    std::chrono::steady_clock::time_point deadline;
    std::string what;
    int boundMs = 0;
    std::thread thread;
};

// The program's worker threads alive at this moment, by the names they carry: Qt names a thread
// after its class, which the system cuts to 15 characters ("AAC::Acquisitio", "AAC::Controller",
// "Kep::Webcam", "Kep::Seuil").
QStringList liveWorkerThreads();

// OpenCV's pool threads take the name of the thread that first uses the pool; with the pool
// left out, every thread named after our classes is one of ours. Call before any image work.
void sansPoolOpenCv();

} // namespace OrvTest
