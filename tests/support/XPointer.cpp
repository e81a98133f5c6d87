#include "support/XPointer.h"

#include "support/EventCases.h"

#include <X11/Xlib.h>

namespace OrvTest {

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

} // namespace OrvTest
