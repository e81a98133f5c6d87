// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/BusSession.h"

#include "support/XSession.h"

#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <unistd.h>

namespace OrvTest {

namespace {

// Each session's own connection: a second session in one test must not share the first's.
QString nextConnectionName()
{
    static int count = 0;
    return QStringLiteral("orvane-test-bus-%1").arg(++count);
}
const int startTimeout = 20000;

} // namespace

// Starts the daemon, reads its address, then connects, with the hosts started in between when they
// are wanted. Nothing is thrown on failure: the reason goes into `failure`, the processes started
// so far are killed, and isUp() turns false, so a test checks that before it uses the bus.
BusSession::BusSession(bool withHosts, const QStringList& daemonArguments, bool withHost)
    : connectionName(nextConnectionName())
{
    int output = -1;
    const QStringList how =
        daemonArguments.isEmpty() ? QStringList{QStringLiteral("--session")} : daemonArguments;
    // --nofork keeps the daemon as the process started here, so that the pid kept is the one to
    // kill; --print-address=1 sends its address to the standard output, read below through
    // `output`.
    daemon = spawnReading(QStringList{QStringLiteral("dbus-daemon")} + how +
                              QStringList{QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                                          QStringLiteral("--print-address=1")},
                          {}, &output, QStringLiteral("/dev/null"));
    if (daemon <= 0) {
        failure = QStringLiteral("cannot start dbus-daemon");
        return;
    }
    busAddress = QString::fromLocal8Bit(readLine(output, startTimeout).trimmed());
    close(output);
    if (busAddress.isEmpty()) {
        // Its complaints (it cannot raise its file limit without privileges) are left out.
        failure = QStringLiteral(
            "dbus-daemon printed no bus address (is the dbus-daemon package installed?)");
        killAndReap(daemon);
        return;
    }

    if (!withHosts) {
        // The returned object can be dropped: Qt keeps the connection under its name until
        // disconnectFromBus, and connection() finds it again there.
        if (!QDBusConnection::connectToBus(busAddress, connectionName).isConnected()) {
            failure = QStringLiteral("cannot connect to the test's bus ") + busAddress;
            killAndReap(daemon);
        }
        return;
    }
    const QString program = qEnvironmentVariable("ORVANE_TEST_HOSTS");
    if (program.isEmpty() || access(program.toLocal8Bit().constData(), X_OK) != 0) {
        failure =
            QStringLiteral("ORVANE_TEST_HOSTS does not name the bus hosts program: ") + program;
        killAndReap(daemon);
        return;
    }
    // Points the hosts at this private bus instead of the one of the user's desktop.
    QStringList env{QStringLiteral("DBUS_SESSION_BUS_ADDRESS=") + busAddress};
    if (!withHost)
        env << QStringLiteral("ORVANE_TEST_SANS_HOTE=1");
    hosts = spawnReading({program}, env, &output);
    // Waits for the hosts to say "pret", so that no test talks to the watcher or the notification
    // server before they are up. When the program could not be started, the empty line fails the
    // same comparison below.
    const QByteArray ready = hosts > 0 ? readLine(output, startTimeout) : QByteArray();
    if (output >= 0)
        close(output);
    if (ready != "pret") {
        failure = QStringLiteral("the tray watcher and notification server did not start on ") +
                  busAddress;
        killAndReap(hosts);
        killAndReap(daemon);
        return;
    }
    if (!QDBusConnection::connectToBus(busAddress, connectionName).isConnected()) {
        failure = QStringLiteral("cannot connect to the test's bus ") + busAddress;
        killAndReap(hosts);
        killAndReap(daemon);
    }
}

BusSession::~BusSession()
{
    // The test's connection goes first and the daemon last, so that neither the test nor the hosts
    // lose the bus while still using it.
    QDBusConnection::disconnectFromBus(connectionName);
    killAndReap(hosts);
    killAndReap(daemon);
}

QDBusConnection BusSession::connection() const
{
    // Only looks the name up and opens nothing: if the constructor failed to connect, the result
    // is a connection that is not connected.
    return QDBusConnection(connectionName);
}

QDBusMessage BusSession::call(const QDBusMessage& message, int timeoutMs) const
{
    // A blocking call would stop this thread, and an object of the test's own process living on it
    // could then never answer. The wait lasts one second longer than the call's own timeout (21000
    // ms for the default 20000), so that D-Bus's own timeout error normally arrives first.
    QDBusPendingCall pending = connection().asyncCall(message, timeoutMs);
    if (!QTest::qWaitFor([&] { return pending.isFinished(); }, timeoutMs + 1000))
        return message.createErrorReply(QDBusError::Timeout, QStringLiteral("no reply in time"));
    return pending.reply();
}

QVariant BusSession::property(const QString& service, const QString& path, const QString& interface,
                              const QString& name) const
{
    QDBusMessage get = QDBusMessage::createMethodCall(
        service, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << interface << name;
    const QDBusMessage reply = call(get);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return QVariant();
    // Get wraps the value in a variant of its own, hence the unwrapping of a QDBusVariant.
    return qvariant_cast<QDBusVariant>(reply.arguments().first()).variant();
}

QStringList BusSession::items() const
{
    // A failed read gives an invalid QVariant, which becomes an empty list: no watcher and no item
    // look the same here.
    return property(QStringLiteral("org.kde.StatusNotifierWatcher"),
                    QStringLiteral("/StatusNotifierWatcher"),
                    QStringLiteral("org.kde.StatusNotifierWatcher"),
                    QStringLiteral("RegisteredStatusNotifierItems"))
        .toStringList();
}

qint64 BusSession::pidOf(const QString& service) const
{
    // The bus daemon answers this itself, so the process asked about need not be responsive.
    QDBusMessage ask = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"));
    ask << service;
    const QDBusMessage reply = call(ask);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return -1;
    return reply.arguments().first().toLongLong();
}

QString BusSession::itemOf(qint64 pid) const
{
    for (const QString& item : items()) {
        // From ":1.42/StatusNotifierItem" this keeps ":1.42". A service that has left the bus
        // gives -1 and so matches no real pid.
        const QString service = item.section(QLatin1Char('/'), 0, 0);
        if (pidOf(service) == pid)
            return item;
    }
    return QString();
}

QList<Notification> BusSession::notifications(const QString& sender) const
{
    const QDBusMessage ask = QDBusMessage::createMethodCall(
        QStringLiteral("org.orvane.Journal"), QStringLiteral("/Journal"),
        QStringLiteral("org.orvane.Journal"), QStringLiteral("Notifications"));
    const QDBusMessage reply = call(ask);
    QList<Notification> list;
    // An error also reads as no notification received.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return list;
    for (const QString& text : reply.arguments().first().toStringList()) {
        // Each string of the reply is one notification, written as a JSON object.
        const QJsonObject o = QJsonDocument::fromJson(text.toUtf8()).object();
        Notification n;
        n.sender = o.value(QLatin1String("sender")).toString();
        n.appName = o.value(QLatin1String("app_name")).toString();
        n.appIcon = o.value(QLatin1String("app_icon")).toString();
        n.summary = o.value(QLatin1String("summary")).toString();
        n.body = o.value(QLatin1String("body")).toString();
        for (const QJsonValue& a : o.value(QLatin1String("actions")).toArray())
            n.actions << a.toString();
        const QJsonObject hints = o.value(QLatin1String("hints")).toObject();
        // Absence needs its own value, since 0 is a real urgency (low). Going through QVariant
        // also reads a number kept as text, which QJsonValue::toInt would turn into 0.
        n.urgency = hints.contains(QLatin1String("urgency"))
                        ? hints.value(QLatin1String("urgency")).toVariant().toInt()
                        : -1;
        n.timeout = o.value(QLatin1String("expire_timeout")).toInt();
        if (sender.isEmpty() || n.sender == sender)
            list << n;
    }
    return list;
}

QList<Notification> BusSession::notificationsOf(qint64 pid) const
{
    // Each sender is looked up once, as pidOf costs a round trip on the bus: five notifications
    // from ":1.7" make one call. The lookup happens now, not when the notification came, so those
    // of a process that has since left the bus get -1 and are not found.
    QHash<QString, qint64> pids;
    QList<Notification> list;
    for (const Notification& n : notifications()) {
        if (!pids.contains(n.sender))
            pids.insert(n.sender, pidOf(n.sender));
        if (pids.value(n.sender) == pid)
            list << n;
    }
    return list;
}

} // namespace OrvTest
