// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Entry points for tests of StatusNotifier trays. Both start a private session bus with the
// tray watcher and notification server on it before the QApplication exists, so that Qt's tray
// takes the StatusNotifier path in the test's own process and in the programs it starts.
// ORVANE_SNI_TEST_MAIN runs the class on a private Xvfb with no XEmbed tray host (xcb);
// ORVANE_WAYLAND_TEST_MAIN runs it as a client of a private headless weston, with no X display.
// A session that cannot start fails the test program with the reason.

#include "support/BusSession.h"
#include "support/TestMain.h"
#include "support/WaylandSession.h"

#include <QApplication>
#include <QtTest>

#include <cstdio>
#include <memory>

#define ORVANE_BUS_TEST_RUN(TestClass)                                                             \
    qputenv("DBUS_SESSION_BUS_ADDRESS", b->address().toLocal8Bit());                               \
    OrvTest::setBus(b.get());                                                                      \
    const int rc = ORVANE_TEST_EXEC(TestClass);                                                    \
    OrvTest::setBus(nullptr);                                                                      \
    return rc;

#define ORVANE_BUS_TEST_START(what, session)                                                       \
    if (!(session)->isUp()) {                                                                      \
        std::fprintf(stderr, "%s: %s\n", what, qPrintable((session)->error()));                    \
        return 1;                                                                                  \
    }

#define ORVANE_SNI_TEST_MAIN(TestClass)                                                            \
    int main(int argc, char** argv)                                                                \
    {                                                                                              \
        const auto x = OrvTest::demarreSessionX(false);                                            \
        if (!x)                                                                                    \
            return 1;                                                                              \
        auto b = std::make_unique<OrvTest::BusSession>();                                          \
        ORVANE_BUS_TEST_START("D-Bus session", b)                                                  \
        ORVANE_BUS_TEST_RUN(TestClass)                                                             \
    }

#define ORVANE_WAYLAND_TEST_MAIN(TestClass)                                                        \
    int main(int argc, char** argv)                                                                \
    {                                                                                              \
        auto b = std::make_unique<OrvTest::BusSession>();                                          \
        ORVANE_BUS_TEST_START("D-Bus session", b)                                                  \
        auto w = std::make_unique<OrvTest::WaylandSession>();                                      \
        ORVANE_BUS_TEST_START("Wayland session", w)                                                \
        w->applyToEnvironment();                                                                   \
        OrvTest::setWayland(w.get());                                                              \
        ORVANE_BUS_TEST_RUN(TestClass)                                                             \
    }
