// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace Orv {

// The user's guide (index.html): the installed copy beside the program (<prefix>/share/orvane/
// guide/ for a program in <prefix>/bin), else the one of the prefix it was built for, else the
// copy in the source tree, for a program run from its build folder. Empty when none is there.
QString cheminGuide();

// The same, for a program that lives in dossierProgramme.
QString cheminGuide(const QString& dossierProgramme);

} // namespace Orv
