// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace Orv {

// Qt's own texts (the buttons of dialogs, the context menu of a text field) in French, the
// language of the program's texts, whatever the session's locale: a window mixing "Annuler"
// and "Copy" reads as unfinished. To be called once the application object exists; false
// when Qt's French catalogue is not installed (the texts stay English then).
bool installeTraductionQt();

} // namespace Orv
