#include "Orv/Engine.h"

#include "Kep/Device.h"
#include "Kep/Enregistreur.h"
#include "Orv/MenuWebcam.h"
#include "Orv/Tray.h"

namespace Orv {

Engine::Engine(const Options& options) : options_(options), tray(nullptr)
{
    // Before the tray exists, so that its first listing already checks the camera of this run.
    Kep::Device::setSource(MenuWebcam::sourceDemarrage(options_.camera));
    Kep::Enregistreur::setFichier(options_.enregistrement);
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
