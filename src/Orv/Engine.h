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

    // What the command line asked for this run.
    const Options& options() const { return options_; }

private:
    Options options_;
    Tray* tray;
};

} // namespace Orv
