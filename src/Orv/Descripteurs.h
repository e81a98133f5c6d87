// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace Orv {

// Opens /dev/null on each of the descriptors 0, 1 and 2 that is closed. A launcher may start
// the program with its output closed; the next file or socket opened would then take that
// number, and the program's own lines would be written into it (an X connection, a
// calibration file). Called first thing in main, before anything opens a descriptor.
// Returns false when one of them could not be opened.
bool ouvreDescripteursStandard();

} // namespace Orv
