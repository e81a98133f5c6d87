// SPDX-License-Identifier: GPL-3.0-or-later
#include "AAC/Controller.h"

#include "AAC/Analyzer.h"
#include "AAC/EE/Etat.h"
#include "AAC/Reglages.h"

#include <iostream>

namespace AAC {

// Runs a polling loop on its own thread: each tick takes a snapshot of the analyzer's points,
// picks the gesture state for one, two or three of them and lets it act through this controller's
// points, radii and filter. The radii are copied once, as the thread starts, so the analyzer must
// have finished update() by then.
Controller::Controller(AAC::Analyzer* a, const ParametresSuivi& p)
    : QThread(nullptr), analyzer(a), relache(p.relacheSansDelS), parametres(p),
      filtre(EE::creeFiltre(p))
{
}

Controller::~Controller() {}

// The run state starts at ARRET, so the request for MARCHE is what starts the thread, and a
// stop that follows it can never be lost.
void Controller::setState(Kep::Tools::ETAT_WEBCAM s)
{
    state.demande(s, this);
}

Kep::Tools::ETAT_WEBCAM Controller::getState() const
{
    return state.get();
}

void Controller::chargeRayons()
{
    const QVector<double> r = analyzer->getRayonC();
    // Before a successful update() the analyzer's list is empty, which leaves all three radii at
    // 0.
    for (int i = 0; i < 3; ++i)
        rayons[i] = i < r.size() ? r[i] : 0.0;
}

void Controller::run()
{
    chargeRayons();
    std::cout << "Rayon Gauche : " << rayons[1] << std::endl;
    std::cout << "Rayon Droit : " << rayons[2] << std::endl;
    for (;;) {
        handle_case();
        QThread::msleep(Reglages::TICK_CONTROLEUR_MS);
        // Checked after the tick and its sleep, so a stop takes effect only once the current tick
        // is over.
        if (state.get() == Kep::Tools::ARRET) {
            // Tracking ends here on every way out: nothing may stay pressed after it.
            EE::Etat::relacheBoutons();
            return;
        }
    }
}

void Controller::setRelacheSansDel(int secondes, const EE::Clock* clock)
{
    relache = EE::RelacheSansDel(secondes, clock);
}

void Controller::handle_case()
{
    const int n = analyzer->getPoints();
    // Runs before the count check, so that ticks with no points are timed too.
    if (relache.tick(n, EE::Etat::_LeftDown || EE::Etat::_RightDown))
        EE::Etat::relacheBoutons();
    if (n < 1 || n > 3)
        return;
    // Must follow getPoints(), which fills the snapshot read here; a frame published in between
    // waits for the next tick.
    recuperePoints();
    if (n == 1)
        etat = EE::Etat1::getInstance();
    else if (n == 2)
        etat = EE::Etat2::getInstance();
    else
        etat = EE::Etat3::getInstance();
    etat->execute(this);
}

void Controller::recuperePoints()
{
    points = analyzer->getListePoints();
    numeroImage = analyzer->getNumeroImage();
    tempsImage = analyzer->getTempsImage();
}

cv::Point Controller::lisse(const cv::Point& centre)
{
    // Ticks that fall between two frames pass the same number and time again.
    return filtre->lisse(EE::Echantillon{centre, numeroImage, tempsImage});
}

double Controller::getRayonGauche() const
{
    return rayons[1];
}

double Controller::getRayonDroit() const
{
    return rayons[2];
}

QVector<cv::Point> Controller::getListePoints() const
{
    return points;
}

} // namespace AAC
