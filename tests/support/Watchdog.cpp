// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/Watchdog.h"

#include <QDir>
#include <QFile>

#include <opencv2/core/utility.hpp>

#include <cstdio>
#include <cstdlib>

namespace OrvTest {

// Watches guarded calls from a thread of its own and aborts the program when one outlives its
// bound. arm() and disarm() change the shared state under the mutex and then wake watch(), which
// sleeps until a change or the deadline. The thread is the last member declared, so the state it
// reads is built before it starts.
Watchdog::Watchdog() : thread([this] { watch(); }) {}

Watchdog::~Watchdog()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        quit = true;
    }
    changed.notify_all();
    thread.join();
}

void Watchdog::arm(const QString& w, int bound)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        what = w.toStdString();
        boundMs = bound;
        deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(bound);
        armed = true;
    }
    changed.notify_all();
}

void Watchdog::disarm()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        armed = false;
    }
    changed.notify_all();
}

void Watchdog::watch()
{
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        if (quit)
            return;
        if (!armed) {
            changed.wait(lock);
            continue;
        }
        // A timeout alone proves nothing: the call may have been disarmed, or a new one armed with
        // a later deadline, while this thread waited to retake the mutex. Both are checked again
        // under the lock.
        if (changed.wait_until(lock, deadline) == std::cv_status::timeout && armed &&
            std::chrono::steady_clock::now() >= deadline) {
            std::fprintf(stderr, "FAIL: \"%s\" has not returned after %d ms; worker threads: %s\n",
                         what.c_str(), boundMs, qPrintable(liveWorkerThreads().join(' ')));
            std::fflush(stderr);
            // abort() runs no destructors, so the stuck call cannot hold up the end of the
            // program.
            std::abort();
        }
    }
}

QStringList liveWorkerThreads()
{
    QStringList names;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(tid + QStringLiteral("/comm")));
        // A thread may end between the listing and the reading.
        if (!comm.open(QIODevice::ReadOnly))
            continue;
        const QString name = QString::fromUtf8(comm.readAll()).trimmed();
        if (name.startsWith(QStringLiteral("AAC::")) || name.startsWith(QStringLiteral("Kep::")))
            names << name;
    }
    names.sort();
    return names;
}

void sansPoolOpenCv()
{
    cv::setNumThreads(1);
}

} // namespace OrvTest
