#pragma once

// The real program's windows on the test's X server, seen from outside as a user sees them:
// the window tree and screenshots through the X tools, the icon docked in the tray host, its
// menu and the entries of that menu read from the screen.

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>

namespace OrvTest {

// One window of `xwininfo -root -tree`, with its position on the screen.
struct XWindow {
    QString id;
    QString name;
    int depth = 0; // 1 for the children of the root window
    QRect geometry;
};

// Runs a tool to its end (within `timeoutMs`) and gives its standard output.
QByteArray runTool(const QString& program, const QStringList& args, bool* ok = nullptr,
                   int timeoutMs = 20000);

QList<XWindow> windows();
bool viewable(const QString& id);
// The whole screen, or one window, as the X server shows it; null when the tool failed.
QImage screenshot();
QImage screenshot(const QString& windowId);

// The colour family of a strongly coloured pixel, by hue ("rouge", "jaune", "verte", "bleue",
// "mauve"); empty for greys and whites.
QString family(QRgb c);
// The family most pixels of the area belong to, and how many strongly coloured pixels it has.
QString dominantFamily(const QImage& image, const QRect& area, int* count = nullptr);

// The windows that bear the program's name ("orvane") and are on screen.
QList<XWindow> programWindows();
// The program's icon docked in the tray host, which sits at the top right of the screen; an
// empty id when there is none.
XWindow trayIcon();

// Right-clicks the docked icon until the program's menu opens as a window of its own, and
// gives that window (an empty id when it never opened). A click that comes while the icon is
// still being docked is lost, and the tray host may still move the icon then, so each try
// looks for the icon where it is now. Windows already shown (a balloon) are not the menu.
XWindow openTrayMenu(int timeoutMs);

// One entry of the tray menu as drawn: the colour family of its icon ("grise" for a disabled
// entry's grey icon) and the screen row of its middle. Entries without an icon do not show.
struct MenuEntry {
    QString family;
    int row = 0;
};
// The entries read down the icon column of the menu in a screenshot; separators are too thin
// to count. Move the pointer away first, so that no entry is drawn highlighted.
QList<MenuEntry> menuEntries(const QImage& shot, const XWindow& menu);

// Moves the pointer there and clicks with that button, through xdotool.
void clickAt(const QPoint& p, int button = 1);

} // namespace OrvTest
