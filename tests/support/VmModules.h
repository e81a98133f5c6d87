// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Kernel modules from a test program running inside the test VM (tests/vm/run-in-vm.sh): one
// that the run carried in without loading (--carry), loaded when the test wants it, and any
// module removed again, as a driver that goes away while it is in use.

#include <QString>

namespace OrvTest {

// Loads $ORVANE_VM_MODULES/<name>.ko with its parameters ("n_devs=1 node_types=0x1"). Empty
// on success, else why not.
QString chargeModule(const QString& name, const QString& parameters = QString());

// Removes a loaded module; it fails while the module is in use (EBUSY). Empty on success.
QString retireModule(const QString& name);

} // namespace OrvTest
