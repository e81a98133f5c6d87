// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/XPointer.h"

#include "support/EventCases.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace OrvTest {

// Reads the X pointer and its events, and fakes mouse input through XTest. The take functions
// empty the event queue of the connection they are given and turn what they keep into text lines,
// while Pointer sends its input on a connection it opens and closes itself. Only Pointer's
// destructor tests that connection for null, so a test must check x before calling the other
// methods.
PointerState queryPointer(Display* dpy)
{
    PointerState p;
    Window root, child;
    int wx, wy;
    XQueryPointer(dpy, DefaultRootWindow(dpy), &root, &child, &p.x, &p.y, &wx, &wy, &p.mask);
    return p;
}

QStringList takeButtonEvents(Display* dpy, bool withPosition)
{
    // The round trip brings in the events the server sent before its reply, so XPending does not
    // miss them.
    XSync(dpy, False);
    QStringList out;
    while (XPending(dpy)) {
        XEvent ev;
        XNextEvent(dpy, &ev);
        if (ev.type != ButtonPress && ev.type != ButtonRelease)
            continue;
        QString line = QStringLiteral("%1 %2")
                           .arg(ev.type == ButtonPress ? "press" : "release")
                           .arg(ev.xbutton.button);
        if (withPosition)
            line += QStringLiteral(" %1,%2").arg(ev.xbutton.x_root).arg(ev.xbutton.y_root);
        out << line;
    }
    return out;
}

QStringList takePointerEvents(Display* dpy, PointerState* from)
{
    XSync(dpy, False);
    QStringList out;
    while (XPending(dpy)) {
        XEvent ev;
        XNextEvent(dpy, &ev);
        if (ev.type == MotionNotify) {
            const int x = ev.xmotion.x_root, y = ev.xmotion.y_root;
            // With from at 10,20, motions to 10,20 then 12,20 then 12,20 give the single line
            // "move 12,20", as from follows each reported move.
            if (from && from->x == x && from->y == y)
                continue;
            if (from) {
                from->x = x;
                from->y = y;
            }
            out << describeMove(x, y);
        } else if (ev.type == ButtonPress || ev.type == ButtonRelease) {
            const unsigned int b = ev.xbutton.button;
            if (b == Button1 || b == Button3)
                out << describeButton(ev.type == ButtonPress, b == Button1, ev.xbutton.x_root,
                                      ev.xbutton.y_root);
            else
                out << QStringLiteral("button %1").arg(b);
        }
    }
    return out;
}

Pointer::Pointer() : x(XOpenDisplay(nullptr)) {}

Pointer::~Pointer()
{
    if (x)
        XCloseDisplay(x);
}

void Pointer::moveTo(const QPoint& global)
{
    // Screen -1 means the screen the pointer is on now. XFlush sends the request without waiting
    // for the server to handle it.
    XTestFakeMotionEvent(x, -1, global.x(), global.y(), CurrentTime);
    XFlush(x);
}

void Pointer::button(unsigned int b, bool down)
{
    XTestFakeButtonEvent(x, b, down ? True : False, CurrentTime);
    XFlush(x);
}

void Pointer::click(const QPoint& global, unsigned int b)
{
    moveTo(global);
    button(b, true);
    button(b, false);
}

QPoint Pointer::where(unsigned int* mask)
{
    // The query waits for a reply on the connection that carried the fake events, and the server
    // takes one connection's requests in order, so it comes after an earlier moveTo or button.
    const PointerState p = queryPointer(x);
    if (mask)
        *mask = p.mask;
    return QPoint(p.x, p.y);
}

bool Pointer::leftDown()
{
    unsigned int m = 0;
    where(&m);
    return (m & Button1Mask) != 0;
}

void Pointer::drag(const QPoint& from, const QPoint& to)
{
    moveTo(from);
    button(1, true);
    // The stop halfway gives the program a motion with the button held before the final one: from
    // 100,100 to 300,200 it passes 200,150.
    moveTo((from + to) / 2);
    moveTo(to);
    button(1, false);
}

void Pointer::closeWindow(unsigned long windowId)
{
    // This only asks: the client that owns the window receives the message and decides whether to
    // close. Format 32 makes Xlib read the data as longs, with the protocol atom first.
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = static_cast<Window>(windowId);
    e.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(x, e.xclient.window, False, NoEventMask, &e);
    XFlush(x);
}

} // namespace OrvTest
