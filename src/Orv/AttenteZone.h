// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QTimer>

namespace Orv {

// Whether a tray host is there to take the icon: an XEmbed tray manager (the owner of the
// screen's _NET_SYSTEM_TRAY_S<n> selection, X11 only) or a StatusNotifier watcher that a host
// has registered with. A session's autostart often starts the program before its panel, and Qt
// decides once, when the first tray icon is made, which of the two it talks to: the tray is
// made once a host is there, so that the program is not left with a tray no host can show.
class AttenteZone : public QObject {
    Q_OBJECT

public:
    explicit AttenteZone(QObject* parent = nullptr);

    // Looked at now, with no waiting.
    static bool xembed();
    static bool statusNotifier();
    // The StatusNotifier watcher is on the bus, with or without a host.
    static bool watcher();
    static bool presente() { return xembed() || statusNotifier(); }

    // Looks every PERIODE_MS: apparue() as soon as a host is there, expiree() once after
    // delaiMs without one; the looking goes on after that, until a host comes or arrete().
    void attend(int delaiMs);
    void arrete();

    static constexpr int PERIODE_MS = 250;

signals:
    void apparue();
    void expiree();

private:
    void regarde();

    QTimer sonde;
    QTimer limite;
};

} // namespace Orv
