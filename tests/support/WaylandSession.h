// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A private Wayland session: Debian's weston on its headless backend, in a runtime folder of
// its own (mode 0700), logging the Wayland requests of its clients so that a test can tell
// which windows a client has put on screen. Weston dies with the test, even when it crashes.

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <sys/types.h>

namespace OrvTest {

// A top-level window a client made, read from the compositor's log of requests.
struct WaylandWindow {
    QString client; // the compositor's name for the client
    QString title;
    bool drawn = false; // a buffer was attached to its surface and committed
    bool destroyed = false;
};

class WaylandSession {
public:
    WaylandSession(int width = 1000, int height = 700);
    ~WaylandSession();
    WaylandSession(const WaylandSession&) = delete;
    WaylandSession& operator=(const WaylandSession&) = delete;

    bool isUp() const { return failure.isEmpty(); }
    QString error() const { return failure; }
    QString runtimeDir() const;
    QString socket() const { return name; }
    int width() const { return w; }
    int height() const { return h; }

    // Sets what a client needs to reach this session in the test's environment, which the
    // programs it starts inherit: XDG_RUNTIME_DIR, WAYLAND_DISPLAY, QT_QPA_PLATFORM=wayland,
    // and no DISPLAY.
    void applyToEnvironment() const;

    // Every top-level window the log shows so far, in the order they were made.
    QList<WaylandWindow> windows() const;
    QString logText() const;

private:
    std::unique_ptr<QTemporaryDir> dir;
    pid_t weston = -1;
    QString name;
    QString log;
    QString failure;
    int w;
    int h;
};

// The session of a test started by ORVANE_WAYLAND_TEST_MAIN.
WaylandSession* wayland();
void setWayland(WaylandSession* w);

} // namespace OrvTest
