// SPDX-License-Identifier: GPL-3.0-or-later
#include "Orv/Notifications.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QVariantMap>

#include <algorithm>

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
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.connect(service, chemin, service, QStringLiteral("ActionInvoked"), this,
                SLOT(actionInvoquee(uint, QString)));
    bus.connect(service, chemin, service, QStringLiteral("NotificationClosed"), this,
                SLOT(fermee(uint, uint)));
}

bool Notifications::itemDeQt()
{
    // Seen rather than foretold, since what makes Qt take that way differs between its
    // versions: an item of this process among those the watcher holds ("service/path").
    const QString watcher = QStringLiteral("org.kde.StatusNotifierWatcher");
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusConnectionInterface* noms = bus.interface();
    if (!noms || !noms->isServiceRegistered(watcher))
        return false;
    QDBusMessage get = QDBusMessage::createMethodCall(
        watcher, QStringLiteral("/StatusNotifierWatcher"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << watcher << QStringLiteral("RegisteredStatusNotifierItems");
    const QDBusMessage reponse = bus.call(get, QDBus::Block, 1000);
    if (reponse.type() != QDBusMessage::ReplyMessage || reponse.arguments().isEmpty())
        return false;
    const QStringList items =
        qvariant_cast<QDBusVariant>(reponse.arguments().first()).variant().toStringList();
    const uint moi = uint(QCoreApplication::applicationPid());
    return std::any_of(items.cbegin(), items.cend(), [&](const QString& item) {
        const QString service = item.section(QLatin1Char('/'), 0, 0);
        const QDBusReply<uint> pid = noms->servicePid(service);
        return pid.isValid() && pid.value() == moi;
    });
}

bool Notifications::parLeBus() const
{
    // Without any tray to draw Qt's balloon at, a notification server is the one left.
    return itemDeQt() || !QSystemTrayIcon::isSystemTrayAvailable();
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
