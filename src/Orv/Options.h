// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace Orv {

// What the command line asks for. Empty strings mean "as without the option".
struct Options {
    QString camera;          // --camera SOURCE: an index, a device path or a video file
    QString enregistrement;  // --record FILE.avi
    QString backend;         // --backend xtest|uinput, empty = automatic
    QString dossier;         // --data-dir DIR
    bool silencieux = false; // --quiet: no per-tick lines
};

// The outcome of reading the command line: either run with the options, or print a text and
// leave with a code (help and version: 0 on stdout; a mistake: 2, one line on stderr).
struct LigneDeCommande {
    bool lancer = true;
    Options options;
    QString sortie;
    QString erreur;
    int code = 0;
    // Qt's own -platform and -display, which win over QT_QPA_PLATFORM and DISPLAY.
    QString plateforme;
    QString affichage;

    // The environment as Qt will read it once it has taken these two into account.
    QProcessEnvironment environnementQt(QProcessEnvironment env) const;
};

// arguments[0] is the program's name, as in argv. Works before any QCoreApplication exists.
LigneDeCommande litLigneDeCommande(const QStringList& arguments);

// The French --help text.
QString texteAide();

// "orvane <version>", as --version prints it.
QString texteVersion();

} // namespace Orv
