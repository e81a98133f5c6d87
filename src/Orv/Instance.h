// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace Orv {

// One instance per session, through something that cannot outlive its process: the name
// org.orvane.Orvane on the session bus, which the bus frees however the process ends; with no
// session bus, an flock() on a file in $XDG_RUNTIME_DIR (a tmpfs a logout empties), which
// the kernel releases the same way. Nothing is ever kept under the home folder. A lock file
// that cannot be opened or locked (a directory, another user's file) does not count as an
// instance: only a live holder does.
class Instance {
public:
    enum Issue {
        SEULE,        // this process is the instance
        DEJA_LANCEE,  // another instance holds the name and answered, or holds the lock
        SANS_REPONSE, // another process holds the name but does not answer
    };

    Instance() = default;
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    Issue prend();

    // Which way it was taken: the bus name, or the lock file (its path).
    bool surLeBus() const { return nom; }
    QString verrou() const { return cheminVerrou; }
    // Why the lock file could not be used, when the instance runs without one; else empty.
    QString avertissement() const { return probleme; }

    // Where the lock goes without a session bus.
    static QString cheminDuVerrou();

private:
    Issue prendVerrou();

    bool nom = false;
    int descripteur = -1;
    QString cheminVerrou;
    QString probleme;
};

} // namespace Orv
