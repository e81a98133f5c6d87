// SPDX-License-Identifier: GPL-3.0-or-later
#include "Orv/Notifications.h"

#include "Orv/AttenteZone.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QVariantMap>

namespace Orv {

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString chemin = QStringLiteral("/org/freedesktop/Notifications");

// The picture and urgency a notification server gives each kind of balloon (low, normal,
// critical), as desktop notifications name them.
QString nomIcone(QSystemTrayIcon::MessageIcon icone)
{
    switch (icone) {
    case QSystemTrayIcon::Information:
        return QStringLiteral("dialog-information");
    case QSystemTrayIcon::Warning:
        return QStringLiteral("dialog-warning");
    case QSystemTrayIcon::Critical:
        return QStringLiteral("dialog-error");
    default:
        return QString();
    }
}

uchar urgence(QSystemTrayIcon::MessageIcon icone)
{
    if (icone == QSystemTrayIcon::Warning)
        return 1;
    if (icone == QSystemTrayIcon::Critical)
        return 2;
    return 0;
}

} // namespace

Notifications::Notifications(QObject* parent) : QObject(parent)
{
    // Qt takes the StatusNotifier way when the watcher is on the bus as the first tray icon is
    // made. Away from X11 there is no other way, and without it no tray at all: the
    // notification server is the one left.
    statusNotifier =
        QGuiApplication::platformName() != QLatin1String("xcb") || AttenteZone::watcher();
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.connect(service, chemin, service, QStringLiteral("ActionInvoked"), this,
                SLOT(actionInvoquee(uint, QString)));
    bus.connect(service, chemin, service, QStringLiteral("NotificationClosed"), this,
                SLOT(fermee(uint, uint)));
}

bool Notifications::parLeBus() const
{
    // Without any tray to draw Qt's balloon at, a notification server is the one left.
    return statusNotifier || !QSystemTrayIcon::isSystemTrayAvailable();
}

bool Notifications::envoie(const QString& titre, const QString& message,
                           QSystemTrayIcon::MessageIcon icone, int duree)
{
    if (!parLeBus())
        return false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusConnectionInterface* noms = bus.interface();
    // A server that the bus would start on demand counts as there.
    if (!noms || (!noms->isServiceRegistered(service) &&
                  !noms->activatableServiceNames().value().contains(service)))
        return false;
    QVariantMap indications;
    indications.insert(QStringLiteral("urgency"), QVariant::fromValue(urgence(icone)));
    // So that the desktop names the program and finds its icon from its menu entry.
    indications.insert(QStringLiteral("desktop-entry"), QStringLiteral("orvane"));
    QDBusMessage notify =
        QDBusMessage::createMethodCall(service, chemin, service, QStringLiteral("Notify"));
    // "default" is the action of a click on the notification itself.
    notify << QCoreApplication::applicationName() << uint(0) << nomIcone(icone) << titre << message
           << QStringList{QStringLiteral("default"), tr("Ouvrir")} << indications << duree;
    auto* attente = new QDBusPendingCallWatcher(bus.asyncCall(notify), this);
    connect(attente, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        const QDBusPendingReply<uint> reponse = *w;
        if (reponse.isValid())
            envoyees.insert(reponse.value());
        w->deleteLater();
    });
    return true;
}

void Notifications::actionInvoquee(uint id, const QString& cle)
{
    if (cle == QLatin1String("default") && envoyees.contains(id))
        emit clique();
}

void Notifications::fermee(uint id, uint)
{
    envoyees.remove(id);
}

} // namespace Orv
