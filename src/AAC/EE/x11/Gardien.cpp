// SPDX-License-Identifier: GPL-3.0-or-later
#include "AAC/EE/x11/Gardien.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#ifndef ORVANE_GARDIEN_RELATIF
#define ORVANE_GARDIEN_RELATIF "../libexec/orvane/orvane-gardien"
#endif

extern char** environ;

namespace AAC {
namespace EE {

namespace {

// The descriptor the guardian reads, as its program expects it.
constexpr int TUBE_GARDIEN = 3;

} // namespace

QString Gardien::programme()
{
    const QString dossier =
        QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).path();
    QStringList candidats{
        QDir(dossier).filePath(QStringLiteral("orvane-gardien")),
        QDir::cleanPath(QDir(dossier).filePath(QString::fromUtf8(ORVANE_GARDIEN_RELATIF)))};
#ifdef ORVANE_GARDIEN_CONSTRUIT
    // A test program of the build tree, which lives in a folder below the guardian's.
    candidats << QString::fromUtf8(ORVANE_GARDIEN_CONSTRUIT);
#endif
    for (const QString& c : candidats) {
        const QFileInfo info(c);
        if (info.isFile() && info.isExecutable())
            return c;
    }
    return QString();
}

bool Gardien::demarre(const QByteArray& affichage)
{
    if (socket >= 0)
        return true;
    const QString chemin = programme();
    if (chemin.isEmpty()) {
        std::cout << "Gardien des boutons introuvable : orvane-gardien" << std::endl;
        return false;
    }
    int paire[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, paire) != 0) {
        std::cout << "Gardien des boutons non demarre : " << std::strerror(errno) << std::endl;
        return false;
    }
    const QByteArray programmeLocal = QFile::encodeName(chemin);
    QByteArray nom = affichage;
    char* arguments[] = {const_cast<char*>(programmeLocal.constData()), nom.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // dup2 leaves the copy open across exec; every other descriptor of ours is closed.
    posix_spawn_file_actions_adddup2(&actions, paire[1], TUBE_GARDIEN);
    posix_spawn_file_actions_addclosefrom_np(&actions, TUBE_GARDIEN + 1);
    posix_spawnattr_t attributs;
    posix_spawnattr_init(&attributs);
    sigset_t aucun;
    sigemptyset(&aucun);
    posix_spawnattr_setsigmask(&attributs, &aucun);
    // A session of its own: the terminal's Ctrl-C and Ctrl-\ are for the program.
    posix_spawnattr_setflags(&attributs, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK);
    const int erreur =
        posix_spawn(&pid, programmeLocal.constData(), &actions, &attributs, arguments, environ);
    posix_spawnattr_destroy(&attributs);
    posix_spawn_file_actions_destroy(&actions);
    close(paire[1]);
    if (erreur != 0) {
        close(paire[0]);
        pid = -1;
        std::cout << "Gardien des boutons non demarre : " << std::strerror(erreur) << std::endl;
        return false;
    }
    socket = paire[0];
    tenus = 0;
    return true;
}

Gardien::~Gardien()
{
    if (socket < 0)
        return;
    close(socket);
    // It ends as soon as it reads the end; not waited for longer than that takes.
    for (int i = 0; i < 200; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) != 0)
            return;
        const timespec pause{0, 10 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
}

void Gardien::appuie(unsigned int bouton)
{
    if (bouton < 1 || bouton > 8)
        return;
    tenus |= static_cast<unsigned char>(1u << (bouton - 1));
    dit();
}

void Gardien::relache(unsigned int bouton)
{
    if (bouton < 1 || bouton > 8)
        return;
    tenus &= static_cast<unsigned char>(~(1u << (bouton - 1)));
    dit();
}

// One byte, the whole set: the guardian keeps only the last one it read. A guardian that is
// gone (killed) is no reason to stop posting; MSG_NOSIGNAL keeps SIGPIPE away.
void Gardien::dit()
{
    if (socket < 0)
        return;
    ssize_t n;
    do
        n = send(socket, &tenus, 1, MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
}

} // namespace EE
} // namespace AAC
