// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Kernel modules from a test program running inside the test VM (tests/vm/run-in-vm.sh): one
// that the run carried in without loading (--carry), loaded when the test wants it, and any
// module removed again, as a driver that goes away while it is in use.

#include <QString>
#include <QStringList>

namespace OrvTest {

// Loads $ORVANE_VM_MODULES/<name>.ko with its parameters ("n_devs=1 node_types=0x1"). Empty
// on success, else why not.
QString chargeModule(const QString& name, const QString& parameters = QString());

// Removes a loaded module; it fails while the module is in use (EBUSY). Empty on success.
QString retireModule(const QString& name);

// Runs a program to its end (30 s at most). Empty when it exits 0, else what it printed.
QString lance(const QString& programme, const QStringList& args);

// udev's daemon, on a tmpfs /run (the VM's share gives /run read-only), so that a device made
// after it gets the properties libinput looks for. Empty on success, else why not.
QString demarreUdev();

} // namespace OrvTest
