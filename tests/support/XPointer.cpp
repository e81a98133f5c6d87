#include "support/XPointer.h"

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

} // namespace OrvTest
