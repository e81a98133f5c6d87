// SPDX-License-Identifier: GPL-3.0-or-later
#include "Orv/Signaux.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QVector>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <string>
#include <unistd.h>

namespace Orv {

namespace {

// Every signal whose default action ends the process without a core dump: each ends it as
// "&Quitter" does. The ones that mean a fault of the program (SIGSEGV, SIGABRT...) are left
// to their default action; the guardian releases the buttons then.
QVector<int> signauxGeres()
{
    QVector<int> s{SIGTERM,   SIGINT,  SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2,   SIGALRM,
                   SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGPWR,  SIGSTKFLT, SIGIO};
    for (int r = SIGRTMIN; r <= SIGRTMAX; ++r)
        s << r;
    return s;
}

// Written by the handler, read by the notifier. Plain ints: the handler may read only
// lock-free data, and these change only while no handler is installed.
volatile sig_atomic_t fdEcriture = -1;
int fdLecture = -1;
QVector<struct sigaction> precedents;
struct sigaction precedentPipe;
bool gardeALaFin = false;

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

// A write into a pipe or socket nobody reads any more ("orvane | head") then fails with
// EPIPE, which every writer here ignores: a closed output is no reason to stop. A handler
// rather than SIG_IGN, so that the programs this one starts get the default action back.
void surPipe(int) {}

std::string nomSignal(int signal)
{
    if (signal >= SIGRTMIN && signal <= SIGRTMAX)
        return "SIGRTMIN+" + std::to_string(signal - SIGRTMIN);
    const char* abrege = sigabbrev_np(signal);
    return abrege ? std::string("SIG") + abrege : std::to_string(signal);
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
    const QVector<int> geres = signauxGeres();
    precedents.resize(geres.size());
    for (int i = 0; i < geres.size(); ++i)
        ok = sigaction(geres[i], &action, &precedents[i]) == 0 && ok;
    action.sa_handler = surPipe;
    ok = sigaction(SIGPIPE, &action, &precedentPipe) == 0 && ok;

    notifier = new QSocketNotifier(fdLecture, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &Signaux::lit);
    installe = ok;
}

Signaux::~Signaux()
{
    if (!notifier)
        return;
    // The handler writes nothing once the pipe is gone: kept, it makes a signal that comes
    // while the process ends (a burst of SIGHUP from a closing session) harmless.
    const int ecriture = fdEcriture;
    fdEcriture = -1;
    if (!gardeALaFin) {
        const QVector<int> geres = signauxGeres();
        for (int i = 0; i < geres.size(); ++i)
            sigaction(geres[i], &precedents[i], nullptr);
        sigaction(SIGPIPE, &precedentPipe, nullptr);
    }
    delete notifier;
    close(ecriture);
    close(fdLecture);
    fdLecture = -1;
}

void Signaux::gardeJusquALaFin()
{
    gardeALaFin = true;
}

void Signaux::lit()
{
    unsigned char octets[64];
    ssize_t n;
    while ((n = read(fdLecture, octets, sizeof octets)) > 0) {
        // One line and one quit: the signals that follow (a closing session sends many) add
        // nothing to the way out already taken.
        if (quitteDemande)
            continue;
        quitteDemande = true;
        std::cout << "Arret demande par le signal : " << nomSignal(octets[0]) << std::endl;
        // The tray stops tracking on the way out of the event loop, as for "&Quitter".
        QCoreApplication::exit(0);
    }
}

} // namespace Orv
