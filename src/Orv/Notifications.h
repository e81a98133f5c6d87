// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QSystemTrayIcon>

namespace Orv {

// The balloons as desktop notifications (org.freedesktop.Notifications), sent by the program
// itself where Qt's own would be wrong or shown nowhere. On a StatusNotifier tray, Qt's item
// turns to its attention state for each balloon, with a generic attention picture and the
// balloon's text as tooltip, so that the state's icon is gone while it shows: sent from here,
// the item keeps its status, picture and tooltip. With no tray host at all, a notification
// server still shows them. On a docked XEmbed icon Qt's drawn balloon stays: it points at the
// icon.
class Notifications : public QObject {
    Q_OBJECT

public:
    explicit Notifications(QObject* parent = nullptr);

    // Sends the balloon when it is this object's to send; false when Qt's showMessage should.
    bool envoie(const QString& titre, const QString& message, QSystemTrayIcon::MessageIcon icone,
                int duree);

    // Whether the balloons go to the notification server (true on a StatusNotifier tray).
    bool parLeBus() const;

    // Whether Qt's tray icon has taken the StatusNotifier way (its item is on the bus).
    static bool itemDeQt();

signals:
    // The user clicked one of the notifications sent from here.
    void clique();

private slots:
    void actionInvoquee(uint id, const QString& cle);
    void fermee(uint id, uint raison);

private:
    QSet<uint> envoyees;
};

} // namespace Orv
