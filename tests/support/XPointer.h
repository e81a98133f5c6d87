// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The pointer as the X server sees it, read back on the test's own connection. The header
// leaves Xlib out, as its macros (None, Bool, Status...) clash with Qt's names.

#include <QPoint>
#include <QStringList>

typedef struct _XDisplay Display;

namespace OrvTest {

struct PointerState {
    int x = -1;
    int y = -1;
    unsigned int mask = 0; // the server's button and modifier state
};

PointerState queryPointer(Display* dpy);

// Button presses and releases the server delivered to the root window since the last call, as
// "press 1", or with `withPosition` "press 1 640,123". The connection must have selected
// ButtonPressMask | ButtonReleaseMask on the root window; any other pending event is dropped.
QStringList takeButtonEvents(Display* dpy, bool withPosition);

// Pointer motion and button events the server delivered to the root window since the last
// call, in the words of the shared event cases (support/EventCases.h): "move 10,20",
// "press left 10,20". The server also reports a motion to where the pointer already is; with
// `from` (where the pointer was before these events, kept up to date) such motions are left
// out, as the kernel leaves them out. The connection must have selected PointerMotionMask |
// ButtonPressMask | ButtonReleaseMask on the root window; any other pending event is dropped.
QStringList takePointerEvents(Display* dpy, PointerState* from = nullptr);

// The X server's pointer, moved with XTest and read back through a connection of our own, as a
// person's mouse would be.
class Pointer {
public:
    Pointer();
    ~Pointer();
    Pointer(const Pointer&) = delete;
    Pointer& operator=(const Pointer&) = delete;

    void moveTo(const QPoint& global);
    void button(unsigned int b, bool down);
    void click(const QPoint& global, unsigned int b = 1);
    QPoint where(unsigned int* mask = nullptr);
    bool leftDown();
    // Button 1 pressed, moved through the middle to the far corner, released: a rectangle.
    void drag(const QPoint& from, const QPoint& to);
    // What a window manager sends when the user closes a window.
    void closeWindow(unsigned long windowId);

    Display* x; // null when the display could not be opened
};

} // namespace OrvTest
