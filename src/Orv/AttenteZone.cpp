// SPDX-License-Identifier: GPL-3.0-or-later
#include "Orv/AttenteZone.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QGuiApplication>

#ifdef ORVANE_HAVE_X11
#include <X11/Xlib.h>
#endif

namespace Orv {

namespace {

// Detects a tray host by two independent checks, an X selection owner and a D-Bus property, and
// turns repeated looks into signals. attend() arms a one-shot deadline and a repeating timer whose
// ticks run regarde(). The first successful look stops both timers; the deadline stops neither the
// ticks nor the looking.
const char* const serviceWatcher = "org.kde.StatusNotifierWatcher";

// A bus that answers at once: these are asked from the GUI thread.
constexpr int DELAI_BUS_MS = 1000;

} // namespace

AttenteZone::AttenteZone(QObject* parent) : QObject(parent)
{
    sonde.setInterval(PERIODE_MS);
    connect(&sonde, &QTimer::timeout, this, &AttenteZone::regarde);
    limite.setSingleShot(true);
    connect(&limite, &QTimer::timeout, this, &AttenteZone::expiree);
}

bool AttenteZone::xembed()
{
#ifdef ORVANE_HAVE_X11
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return false;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    Display* dpy = x11 ? x11->display() : nullptr;
    if (!dpy)
        return false;
    // The name carries the default screen's number: screen 0 gives _NET_SYSTEM_TRAY_S0.
    const QByteArray nom = "_NET_SYSTEM_TRAY_S" + QByteArray::number(DefaultScreen(dpy));
    const Atom selection = XInternAtom(dpy, nom.constData(), False);
    return XGetSelectionOwner(dpy, selection) != None;
#else
    return false;
#endif
}

bool AttenteZone::watcher()
{
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    // isServiceRegistered does not start a service that the bus could activate.
    return bus && bus->isServiceRegistered(QString::fromLatin1(serviceWatcher));
}

bool AttenteZone::statusNotifier()
{
    // Asking first keeps the Get below from activating an absent service.
    if (!watcher())
        return false;
    QDBusMessage get = QDBusMessage::createMethodCall(
        QString::fromLatin1(serviceWatcher), QStringLiteral("/StatusNotifierWatcher"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QString::fromLatin1(serviceWatcher) << QStringLiteral("IsStatusNotifierHostRegistered");
    const QDBusMessage reply = QDBusConnection::sessionBus().call(get, QDBus::Block, DELAI_BUS_MS);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    // Properties.Get wraps its result in a D-Bus variant, hence the unwrapping before toBool().
    return qvariant_cast<QDBusVariant>(reply.arguments().first()).variant().toBool();
}

void AttenteZone::attend(int delaiMs)
{
    // Both timers start before the first look, because that look may stop them: a host already
    // there makes apparue() fire inside this call.
    limite.start(delaiMs);
    sonde.start();
    regarde();
}

void AttenteZone::arrete()
{
    sonde.stop();
    limite.stop();
}

void AttenteZone::regarde()
{
    if (!presente())
        return;
    // Stopped before the signal, so a slot that calls attend() again keeps its new timers.
    arrete();
    emit apparue();
}

} // namespace Orv
