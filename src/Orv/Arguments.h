// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

namespace Orv {

// The command line as text. A path is handed to the system again as the bytes its text
// encodes to; bytes that are not valid in the locale's encoding would come back as other bytes
// (a different folder, silently), so such an argument is refused instead. Returns false, with
// the one French line to print on the standard error (naming the option whose value it is),
// when one argument does not come back as the same bytes.
bool litArguments(int argc, char** argv, QStringList* arguments, QString* erreur);

} // namespace Orv
