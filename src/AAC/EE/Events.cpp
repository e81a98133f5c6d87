// SPDX-License-Identifier: GPL-3.0-or-later
#include "AAC/EE/Events.h"

#include "AAC/EE/Backends.h"

#include <atomic>
#include <cstdint>

namespace AAC {
namespace EE {

namespace {
std::atomic<EventBackend*> installe{nullptr};
// Both coordinates in one word, so that a reader never sees half of a position.
std::atomic<std::uint64_t> derniere{0};

void note(const cv::Point& p)
{
    derniere.store((std::uint64_t(std::uint32_t(p.x)) << 32) | std::uint32_t(p.y),
                   std::memory_order_relaxed);
}

EventBackend* backend()
{
    EventBackend* b = installe.load(std::memory_order_acquire);
    return b ? b : backendParDefaut();
}

void poste(TypeEvenement type, const cv::Point& p, Bouton button)
{
    note(p);
    backend()->postMouseEvent(type, Events::cvtPoint(p), button);
}
} // namespace

void Events::setBackend(EventBackend* b)
{
    installe.store(b, std::memory_order_release);
}

EventBackend* Events::getBackend()
{
    return backend();
}

cv::Point Events::dernierePosition()
{
    const std::uint64_t v = derniere.load(std::memory_order_relaxed);
    return cv::Point(int(std::int32_t(std::uint32_t(v >> 32))),
                     int(std::int32_t(std::uint32_t(v))));
}

Position Events::cvtPoint(cv::Point p)
{
    return Position{static_cast<double>(p.x), static_cast<double>(p.y)};
}

// A plain move carries the right button argument; the type alone makes it a move.
void Events::deplaceCurseurPt(const cv::Point& p)
{
    poste(TypeEvenement::MOUSE_MOVED, p, Bouton::DROIT);
}

// Presses and releases first move the pointer there, so the button acts where the pointer is.
void Events::enPosition(const cv::Point& p, TypeEvenement type, Bouton button)
{
    deplaceCurseurPt(p);
    poste(type, p, button);
}

void Events::clickGaucheDown(cv::Point p)
{
    enPosition(p, TypeEvenement::LEFT_MOUSE_DOWN, Bouton::GAUCHE);
}

void Events::clickGaucheUp(cv::Point p)
{
    enPosition(p, TypeEvenement::LEFT_MOUSE_UP, Bouton::GAUCHE);
}

void Events::clickDroitDown(cv::Point p)
{
    enPosition(p, TypeEvenement::RIGHT_MOUSE_DOWN, Bouton::DROIT);
}

void Events::clickDroitUp(cv::Point p)
{
    enPosition(p, TypeEvenement::RIGHT_MOUSE_UP, Bouton::DROIT);
}

void Events::glisseCurseurGauchePt(const cv::Point& p)
{
    poste(TypeEvenement::LEFT_MOUSE_DRAGGED, p, Bouton::GAUCHE);
}

void Events::glisseCurseurDroitPt(const cv::Point& p)
{
    poste(TypeEvenement::RIGHT_MOUSE_DRAGGED, p, Bouton::DROIT);
}

// The events carry no click count: the double click is two plain press/release pairs of the
// primary button, back to back.
void Events::doubleClick(cv::Point p)
{
    deplaceCurseurPt(p);
    EventBackend* b = backend();
    const Position position = cvtPoint(p);
    b->postLegacyButton(position, true);
    b->postLegacyButton(position, false);
    b->postLegacyButton(position, true);
    b->postLegacyButton(position, false);
}

} // namespace EE
} // namespace AAC
