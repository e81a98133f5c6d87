// SPDX-License-Identifier: GPL-3.0-or-later
// What a StatusNotifier desktop offers on its session bus, and no more: a tray watcher
// (org.kde.StatusNotifierWatcher) that says a host is there, and a notification server
// (org.freedesktop.Notifications) that keeps every Notify it gets. A test starts it on its own
// bus; it writes "pret" on standard output once both names are held, and the test reads the
// notifications back through org.orvane.Journal.Notifications.
//
// It runs in a process of its own because Qt's tray asks the watcher with blocking calls: a
// watcher served by the same thread would never answer.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QVariantMap>

#include <cstdio>

namespace {

const QString serviceWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString serviceNotifications = QStringLiteral("org.freedesktop.Notifications");
const QString serviceJournal = QStringLiteral("org.orvane.Journal");

class Watcher : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    // Qt reads these through introspection: without them declared, it sees no host.
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredItems)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)

public:
    explicit Watcher(const QDBusConnection& bus)
        : owners(QString(), bus, QDBusServiceWatcher::WatchForUnregistration)
    {
        connect(&owners, &QDBusServiceWatcher::serviceUnregistered, this, &Watcher::ownerGone);
    }

    QStringList registeredItems() const { return items; }
    // ORVANE_TEST_SANS_HOTE: a watcher that no host has registered with yet.
    bool hostRegistered() const { return !qEnvironmentVariableIsSet("ORVANE_TEST_SANS_HOTE"); }
    int protocolVersion() const { return 0; }

public slots:
    // An item gives its service name (its object is then /StatusNotifierItem) or its object
    // path on the caller's connection.
    void RegisterStatusNotifierItem(const QString& serviceOrPath)
    {
        const QString sender = message().service();
        QString service = serviceOrPath;
        QString path = QStringLiteral("/StatusNotifierItem");
        if (serviceOrPath.startsWith(QLatin1Char('/'))) {
            service = sender;
            path = serviceOrPath;
        }
        const QString item = service + path;
        if (items.contains(item))
            return;
        items << item;
        owners.addWatchedService(service);
        emit StatusNotifierItemRegistered(item);
    }

    void RegisterStatusNotifierHost(const QString&) { emit StatusNotifierHostRegistered(); }

signals:
    void StatusNotifierItemRegistered(const QString& item);
    void StatusNotifierItemUnregistered(const QString& item);
    void StatusNotifierHostRegistered();
    void StatusNotifierHostUnregistered();

private slots:
    void ownerGone(const QString& service)
    {
        const QString prefix = service + QLatin1Char('/');
        for (int i = items.size() - 1; i >= 0; --i) {
            if (items[i].startsWith(prefix)) {
                const QString item = items.takeAt(i);
                emit StatusNotifierItemUnregistered(item);
            }
        }
        owners.removeWatchedService(service);
    }

private:
    QDBusServiceWatcher owners;
    QStringList items;
};

class NotificationServer : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    // One JSON object per Notify, in the order they came.
    QStringList journal;

public slots:
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon,
                const QString& summary, const QString& body, const QStringList& actions,
                const QVariantMap& hints, int expireTimeout)
    {
        QJsonObject hintValues;
        for (auto it = hints.cbegin(); it != hints.cend(); ++it) {
            // Pictures are kept by their presence only.
            const QVariant v = it.value();
            // A byte (the urgency's type) is a number, not a character.
            if (v.typeId() == QMetaType::UChar)
                hintValues.insert(it.key(), int(v.toUInt()));
            else
                hintValues.insert(it.key(), v.canConvert<QString>() ? QJsonValue::fromVariant(v)
                                                                    : QJsonValue(v.typeName()));
        }
        QJsonObject record{{"sender", message().service()},
                           {"app_name", appName},
                           {"replaces_id", qint64(replacesId)},
                           {"app_icon", appIcon},
                           {"summary", summary},
                           {"body", body},
                           {"actions", QJsonArray::fromStringList(actions)},
                           {"hints", hintValues},
                           {"expire_timeout", expireTimeout}};
        journal << QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact));
        return ++lastId;
    }

    QStringList GetCapabilities() { return {QStringLiteral("body")}; }

    QString GetServerInformation(QString& vendor, QString& version, QString& protocolVersion)
    {
        vendor = QStringLiteral("Orvane");
        version = QStringLiteral("1");
        protocolVersion = QStringLiteral("1.2");
        return QStringLiteral("orvane-test-notifications");
    }

    void CloseNotification(uint id) { emit NotificationClosed(id, 3); }

signals:
    void NotificationClosed(uint id, uint reason);
    void ActionInvoked(uint id, const QString& actionKey);

private:
    uint lastId = 0;
};

class Journal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.orvane.Journal")

public:
    explicit Journal(const NotificationServer* n) : notifications(n) {}

public slots:
    QStringList Notifications() const { return notifications->journal; }

private:
    const NotificationServer* notifications;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "no session bus: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }
    const auto all = QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                     QDBusConnection::ExportAllProperties;
    Watcher watcher(bus);
    NotificationServer notifications;
    Journal journal(&notifications);
    if (!bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher, all) ||
        !bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &notifications,
                            all) ||
        !bus.registerObject(QStringLiteral("/Journal"), &journal, all)) {
        std::fprintf(stderr, "cannot register the objects\n");
        return 1;
    }
    for (const QString& name : {serviceWatcher, serviceNotifications, serviceJournal}) {
        if (!bus.registerService(name)) {
            std::fprintf(stderr, "cannot own %s: %s\n", qPrintable(name),
                         qPrintable(bus.lastError().message()));
            return 1;
        }
    }
    std::printf("pret\n");
    std::fflush(stdout);
    return app.exec();
}

#include "BusHosts.moc"
