#include "Orv/Engine.h"

#include "AAC/EE/Etat.h"
#include "Orv/Tray.h"

namespace Orv {

Engine::Engine(const Options& options) : options_(options), tray(nullptr)
{
    // Before any tracking run can start its controller.
    AAC::EE::Etat::setSilencieux(options_.silencieux);
    tray = new Tray();
}

Engine::~Engine()
{
    delete tray;
}

void Engine::start()
{
    tray->start();
}

} // namespace Orv
