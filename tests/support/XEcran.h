// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the test's X server shows of the real program, seen from outside as a user sees it:
// screenshots, colours, the program's tray menu and the entries of that menu read from the
// screen. The window tree is in support/XWindows.h.

#include "support/XWindows.h"

#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>

namespace OrvTest {

// The whole screen, or one window, as the X server shows it; null when the tool failed.
QImage screenshot();
QImage screenshot(const QString& windowId);

// The colour family of a strongly coloured pixel, by hue ("rouge", "jaune", "verte", "bleue",
// "mauve"); empty for greys and whites.
QString family(QRgb c);
// The family most pixels of the area belong to, and how many strongly coloured pixels it has.
QString dominantFamily(const QImage& image, const QRect& area, int* count = nullptr);

// Right-clicks the docked icon until the program's menu opens as a window of its own, and
// gives that window (an empty id when it never opened). A click that comes while the icon is
// still being docked is lost, and the tray host may still move the icon then, so each try
// looks for the icon where it is now. Windows already shown (a balloon) are not the menu.
XWindow openTrayMenu(int timeoutMs);

// One entry of the tray menu as drawn: the colour family of its icon ("grise" for a disabled
// entry's grey icon) and the screen row of its middle. Entries without an icon do not show.
struct MenuRow {
    QString family;
    int row = 0;
};
// The entries read down the icon column of the menu in a screenshot; separators are too thin
// to count. Move the pointer away first, so that no entry is drawn highlighted.
QList<MenuRow> menuRows(const QImage& shot, const XWindow& menu);

// Moves the pointer there and clicks with that button, through xdotool.
void clickAt(const QPoint& p, int button = 1);

} // namespace OrvTest
