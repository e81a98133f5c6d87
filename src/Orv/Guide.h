// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <functional>

class QObject;

namespace Orv {

// The user's guide (index.html): the installed copy beside the program (<prefix>/share/orvane/
// guide/ for a program in <prefix>/bin), else the one of the prefix it was built for, else the
// copy in the source tree, for a program run from its build folder. Empty when none is there.
QString cheminGuide();

// The same, for a program that lives in dossierProgramme.
QString cheminGuide(const QString& dossierProgramme);

// Opens the local file chemin in the desktop's browser, and calls echec (while contexte lives)
// when that fails. QDesktopServices says it worked as soon as xdg-open has started, even when
// xdg-open then finds nothing to open the file with: xdg-open is run here and its exit status
// read. Without xdg-open, QDesktopServices' other ways are used and its answer taken.
void ouvreDansLeNavigateur(const QString& chemin, QObject* contexte, std::function<void()> echec);

} // namespace Orv
