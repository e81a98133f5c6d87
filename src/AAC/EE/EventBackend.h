// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace AAC {
namespace EE {

// A position as the event layer posts it: global screen pixels, origin top left, y downwards.
struct Position {
    double x, y;
};

// The kinds of mouse event the gesture states post.
enum class TypeEvenement {
    LEFT_MOUSE_DOWN = 1,
    LEFT_MOUSE_UP = 2,
    RIGHT_MOUSE_DOWN = 3,
    RIGHT_MOUSE_UP = 4,
    MOUSE_MOVED = 5,
    LEFT_MOUSE_DRAGGED = 6,
    RIGHT_MOUSE_DRAGGED = 7
};

enum class Bouton { GAUCHE = 0, DROIT = 1 };

// Where the mouse events go: one implementation per way into the window system's input
// stream (XTest on X11, uinput under the kernel), plus a recording one for tests. The choice
// among them is choisit() in Backends.h; backendParDefaut() gives the chosen one.
class EventBackend {
public:
    virtual ~EventBackend() = default;

    // Short name for messages and the command line: "xtest", "uinput".
    virtual QString nom() const = 0;

    // Whether events posted now reach the input stream. May try to connect.
    virtual bool isAvailable() = 0;

    // One mouse event; the button is the one the event acts with (moves carry one too).
    virtual void postMouseEvent(TypeEvenement type, const Position& position, Bouton button) = 0;

    // One press (down) or release of the primary button, the pointer left where it is.
    virtual void postLegacyButton(const Position& position, bool down) = 0;
};

} // namespace EE
} // namespace AAC
