// SPDX-License-Identifier: GPL-3.0-or-later
#include "Orv/Bus.h"

#include "Orv/Tray.h"

#include <QCoreApplication>
#include <QDBusError>
#include <QStringList>
#include <QVariantMap>

#include <cstdio>

namespace Orv {

namespace NomsBus {
// Holds both ends of the program's D-Bus interface. On the serving side, Bus registers itself as
// the object and its child adaptor passes each request to the tray, turning a non-empty refusal
// text into an error reply and a changed state into a signal. On the calling side,
// commandeDistante() sends one method call to that object and turns the reply into an exit code.
// Requests are answered before setTray() too, from fixed fallbacks.
const char* const service = "org.orvane.Orvane";
const char* const objet = "/org/orvane/Orvane";
const char* const interface = "org.orvane.Orvane";
const char* const erreurRefus = "org.orvane.Orvane.Error.Refused";
} // namespace NomsBus

// state() can run in this list because members initialise in declaration order: tray is already
// null, so dernierEtat begins as the uncalibrated name.
BusAdaptor::BusAdaptor(QObject* parent, const QDBusConnection& connexion)
    : QDBusAbstractAdaptor(parent), connexion(connexion), dernierEtat(state())
{
}

void BusAdaptor::setTray(Tray* t)
{
    tray = t;
    connect(tray, &Tray::etatChange, this, &BusAdaptor::etatChange);
    // Called once by hand, as the tray may already differ from the state published so far; if the
    // names match, nothing is sent.
    etatChange();
}

QString BusAdaptor::state() const
{
    // Before the tray, nothing can be started: as when uncalibrated.
    return Tray::nomEtat(tray ? tray->etat() : Tray::Etat::NON_CALIBRE);
}

QString BusAdaptor::sansTray()
{
    return QCoreApplication::translate("Orv::Bus", "Orvane attend encore la zone de notification.");
}

void BusAdaptor::repond(const QString& refus, const QDBusMessage& message)
{
    // An empty text means the request was accepted: returning here leaves Qt to send its ordinary
    // empty reply.
    if (refus.isEmpty())
        return;
    // Turns off Qt's automatic reply, so that the caller gets the error as its one answer.
    message.setDelayedReply(true);
    connexion.send(message.createErrorReply(QString::fromLatin1(NomsBus::erreurRefus), refus));
}

void BusAdaptor::Start(const QDBusMessage& message)
{
    repond(tray ? tray->demarre() : sansTray(), message);
}

void BusAdaptor::Stop(const QDBusMessage& message)
{
    // Without a tray nothing is running, so a stop succeeds instead of being refused as the other
    // requests are.
    repond(tray ? tray->arrete() : QString(), message);
}

void BusAdaptor::Toggle(const QDBusMessage& message)
{
    repond(tray ? tray->bascule() : sansTray(), message);
}

void BusAdaptor::Calibrate(const QDBusMessage& message)
{
    repond(tray ? tray->calibre() : sansTray(), message);
}

void BusAdaptor::ShowPreview(const QDBusMessage& message)
{
    if (tray)
        tray->montreApercu();
    else
        repond(sansTray(), message);
}

void BusAdaptor::etatChange()
{
    const QString etat = state();
    // The tray's signal may come without a change of name; comparing with the last name sent keeps
    // repeats off the bus.
    if (etat == dernierEtat)
        return;
    dernierEtat = etat;
    // Qt sends no PropertiesChanged by itself: the standard signal, with the new value.
    QDBusMessage signal = QDBusMessage::createSignal(
        QString::fromLatin1(NomsBus::objet), QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("PropertiesChanged"));
    // The three arguments the signal requires: the interface, the changed values, and the
    // invalidated names, none here since the value is included.
    signal << QString::fromLatin1(NomsBus::interface)
           << QVariantMap{{QStringLiteral("State"), etat}} << QStringList();
    connexion.send(signal);
}

Bus::Bus(const QDBusConnection& connexion) : QObject(nullptr), connexion(connexion)
{
    // With no connection, adaptateur stays null and enregistre false, which turns setTray() and
    // the destructor into no-ops. The parameter hides the member, hence this->.
    if (!this->connexion.isConnected())
        return;
    // The adaptor has to be a child of the registered object, since ExportAdaptors looks for it
    // there; the parent also deletes it.
    adaptateur = new BusAdaptor(this, this->connexion);
    enregistre = this->connexion.registerObject(QString::fromLatin1(NomsBus::objet), this,
                                                QDBusConnection::ExportAdaptors);
}

void Bus::setTray(Tray* tray)
{
    if (adaptateur)
        adaptateur->setTray(tray);
}

Bus::~Bus()
{
    if (enregistre)
        connexion.unregisterObject(QString::fromLatin1(NomsBus::objet));
}

namespace {

int appelleInstance(const QDBusConnection& bus, const QString& methode)
{
    const auto echec = [](const QString& texte) {
        std::fprintf(stderr, "%s\n", texte.toLocal8Bit().constData());
        return 1;
    };
    if (!bus.isConnected())
        return echec(QCoreApplication::translate(
            "Orv::Bus", "orvane : Orvane n'est pas lancé (aucun bus de session ne répond)."));
    QDBusMessage appel = QDBusMessage::createMethodCall(
        QString::fromLatin1(NomsBus::service), QString::fromLatin1(NomsBus::objet),
        QString::fromLatin1(NomsBus::interface), methode);
    // The instance answers at once (a stop waits for nothing); a hung one is not waited for
    // long.
    const QDBusMessage reponse = bus.call(appel, QDBus::Block, 10000);
    if (reponse.type() == QDBusMessage::ReplyMessage)
        return 0;
    // Tested before the generic error types: a name of the program's own maps to none of them and
    // would end in the "not running" message below.
    if (reponse.errorName() == QLatin1String(NomsBus::erreurRefus))
        return echec(QStringLiteral("orvane : ") + reponse.errorMessage());
    const QDBusError::ErrorType type = QDBusError(reponse).type();
    if (type == QDBusError::NoReply || type == QDBusError::Timeout)
        return echec(QCoreApplication::translate("Orv::Bus",
                                                 "orvane : Orvane est lancé mais ne répond pas."));
    return echec(QCoreApplication::translate("Orv::Bus", "orvane : Orvane n'est pas lancé."));
}

} // namespace

int commandeDistante(const QString& methode)
{
    // A connection of its own, closed before the application object goes: the shared one
    // would still be delivering the bus's greetings while the process ends, and say so.
    const QString nom = QStringLiteral("orvane-commande");
    // The connection object is a temporary that is gone when this statement ends, so disconnecting
    // by name below is not held back by a remaining reference.
    const int code =
        appelleInstance(QDBusConnection::connectToBus(QDBusConnection::SessionBus, nom), methode);
    QDBusConnection::disconnectFromBus(nom);
    return code;
}

} // namespace Orv
