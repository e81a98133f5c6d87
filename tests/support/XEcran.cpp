// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/XEcran.h"

#include <QColor>
#include <QMap>
#include <QPoint>
#include <QtTest>

#include <cstdlib>

namespace OrvTest {

// Observes and drives a running program from outside through command-line tools: import grabs
// pixels, xdotool moves and clicks, xprop tells a window's type. openTrayMenu finds the menu by
// comparing the window list before and after a right click, and menuRows then reads that menu's
// icon column out of a screenshot, naming each icon's colour through dominantFamily and family.
// Window geometry is in screen coordinates, so menuRows needs a shot of the whole screen, not of
// the menu window alone.
QImage screenshot()
{
    return screenshot(QStringLiteral("root"));
}

// RGB32 gives each pixel the same alpha, so equal colours are equal QRgb keys when menuRows builds
// its histogram. PNG data that cannot be decoded also ends as a null image.
QImage screenshot(const QString& windowId)
{
    bool ok = false;
    const QByteArray png = runTool("import", {"-window", windowId, "png:-"}, &ok);
    return ok ? QImage::fromData(png, "PNG").convertToFormat(QImage::Format_RGB32) : QImage();
}

QString family(QRgb c)
{
    const QColor colour(c);
    if (colour.hsvSaturation() < 110 || colour.value() < 60)
        return QString();
    const int h = colour.hsvHue();
    // Hue is a circle and red lies across its ends: 350 and 10 are both "rouge". Each later test
    // relies on the ones above it, so 70 is already "verte".
    if (h < 20 || h >= 340)
        return QStringLiteral("rouge");
    if (h < 70)
        return QStringLiteral("jaune");
    if (h < 170)
        return QStringLiteral("verte");
    if (h < 250)
        return QStringLiteral("bleue");
    return QStringLiteral("mauve");
}

QString dominantFamily(const QImage& image, const QRect& area, int* count)
{
    QMap<QString, int> votes;
    // Clipping keeps pixel() inside the image; an area wholly outside it leaves nothing to loop
    // over, giving an empty family and a count of 0.
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (const QString f = family(image.pixel(x, y)); !f.isEmpty())
                ++votes[f];
    QString best;
    int total = 0;
    for (auto it = votes.cbegin(); it != votes.cend(); ++it) {
        total += it.value();
        // The strict comparison keeps the first of two equal families in the map's key order: 5
        // "bleue" against 5 "verte" gives "bleue".
        if (best.isEmpty() || it.value() > votes.value(best))
            best = it.key();
    }
    if (count)
        *count = total;
    return best;
}

void clickAt(const QPoint& p, int button)
{
    runTool("xdotool", {"mousemove", "--sync", QString::number(p.x()), QString::number(p.y()),
                        "click", QString::number(button)});
}

XWindow openTrayMenu(int timeoutMs)
{
    // The menu is a large top-level window of the program that was not there before.
    const auto bigWindows = [] {
        QList<XWindow> list;
        for (const XWindow& w : programWindows())
            if (w.depth == 1 && w.geometry.height() > 40)
                list << w;
        return list;
    };
    // Must be taken before the first click, or the menu itself would count as a window already
    // shown.
    QStringList before;
    for (const XWindow& w : bigWindows())
        before << w.id;
    XWindow menu;
    // A balloon shown meanwhile is a new large window of the program too: a tooltip, not a menu.
    const auto balloon = [](const XWindow& w) {
        return runTool(QStringLiteral("xprop"),
                       {QStringLiteral("-id"), w.id, QStringLiteral("_NET_WM_WINDOW_TYPE")})
            .contains("_NET_WM_WINDOW_TYPE_TOOLTIP");
    };
    const auto findMenu = [&] {
        for (const XWindow& w : bigWindows())
            if (!before.contains(w.id) && !balloon(w))
                return w;
        return XWindow();
    };
    XWindow icon;
    for (int attempt = 0; attempt < 8; ++attempt) {
        const XWindow now = trayIcon();
        // Keeps the last known place when the icon is missing from one listing, so that the try
        // still clicks.
        if (!now.id.isEmpty())
            icon = now;
        if (icon.id.isEmpty()) {
            QTest::qWait(timeoutMs / 8);
            continue;
        }
        clickAt(icon.geometry.center(), 3);
        // The wait stores each look in menu, so after a failed last try it holds an empty id. With
        // timeoutMs 5000, a try waits 625 ms for a missing icon or up to 1000 ms for the menu.
        if (QTest::qWaitFor([&] { return !(menu = findMenu()).id.isEmpty(); }, timeoutMs / 5))
            break;
    }
    return menu;
}

QList<MenuRow> menuRows(const QImage& shot, const XWindow& menu)
{
    QList<MenuRow> entries;
    if (shot.isNull())
        return entries;
    const QRect column(menu.geometry.left() + 2, menu.geometry.top() + 2, 28,
                       menu.geometry.height() - 4);
    QMap<QRgb, int> histogram;
    for (int y = column.top(); y <= column.bottom(); ++y)
        for (int x = column.left(); x <= column.right(); ++x)
            ++histogram[shot.pixel(x, y)];
    // The most frequent colour of the column is taken as the background, so icons must cover less
    // of it than the plain menu does.
    QRgb background = 0;
    for (auto it = histogram.cbegin(); it != histogram.cend(); ++it)
        if (it.value() > histogram.value(background))
            background = it.key();
    const auto ink = [&](int y) {
        int n = 0;
        for (int x = column.left(); x <= column.right(); ++x) {
            const QRgb c = shot.pixel(x, y);
            // The comparison binds looser than the sums, so n grows by one for each pixel whose
            // three channel differences add up to more than 60.
            n += std::abs(qRed(c) - qRed(background)) + std::abs(qGreen(c) - qGreen(background)) +
                     std::abs(qBlue(c) - qBlue(background)) >
                 60;
        }
        return n >= 3;
    };
    int first = -1;
    // Goes one row past the column, which counts as blank without being read, so that an icon
    // touching the bottom edge is still closed and recorded.
    for (int y = column.top(); y <= column.bottom() + 1; ++y) {
        const bool inked = y <= column.bottom() && ink(y);
        if (inked && first < 0)
            first = y;
        if (!inked && first >= 0) {
            // The run covers first to y - 1. Ink on rows 100 to 115 closes at y = 116: height 16,
            // middle row 108. Runs under 5 rows are dropped.
            if (y - first >= 5) {
                int coloured = 0;
                const QString f = dominantFamily(
                    shot, QRect(column.left(), first, column.width(), y - first), &coloured);
                entries << MenuRow{coloured >= 10 ? f : QStringLiteral("grise"), (first + y) / 2};
            }
            first = -1;
        }
    }
    return entries;
}

} // namespace OrvTest
