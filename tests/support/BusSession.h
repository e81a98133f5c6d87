// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A private D-Bus session bus with the hosts of a StatusNotifier desktop on it (the tray
// watcher and a notification server that keeps what it is sent, tests/support/hosts), and the
// test's own view of the bus: the items the watcher knows, the notifications received, and
// calls that leave the event loop running, so that they also reach objects of the test's own
// process. The daemon and the hosts die with the test, even when it crashes.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QString>
#include <QStringList>

#include <sys/types.h>

namespace OrvTest {

// One Notify as the notification server received it.
struct Notification {
    QString sender; // the caller's unique bus name
    QString appName;
    QString appIcon;
    QString summary;
    QString body;
    QStringList actions;
    int urgency = -1; // the "urgency" hint; -1 when absent
    int timeout = 0;
};

class BusSession {
public:
    // withHosts false: the bare bus, for a test that starts a real desktop's panel and
    // notification daemon on it.
    // daemonArguments, when given, replace "--session" (a configuration file of the test's).
    // withHost false: the watcher says that no tray host has registered with it.
    explicit BusSession(bool withHosts = true, const QStringList& daemonArguments = {},
                        bool withHost = true);
    ~BusSession();
    BusSession(const BusSession&) = delete;
    BusSession& operator=(const BusSession&) = delete;

    bool isUp() const { return failure.isEmpty(); }
    QString error() const { return failure; }
    QString address() const { return busAddress; }
    QDBusConnection connection() const;

    // Waits for the reply while the event loop runs; an error reply when none comes in time.
    QDBusMessage call(const QDBusMessage& message, int timeoutMs = 20000) const;
    // A property through org.freedesktop.DBus.Properties.Get; invalid on error.
    QVariant property(const QString& service, const QString& path, const QString& interface,
                      const QString& name) const;

    // The items the watcher holds ("service/path"), read as a tray host reads them.
    QStringList items() const;
    // The item of the process, or empty.
    QString itemOf(qint64 pid) const;
    // The process behind a unique bus name, or -1.
    qint64 pidOf(const QString& service) const;
    // Every notification received so far, oldest first; only the sender's when one is given.
    QList<Notification> notifications(const QString& sender = QString()) const;
    // The notifications sent from any connection of the process, oldest first.
    QList<Notification> notificationsOf(qint64 pid) const;

private:
    QString connectionName;
    pid_t daemon = -1;
    pid_t hosts = -1;
    QString busAddress;
    QString failure;
};

// The session of a test started by ORVANE_SNI_TEST_MAIN or ORVANE_WAYLAND_TEST_MAIN.
BusSession* bus();
void setBus(BusSession* b);

} // namespace OrvTest
