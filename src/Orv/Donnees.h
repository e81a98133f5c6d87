// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace Orv {

struct Options;
class Instance;

// Where the program keeps what it writes: the folder that holds calibrage/ and the user's
// autostart entry.
class Donnees {
public:
    virtual ~Donnees() {}

    // The user's data folder (e.g. ~/.local/share/Orvane), where a program started from its
    // menu or autostart entry keeps its calibration. Empty when there is no home to put it in
    // (neither $XDG_DATA_HOME nor $HOME names an absolute folder).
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

// At start-up, once the application object exists: makes this process the one instance (see
// Instance) and chooses the calibration folder. Returns -1 to go on, else the code the process
// ends with (0 when another instance already runs, after saying so).
int prepareDonnees(const Options& options, Instance& instance);

} // namespace Orv
