#include "Orv/Engine.h"

#include "Orv/Tray.h"

namespace Orv {

Engine::Engine(const Options& options) : options_(options), tray(new Tray()) {}

Engine::~Engine()
{
    if (tray)
        delete tray;
}

void Engine::start()
{
    tray->start();
}

} // namespace Orv
