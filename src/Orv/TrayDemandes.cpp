// SPDX-License-Identifier: GPL-3.0-or-later
// The tray's answers to requests that do not come through its menu: the D-Bus interface, the
// command line through it, the icon's clicks and the live view.
#include "Orv/Tray.h"

#include "AAC/EE/Backends.h"
#include "AAC/EE/Events.h"
#include "AAC/Reglages.h"
#include "Orv/ApercuSuivi.h"
#include "UI/UIKep.h"

#include <QAction>

namespace Orv {

Tray::Etat Tray::etat() const
{
    if (calibrageEnCours)
        return Etat::CALIBRAGE;
    if (running)
        return Etat::SUIVI;
    return startStopAction->isEnabled() ? Etat::PRET : Etat::NON_CALIBRE;
}

QString Tray::nomEtat(Etat e)
{
    switch (e) {
    case Etat::NON_CALIBRE:
        return QStringLiteral("uncalibrated");
    case Etat::PRET:
        return QStringLiteral("ready");
    case Etat::SUIVI:
        return QStringLiteral("tracking");
    case Etat::CALIBRAGE:
        break;
    }
    return QStringLiteral("calibrating");
}

QString Tray::refusDemarrage() const
{
    switch (etat()) {
    case Etat::CALIBRAGE:
        return tr("Le calibrage est en cours : le suivi pourra être lancé une fois la fenêtre de "
                  "calibrage fermée.");
    case Etat::NON_CALIBRE:
        return messageCalibrage;
    case Etat::PRET:
    case Etat::SUIVI:
        break;
    }
    return AAC::EE::empechement(AAC::EE::Events::getBackend());
}

QString Tray::demarre()
{
    if (etat() == Etat::SUIVI)
        return QString();
    const QString refus = refusDemarrage();
    if (!refus.isEmpty()) {
        // Whoever asked (a key, a script) may not see the answer: the tray says it too.
        afficheMessage(QStringLiteral("Orvane"), refus, QSystemTrayIcon::Warning,
                       AAC::Reglages::DUREE_BULLE_MS);
        return refus;
    }
    startstop();
    return QString();
}

QString Tray::arrete()
{
    if (etat() == Etat::SUIVI)
        startstop();
    return QString();
}

QString Tray::bascule()
{
    return etat() == Etat::SUIVI ? arrete() : demarre();
}

QString Tray::calibre()
{
    switch (etat()) {
    case Etat::SUIVI:
        return tr("Le suivi est en cours : arrêtez-le avant de calibrer.");
    case Etat::CALIBRAGE:
        // Already open (or about to be, once the stopped run lets go of the camera).
        if (calibrationWindow && calibrationWindow->isVisible()) {
            calibrationWindow->raise();
            calibrationWindow->activateWindow();
        }
        return QString();
    case Etat::PRET:
    case Etat::NON_CALIBRE:
        break;
    }
    calibrate();
    return QString();
}

void Tray::montreApercu()
{
    if (!apercu)
        apercu = new ApercuSuivi(this);
    apercu->show();
    apercu->raise();
    apercu->activateWindow();
}

QString Tray::texteClic() const
{
    QString clic;
    switch (etat()) {
    case Etat::PRET:
        clic = tr("Clic : lancer le suivi");
        break;
    case Etat::SUIVI:
        clic = tr("Clic : arrêter le suivi");
        break;
    case Etat::NON_CALIBRE:
        clic = tr("Clic : ouvrir le calibrage");
        break;
    case Etat::CALIBRAGE:
        clic = tr("Clic : montrer la fenêtre de calibrage");
        break;
    }
    return clic + tr(" ; clic du milieu : aperçu du suivi");
}

// A left click does what the tooltip says; the context menu stays on the right button.
void Tray::iconActivated(QSystemTrayIcon::ActivationReason reason)
{
    if (reason == QSystemTrayIcon::MiddleClick) {
        montreApercu();
        return;
    }
    if (reason != QSystemTrayIcon::Trigger)
        return;
    if (etat() == Etat::SUIVI)
        arrete();
    else if (etat() == Etat::PRET)
        demarre();
    else
        calibre();
}

} // namespace Orv
