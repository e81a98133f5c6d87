// SPDX-License-Identifier: GPL-3.0-or-later
#include "Orv/Signaux.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <unistd.h>

namespace Orv {

namespace {

const int signauxGeres[] = {SIGTERM, SIGINT, SIGHUP};

// Written by the handler, read by the notifier. Plain ints: the handler may read only
// lock-free data, and these change only while no handler is installed.
volatile sig_atomic_t fdEcriture = -1;
int fdLecture = -1;
struct sigaction precedents[3];

// Only async-signal-safe calls: write() of one byte, errno kept for the interrupted code. A
// full pipe means enough wake-ups are already pending, so a failed write loses nothing.
void surSignal(int signal)
{
    const int sauve = errno;
    const unsigned char octet = static_cast<unsigned char>(signal);
    if (fdEcriture >= 0) {
        const ssize_t ignore = write(fdEcriture, &octet, 1);
        (void)ignore;
    }
    errno = sauve;
}

const char* nomSignal(int signal)
{
    switch (signal) {
    case SIGTERM:
        return "SIGTERM";
    case SIGINT:
        return "SIGINT";
    case SIGHUP:
        return "SIGHUP";
    default:
        return "?";
    }
}

} // namespace

Signaux::Signaux(QObject* parent) : QObject(parent)
{
    if (fdLecture >= 0)
        return;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    fdLecture = fds[0];
    fdEcriture = fds[1];

    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = surSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls of the other threads (camera reads, X requests) carry on.
    action.sa_flags = SA_RESTART;
    bool ok = true;
    for (int i = 0; i < 3; ++i)
        ok = sigaction(signauxGeres[i], &action, &precedents[i]) == 0 && ok;

    notifier = new QSocketNotifier(fdLecture, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &Signaux::lit);
    installe = ok;
}

Signaux::~Signaux()
{
    if (!notifier)
        return;
    for (int i = 0; i < 3; ++i)
        sigaction(signauxGeres[i], &precedents[i], nullptr);
    delete notifier;
    close(fdEcriture);
    close(fdLecture);
    fdEcriture = -1;
    fdLecture = -1;
}

void Signaux::lit()
{
    unsigned char octets[16];
    ssize_t n;
    while ((n = read(fdLecture, octets, sizeof octets)) > 0) {
        for (ssize_t i = 0; i < n; ++i)
            std::cout << "Arret demande par le signal : " << nomSignal(octets[i]) << std::endl;
        // The tray stops tracking on the way out of the event loop, as for "&Quitter".
        QCoreApplication::exit(0);
    }
}

} // namespace Orv
