// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Orv/Options.h"

namespace Orv {

class Tray;

// Owns the tray controller for the life of the process.
class Engine {
public:
    explicit Engine(const Options& options = Options());
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    void start();

private:
    Tray* tray;
};

} // namespace Orv
