// SPDX-License-Identifier: GPL-3.0-or-later
// orvane-gardien: releases the mouse buttons the program holds through XTest when the program
// ends without doing it itself (SIGKILL, a crash). Started by the program with one end of a
// socket pair as descriptor 3 and the display as its argument; the program writes there, as
// one byte, the set of X buttons it holds (bit n-1 for button n) before each press and after
// each release. When that descriptor ends, however the program ended, the buttons of the last
// byte are released. Its own X connection is opened at once, so that nothing is left to do
// then but the release. Built apart from the program, on Xlib and XTest only, so that it
// costs a few hundred kilobytes beside it.

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <unistd.h>

namespace {

constexpr int TUBE = 3;

// The X server went away: nothing is held any more.
int finX(Display*)
{
    std::_Exit(0);
}

int ignoreErreur(Display*, XErrorEvent*)
{
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // The terminal's keys and the session's signals are for the program, which releases its
    // buttons itself then; this one ends when its descriptor does.
    std::signal(SIGINT, SIG_IGN);
    std::signal(SIGQUIT, SIG_IGN);
    std::signal(SIGHUP, SIG_IGN);
    std::signal(SIGTERM, SIG_IGN);

    const char* nom = argc > 1 && argv[1][0] ? argv[1] : nullptr;
    Display* display = XOpenDisplay(nom);
    if (!display) {
        std::fprintf(stderr, "orvane-gardien : affichage X introuvable : %s\n", XDisplayName(nom));
        return 1;
    }
    int evenements = 0, erreurs = 0, majeur = 0, mineur = 0;
    if (!XTestQueryExtension(display, &evenements, &erreurs, &majeur, &mineur)) {
        std::fprintf(stderr, "orvane-gardien : extension XTEST absente\n");
        return 1;
    }
    XSetIOErrorHandler(finX);
    XSetErrorHandler(ignoreErreur);

    unsigned char tenus = 0;
    pollfd attente[2] = {{TUBE, POLLIN, 0}, {ConnectionNumber(display), POLLIN, 0}};
    for (;;) {
        if (poll(attente, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        // Anything from the server (an error, its end) is read here; an end calls finX.
        if (attente[1].revents)
            XSync(display, False);
        if (!attente[0].revents)
            continue;
        unsigned char octets[64];
        const ssize_t n = read(TUBE, octets, sizeof octets);
        if (n > 0) {
            tenus = octets[n - 1];
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break;
    }
    for (unsigned int bouton = 1; bouton <= 8; ++bouton)
        if (tenus & (1u << (bouton - 1)))
            XTestFakeButtonEvent(display, bouton, False, CurrentTime);
    XSync(display, False);
    XCloseDisplay(display);
    return 0;
}
