// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the tests of real desktop parts share: the notification daemon dunst read through
// dunstctl (on the bus of $DBUS_SESSION_BUS_ADDRESS), names on the test's bus, and the files
// they write for the panels and the program.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace OrvTest {

// The bodies of the notifications dunst has shown and closed (its history).
QStringList dunstBodies();
// How many notifications dunst shows now.
int dunstShowing();
// Whether the name has an owner on the test's bus (OrvTest::bus()).
bool busName(const QString& name);
// Writes the file, making its folder; false on failure.
bool writeFileIn(const QString& path, const QByteArray& content);

} // namespace OrvTest
