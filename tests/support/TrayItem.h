// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A StatusNotifier item seen as a tray host sees it: its properties (org.kde.StatusNotifierItem)
// and its menu (com.canonical.dbusmenu), read and driven over the test's bus.

#include "support/BusSession.h"

#include <QImage>
#include <QList>
#include <QString>

namespace OrvTest {

// One entry of the item's menu, as GetLayout gives it.
struct MenuEntry {
    int id = -1;
    bool separator = false;
    QString label; // with dbusmenu's mnemonic mark "_"
    bool enabled = false;
    bool visible = false;
    QImage icon; // from "icon-data"; null without one
};

class TrayItem {
public:
    // `item` as the watcher holds it: "service/path".
    TrayItem(const BusSession& bus, const QString& item);

    bool isValid() const { return !service.isEmpty(); }
    QString serviceName() const { return service; }

    // Every size of IconPixmap, as ARGB32 images; empty on error.
    QList<QImage> iconPixmaps() const;
    // The size wanted, or a null image.
    QImage iconPixmap(int size) const;
    QString status() const;
    QString menuPath() const;
    // ToolTip: its title and its text.
    QString toolTipTitle() const;
    QString toolTipText() const;

    // The entries under the menu's root, in order; empty on error.
    QList<MenuEntry> menu() const;
    // Sends the "clicked" event a host sends when the user chooses the entry.
    bool click(int id) const;

private:
    QVariant itemProperty(const QString& name) const;
    QStringList toolTip() const;

    const BusSession& bus;
    QString service;
    QString path;
};

// Which of the five tray icons (":/images/icone_<couleur>.png" with its other sizes, as
// Orv::icone() builds them) the image shows, pixel for pixel at its size, as "bleue", "verte",
// "mauve", "jaune" or "rouge"; "(autre)" for none, and "(aucune)" for a null image.
QString nomIcone(const QImage& image);

// The id of the entry with that label, or -1.
int idOf(const QList<MenuEntry>& entries, const QString& label);

} // namespace OrvTest
