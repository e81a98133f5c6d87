// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QSize>

namespace AAC {

// The primary screen's size in pixels: what the mapping scales to and what the uinput
// device's axes span, so both take it from here. Empty without a screen. GUI thread only:
// a QScreen belongs to it.
QSize tailleEcranPrincipal();

} // namespace AAC
