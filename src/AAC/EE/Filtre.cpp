// SPDX-License-Identifier: GPL-3.0-or-later
#include "AAC/EE/Filtre.h"

#include "AAC/EE/Etat.h"
#include "AAC/EE/FiltreAdaptatif.h"

namespace AAC {
namespace EE {

// Builds the smoothing the settings ask for and hands its ownership to the caller; only the
// adaptive kind takes a setting, its reactivity.
std::unique_ptr<Filtre> creeFiltre(const ParametresSuivi& parametres)
{
    switch (parametres.lissage) {
    case ParametresSuivi::Lissage::ADAPTATIF:
        return std::make_unique<FiltreAdaptatif>(parametres.reactivite);
    case ParametresSuivi::Lissage::MOYENNE:
        break;
    }
    // Outside the switch, so a value matching no case still gets a filter, not null.
    return std::make_unique<FiltreMoyenne>();
}

cv::Point FiltreMoyenne::lisse(const Echantillon& echantillon)
{
    Etat3* etat = Etat3::getInstance();
    // Added before the mean is read, so this tick's centroid counts in its own result.
    etat->updateListePoints(echantillon.centre);
    return etat->moyenneListePoints();
}

} // namespace EE
} // namespace AAC
