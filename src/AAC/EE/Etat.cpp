// SPDX-License-Identifier: GPL-3.0-or-later
#include "AAC/EE/Etat.h"

#include "AAC/Controller.h"
#include "AAC/EE/Events.h"
#include "AAC/Reglages.h"

#include <atomic>
#include <cmath>
#include <iostream>

namespace AAC {
namespace EE {

// Turns the spread of three LEDs into mouse events, one decision per tick. Etat3::execute smooths
// the centre of the points, classes their mean distance from it against two thresholds, then
// moves, presses, releases or drags through Events. The process-wide button flags tell a new press
// from one already held, and the two stopwatches, both read on one Clock, tell a quick click from
// a hold. Etat1 and Etat2 do nothing on a tick. relacheBoutons uses the same flags to let go of
// whatever is still held.
SystemClock::SystemClock()
{
    timer.start();
}

qint64 SystemClock::millisecondes() const
{
    return timer.elapsed();
}

// The static is built at the first call and lives until exit, so stopwatches may keep the plain
// pointer.
const SystemClock* SystemClock::instance()
{
    static const SystemClock clock;
    return &clock;
}

Chronometre::Chronometre(const Clock* c) : clock(c)
{
    start();
}

// Leaves debut as read on the former clock: call start() next, or elapsed() subtracts readings of
// two unrelated clocks.
void Chronometre::setClock(const Clock* c)
{
    clock = c;
}

void Chronometre::start()
{
    debut = clock->millisecondes();
}

qint64 Chronometre::elapsed() const
{
    return clock->millisecondes() - debut;
}

bool Etat::_LeftDown = false;
bool Etat::_RightDown = false;

// Clearing each flag makes a second call post nothing.
void Etat::relacheBoutons()
{
    const cv::Point ici = Events::dernierePosition();
    if (_LeftDown) {
        std::cout << "Clique Gauche [ RELACHE ]" << std::endl;
        Events::clickGaucheUp(ici);
        _LeftDown = false;
    }
    if (_RightDown) {
        std::cout << "Clique Droit [ RELACHE ]" << std::endl;
        Events::clickDroitUp(ici);
        _RightDown = false;
    }
}

namespace {
// Read by the controller thread at every tick.
std::atomic<bool> sansRayon{false};
} // namespace

void Etat::setSilencieux(bool silencieux)
{
    sansRayon = silencieux;
}

bool Etat::silencieux()
{
    return sansRayon;
}

Etat1* Etat1::_instance = nullptr;
Etat2* Etat2::_instance = nullptr;
Etat3* Etat3::_instance = nullptr;

// Created at first use without a lock and never deleted, as for the two other states; first calls
// from two threads must not overlap.
Etat1* Etat1::getInstance()
{
    if (!_instance)
        _instance = new Etat1();
    return _instance;
}

// The button flags are untouched, so a button pressed by Etat3 stays held through such ticks.
void Etat1::execute(AAC::Controller*) {}

Etat2* Etat2::getInstance()
{
    if (!_instance)
        _instance = new Etat2();
    return _instance;
}

void Etat2::execute(AAC::Controller*) {}

Etat3* Etat3::getInstance()
{
    if (!_instance)
        _instance = new Etat3();
    return _instance;
}

Etat3::Etat3()
    : chronoGauche(SystemClock::instance()), chronoDroit(SystemClock::instance()),
      positionClic(0, 0), positionLissee(0, 0), lissage(Reglages::FENETRE_LISSAGE)
{
}

void Etat3::setClock(const Clock* clock)
{
    if (!clock)
        clock = SystemClock::instance();
    chronoGauche.setClock(clock);
    chronoDroit.setClock(clock);
    // Both readings drop to zero, so with a positive delay execute() neither moves nor presses
    // until it has run out.
    chronoGauche.start();
    chronoDroit.start();
}

// Needs at least three points. Integer division drops the fraction: x values 10, 11 and 11 give 32
// / 3 = 10.
cv::Point Etat3::calculCentre(AAC::Controller* controller)
{
    const QVector<cv::Point> p = controller->getListePoints();
    return cv::Point((p[0].x + p[1].x + p[2].x) / 3, (p[0].y + p[1].y + p[2].y) / 3);
}

// Mean distance of the three points from their unsmoothed centre. For (0,0), (6,0) and (0,6) the
// centre is (2,2), the distances about 2.83, 4.47 and 4.47, and the result about 3.92.
double Etat3::calcul_rayon(AAC::Controller* controller)
{
    const QVector<cv::Point> p = controller->getListePoints();
    const cv::Point c = calculCentre(controller);
    double somme = 0.0;
    for (int i = 0; i < 3; ++i) {
        const double dx = p[i].x - c.x;
        const double dy = p[i].y - c.y;
        somme += std::sqrt(dx * dx + dy * dy);
    }
    return somme / 3.0;
}

// Both bounds belong to the outer classes: with thresholds 20 and 40, a radius of 20 is ENSEMBLE,
// 30 is REPOS and 40 is ECARTE.
Etat3::Classe Etat3::classeRayon(double r, double rayonGauche, double rayonDroit)
{
    if (rayonGauche >= r)
        return Classe::ENSEMBLE;
    if (r >= rayonDroit)
        return Classe::ECARTE;
    return Classe::REPOS;
}

Etat3::Classe Etat3::rayon(AAC::Controller* controller)
{
    const double r = calcul_rayon(controller);
    if (!sansRayon)
        std::cout << "Rayon Courant : " << r << std::endl;
    return classeRayon(r, controller->getRayonGauche(), controller->getRayonDroit());
}

void Etat3::updateListePoints(const cv::Point& centre)
{
    lissage.ajoute(centre);
}

cv::Point Etat3::moyenneListePoints()
{
    return lissage.moyenne();
}

void Etat3::execute(AAC::Controller* controller)
{
    // Both readings are taken before any press of this tick restarts a timer.
    const long long delai = controller->getParametres().delaiClicMs;
    const bool gaucheRecent = chronoGauche.elapsed() < delai;
    const bool droitRecent = chronoDroit.elapsed() < delai;

    // The run's filter: by default the mean of this state's window (updateListePoints).
    positionLissee = controller->lisse(calculCentre(controller));
    const Classe classe = rayon(controller);

    if (classe == Classe::REPOS) {
        // While a press is recent the release lands where the press was, so a quick click
        // does not drift with the hand.
        if (_LeftDown) {
            std::cout << "Clique Gauche [ RELACHE ]" << std::endl;
            const cv::Point q = gaucheRecent ? positionClic : positionLissee;
            Events::deplaceCurseurPt(q);
            Events::clickGaucheUp(q);
            _LeftDown = false;
        }
        if (_RightDown) {
            std::cout << "Clique Droit [ RELACHE ]" << std::endl;
            const cv::Point q = droitRecent ? positionClic : positionLissee;
            Events::deplaceCurseurPt(q);
            Events::clickDroitUp(q);
            _RightDown = false;
        }
        // Even with the button up again, the pointer holds still until both delays have passed, so
        // it does not wander between two quick clicks.
        if (!gaucheRecent && !droitRecent)
            Events::deplaceCurseurPt(positionLissee);
    } else if (classe == Classe::ECARTE) {
        // The hand can go from closed to spread with no REPOS tick between; the left button is let
        // go first, so the two are never held together.
        if (_LeftDown) {
            std::cout << "Clique Gauche [ RELACHE ]" << std::endl;
            Events::deplaceCurseurPt(positionLissee);
            Events::clickGaucheUp(positionLissee);
            _LeftDown = false;
        }
        // A recent left press blocks the right one. With a delay of 300 ms and a left press at 0,
        // spreading at 200 only releases the left button; the right press waits until 300.
        if (!gaucheRecent) {
            if (!_RightDown) {
                _RightDown = true;
                chronoDroit.start();
                std::cout << "Clique Droit [ ENFONCE ]" << std::endl;
                // One field serves both buttons: a press of either waits out the other's delay, so
                // it does not overwrite a click point still needed for a quick release.
                positionClic = positionLissee;
                Events::deplaceCurseurPt(positionClic);
                Events::clickDroitDown(positionClic);
            } else if (!droitRecent) {
                // Within the delay a held button posts nothing, which keeps a short click from
                // becoming a drag.
                std::cout << "Clique Droit [ DEPLACEMENT ]" << std::endl;
                Events::glisseCurseurDroitPt(positionLissee);
            }
        }
    } else { // Classe::ENSEMBLE
        if (_RightDown) {
            std::cout << "Clique Droit [ RELACHE ]" << std::endl;
            Events::deplaceCurseurPt(positionLissee);
            Events::clickDroitUp(positionLissee);
            _RightDown = false;
        }
        if (!droitRecent) {
            if (!_LeftDown) {
                // Set ahead of the double click test, so both paths count as held and the next
                // closed ticks do not press again.
                _LeftDown = true;
                // With a delay of 300 ms and a first press at 0, a second at 250 is a double
                // click, while one at 310 is a plain press that restarts the timer.
                if (gaucheRecent) {
                    // A second press soon after the first: a double click where the first
                    // one was; the timer keeps measuring from the first press.
                    std::cout << "Clique Gauche [ DOUBLECLICK ENFONCE ]" << std::endl;
                    Events::deplaceCurseurPt(positionClic);
                    Events::doubleClick(positionClic);
                    return;
                }
                chronoGauche.start();
                positionClic = positionLissee;
                Events::deplaceCurseurPt(positionClic);
                Events::clickGaucheDown(positionClic);
                std::cout << "Clique Gauche [ ENFONCE ]" << std::endl;
            } else if (!gaucheRecent) {
                Events::glisseCurseurGauchePt(positionLissee);
            }
        }
    }
}

} // namespace EE
} // namespace AAC
