// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/BusTestMain.h"

namespace OrvTest {
namespace {
// Holds non-owning pointers to the running test program's bus and Wayland sessions, null until
// set; nothing here locks or deletes them.
BusSession* currentBus = nullptr;
WaylandSession* currentWayland = nullptr;
} // namespace
BusSession* bus()
{
    return currentBus;
}
void setBus(BusSession* b)
{
    currentBus = b;
}
WaylandSession* wayland()
{
    return currentWayland;
}
void setWayland(WaylandSession* w)
{
    currentWayland = w;
}
} // namespace OrvTest
