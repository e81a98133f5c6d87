// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>
#include <QString>

namespace Orv {

// One icon from every size drawn of a tray picture: chemin is its 32 px resource
// (":/images/icone_rouge.png"); the other sizes live beside it as ":/images/<size>/<name>", so
// that small trays and HiDPI panels get a picture drawn at their size.
QIcon icone(const QString& chemin);

} // namespace Orv
