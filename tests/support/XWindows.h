// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The windows of the X server of $DISPLAY, as `xwininfo -root -tree` lists them, for tests that
// look at a program from outside, as a user sees it.

#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

namespace OrvTest {

// One window, with its position on the screen.
struct XWindow {
    QString id;
    QString name;
    int depth = 0; // 1 for the children of the root window
    QRect geometry;
};

// Runs a tool to its end (20 s at most) and returns what it printed on stdout; ok tells
// whether it ended by itself with 0.
QByteArray runTool(const QString& program, const QStringList& args, bool* ok = nullptr);

QList<XWindow> windows();
bool viewable(const QString& id);

// The windows of a program (they bear its name) that are on screen.
QList<XWindow> programWindows(const QString& name = QStringLiteral("orvane"));

// The program's icon docked in the tray host, which sits at the top right of the screen; an
// empty id while there is none.
XWindow trayIcon(const QString& name = QStringLiteral("orvane"));

} // namespace OrvTest
