// SPDX-License-Identifier: GPL-3.0-or-later
#include "Orv/Engine.h"

#include "AAC/Reglages.h"
#include "Kep/Device.h"
#include "Kep/Enregistreur.h"
#include "Orv/Affichage.h"
#include "Orv/AttenteZone.h"
#include "Orv/Bus.h"
#include "Orv/FenetreSansZone.h"
#include "Orv/MenuWebcam.h"
#include "Orv/Notifications.h"
#include "Orv/Tray.h"

#include "AAC/EE/Backends.h"
#include "AAC/EE/Etat.h"

#include <QGuiApplication>
#include <QTimer>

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
    bus = new Bus();
}

Engine::~Engine()
{
    delete bus;
    delete zone;
    delete fenetre;
    delete tray;
    // The tray's threads have ended: nothing posts any more.
    AAC::EE::libereChoix();
}

void Engine::start()
{
    // Where nothing is shown, the tray says so at once: waiting would change nothing.
    if (!Affichage::visible() || AttenteZone::presente()) {
        demarreTray();
        return;
    }
    zone = new AttenteZone();
    QObject::connect(zone, &AttenteZone::apparue, zone, [this] { demarreTray(); });
    QObject::connect(zone, &AttenteZone::expiree, zone, [this] { sansZone(); });
    zone->attend(AAC::Reglages::ATTENTE_ZONE_MS);
}

void Engine::demarreTray()
{
    if (tray)
        return;
    tray = new Tray();
    bus->setTray(tray);
    tray->start();
}

void Engine::sansZone()
{
    zone->arrete();
    demarreTray();
    fenetre = new FenetreSansZone(tray);
    fenetre->show();
    // Qt docks the icon by itself once a host it can use comes; the window goes then.
    auto* sonde = new QTimer(zone);
    sonde->setInterval(AAC::Reglages::SONDE_ZONE_MS);
    QObject::connect(sonde, &QTimer::timeout, zone, [this, sonde] {
        surveilleZone();
        if (!fenetre->isVisible())
            sonde->stop();
    });
    sonde->start();
}

void Engine::surveilleZone()
{
    // Only a host of the kind Qt took can show the icon: a watcher on the bus is not yet a
    // host, and the XEmbed way exists on X11 only.
    const bool xcb = QGuiApplication::platformName() == QLatin1String("xcb");
    const bool utilisable =
        Notifications::itemDeQt() ? AttenteZone::statusNotifier() : xcb && AttenteZone::xembed();
    if (utilisable) {
        fenetre->ferme();
        return;
    }
    // A host Qt cannot reach from this process: a StatusNotifier one that came after Qt chose
    // the XEmbed way, or one on a platform where Qt then has no tray at all. The first moments
    // are left out: a panel that offers both may show one a little before the other.
    if (AttenteZone::presente()) {
        if (++hoteInutilisable * AAC::Reglages::SONDE_ZONE_MS >= AAC::Reglages::DOUBLE_HOTE_MS)
            fenetre->signaleRelance();
    } else {
        hoteInutilisable = 0;
    }
}

} // namespace Orv
