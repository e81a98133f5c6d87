// SPDX-License-Identifier: GPL-3.0-or-later
#include "Orv/Engine.h"

#include "Kep/Device.h"
#include "Kep/Enregistreur.h"
#include "Orv/MenuWebcam.h"
#include "Orv/Tray.h"

#include "AAC/EE/Backends.h"
#include "AAC/EE/Etat.h"

namespace Orv {

// The backend is chosen before the tray exists, so that its first balloon can say when the
// pointer cannot be moved, and the uinput device has time to be adopted before the first run;
// the camera too, so that the tray's first listing already checks the camera of this run.
Engine::Engine(const Options& options)
{
    AAC::EE::installeChoix(options.backend);
    Kep::Device::setSource(MenuWebcam::sourceDemarrage(options.camera));
    Kep::Enregistreur::setFichier(options.enregistrement);
    // Before any tracking run can start its controller.
    AAC::EE::Etat::setSilencieux(options.silencieux);
    tray = new Tray();
}

Engine::~Engine()
{
    delete tray;
    // The tray's threads have ended: nothing posts any more.
    AAC::EE::libereChoix();
}

void Engine::start()
{
    tray->start();
}

} // namespace Orv
