// SPDX-License-Identifier: GPL-3.0-or-later
#include "AAC/EE/x11/XTestBackend.h"

#include <QMutexLocker>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <cmath>
#include <iostream>

namespace AAC {
namespace EE {

namespace {
// An X error on one fake event (say the server refused it) must not end the process, which
// the default handler would do.
int ignoreErreur(Display*, XErrorEvent*)
{
    return 0;
}

// X buttons: 1 is the left one, 3 the right one.
constexpr unsigned int X_GAUCHE = 1;
constexpr unsigned int X_DROIT = 3;
} // namespace

XTestBackend::XTestBackend(const QByteArray& displayName) : affichage(displayName) {}

XTestBackend::~XTestBackend()
{
    if (display)
        XCloseDisplay(display);
}

// Never deleted, like the gesture states: the connection ends with the process, after which
// the X server may already be gone.
XTestBackend* XTestBackend::defaultInstance()
{
    static XTestBackend* const instance = new XTestBackend();
    return instance;
}

bool XTestBackend::ouvre()
{
    if (essaye)
        return display != nullptr;
    essaye = true;
    const char* name = affichage.isEmpty() ? nullptr : affichage.constData();
    display = XOpenDisplay(name);
    if (!display) {
        const char* shown = XDisplayName(name);
        std::cout << "Evenements souris ignores, affichage X introuvable : "
                  << (shown && *shown ? shown : "DISPLAY vide") << std::endl;
        return false;
    }
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor)) {
        std::cout << "Evenements souris ignores, extension XTEST absente : "
                  << DisplayString(display) << std::endl;
        XCloseDisplay(display);
        display = nullptr;
        return false;
    }
    // Whatever ends this process from now on, a button it holds is released.
    gardien.demarre(QByteArray(DisplayString(display)));
    return true;
}

void XTestBackend::mouvement(const Position& position)
{
    XTestFakeMotionEvent(display, DefaultScreen(display), static_cast<int>(std::lround(position.x)),
                         static_cast<int>(std::lround(position.y)), CurrentTime);
}

// A button acts where the pointer is; the event operations move it there first.
void XTestBackend::bouton(unsigned int button, bool down)
{
    // The guardian knows of a press before the server does, of a release after it.
    if (down)
        gardien.appuie(button);
    else
        relachements |= 1u << button;
    XTestFakeButtonEvent(display, button, down ? True : False, CurrentTime);
}

void XTestBackend::ditRelachements()
{
    for (unsigned int b = 1; b <= 8; ++b)
        if (relachements & (1u << b))
            gardien.relache(b);
    relachements = 0;
}

// The sync lets any error of the request arrive while our handler is in place, and means the
// server has acted on the event when the call returns.
void XTestBackend::termine()
{
    XSync(display, False);
}

QString XTestBackend::nom() const
{
    return QStringLiteral("xtest");
}

bool XTestBackend::isAvailable()
{
    QMutexLocker lock(&mutex);
    return ouvre();
}

void XTestBackend::postMouseEvent(TypeEvenement type, const Position& position, Bouton)
{
    QMutexLocker lock(&mutex);
    if (!ouvre())
        return;
    XErrorHandler precedent = XSetErrorHandler(ignoreErreur);
    switch (type) {
    case TypeEvenement::MOUSE_MOVED:
    case TypeEvenement::LEFT_MOUSE_DRAGGED:
    case TypeEvenement::RIGHT_MOUSE_DRAGGED:
        // A drag is a motion while the server holds the button.
        mouvement(position);
        break;
    case TypeEvenement::LEFT_MOUSE_DOWN:
        bouton(X_GAUCHE, true);
        break;
    case TypeEvenement::LEFT_MOUSE_UP:
        bouton(X_GAUCHE, false);
        break;
    case TypeEvenement::RIGHT_MOUSE_DOWN:
        bouton(X_DROIT, true);
        break;
    case TypeEvenement::RIGHT_MOUSE_UP:
        bouton(X_DROIT, false);
        break;
    }
    termine();
    ditRelachements();
    XSetErrorHandler(precedent);
}

void XTestBackend::postLegacyButton(const Position&, bool down)
{
    QMutexLocker lock(&mutex);
    if (!ouvre())
        return;
    XErrorHandler precedent = XSetErrorHandler(ignoreErreur);
    bouton(X_GAUCHE, down);
    termine();
    ditRelachements();
    XSetErrorHandler(precedent);
}

} // namespace EE
} // namespace AAC
