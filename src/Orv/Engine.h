// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Orv/Options.h"

namespace Orv {

class AttenteZone;
class FenetreSansZone;
class Tray;

// Owns the tray controller for the life of the process. The tray is made once a tray host is
// there (AttenteZone), ATTENTE_ZONE_MS at most after start(); with none by then, a window
// stands for its icon (FenetreSansZone) until one comes.
class Engine {
public:
    explicit Engine(const Options& options = Options());
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    void start();

private:
    void demarreTray();
    void sansZone();
    void surveilleZone();

    Tray* tray = nullptr;
    AttenteZone* zone = nullptr;
    FenetreSansZone* fenetre = nullptr;
    // Ticks of surveilleZone() with a host there that this process's tray cannot use.
    int hoteInutilisable = 0;
};

} // namespace Orv
