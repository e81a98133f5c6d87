// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <memory>

class QLockFile;

namespace Orv {

struct Options;
class Instance;

// Where the program keeps what it writes: the folder that holds calibrage/, the lock that
// keeps a second instance out, and the user's autostart entry.
class Donnees {
public:
    virtual ~Donnees() {}

    // The user's data folder (e.g. ~/.local/share/Orvane), where a program started from its
    // menu or autostart entry keeps its calibration.
    static QString dossierUtilisateur();

    // The folder that holds calibrage/, by the rule: the folder named on the command line;
    // else the working directory when it already holds calibrage/ (an empty string, so the
    // paths stay relative to it); else the user's data folder. The chosen folder and its
    // calibrage/ are created when missing. Returns false, with a French message, when they
    // cannot be made.
    static bool choisitRacine(const QString& demande, const QString& courant, QString* racine,
                              QString* erreur);

    // The user's XDG autostart entry for this program.
    static QString cheminAutostart();
    static bool autostartActif();
    // Writes the entry (command: this program, --quiet, and the data folder when it is not
    // the default one) or removes it. Returns false, with a French message, on failure.
    static bool setAutostart(bool actif, const QString& racine, QString* erreur);
};

// One instance per user: a lock file in the user's data folder. A lock left by an instance
// that crashed is taken over, since its process no longer exists.
class Instance {
public:
    Instance();
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    // True when this process now holds the lock; false when another live instance does.
    bool prend();
    // False only when the lock could not be made at all (folder not writable).
    bool possible() const { return !erreurEcriture; }

private:
    std::unique_ptr<QLockFile> verrou;
    bool erreurEcriture = false;
};

// At start-up, once the application object exists: takes the instance lock and chooses the
// calibration folder. Returns -1 to go on, else the code the process ends with (0 when
// another instance already runs, after saying so).
int prepareDonnees(const Options& options, Instance& instance);

} // namespace Orv
