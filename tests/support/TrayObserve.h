// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Orv/Tray.h"

#include <QList>
#include <QString>
#include <QSystemTrayIcon>

namespace OrvTest {

struct Message {
    QString titre;
    QString texte;
    QSystemTrayIcon::MessageIcon icone;
    int duree;
};

// The tray as the program builds it, keeping a log of the balloons it asks for; they are still
// shown, so the tray host sees the same as with the program's own tray.
class TrayObserve : public Orv::Tray {
public:
    QList<Message> messages;

protected:
    void afficheMessage(const QString& titre, const QString& message,
                        QSystemTrayIcon::MessageIcon icone, int duree) override
    {
        messages.append({titre, message, icone, duree});
        Orv::Tray::afficheMessage(titre, message, icone, duree);
    }
};

} // namespace OrvTest
