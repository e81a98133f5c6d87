// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>

namespace Orv {

class Tray;

// The program's names on the session bus: the service a running instance owns (which also
// keeps a second one out), its object and its interface.
namespace NomsBus {
extern const char* const service;   // org.orvane.Orvane
extern const char* const objet;     // /org/orvane/Orvane
extern const char* const interface; // org.orvane.Orvane
// The error a method returns when it cannot apply now; its message is the tray's French text.
extern const char* const erreurRefus; // org.orvane.Orvane.Error.Refused
} // namespace NomsBus

// org.orvane.Orvane on the session bus: what the tray menu does, for programs and key bindings
// (orvane --toggle). Every request goes to the tray, which alone decides what applies.
class BusAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.orvane.Orvane")
    Q_PROPERTY(QString State READ state)

public:
    BusAdaptor(QObject* parent, Tray* tray, const QDBusConnection& connexion);

    QString state() const;

public slots:
    void Start(const QDBusMessage& message);
    void Stop(const QDBusMessage& message);
    void Toggle(const QDBusMessage& message);
    void Calibrate(const QDBusMessage& message);
    void ShowPreview();

private:
    // Sends the refusal as the error reply, when there is one.
    void repond(const QString& refus, const QDBusMessage& message);
    void etatChange();

    Tray* tray;
    QDBusConnection connexion;
    QString dernierEtat;
};

// The object /org/orvane/Orvane with its adaptor, registered on the session bus for the tray's
// life. Nothing is registered where there is no session bus.
class Bus : public QObject {
    Q_OBJECT

public:
    explicit Bus(Tray* tray, const QDBusConnection& connexion = QDBusConnection::sessionBus());
    ~Bus() override;

    bool publie() const { return enregistre; }

private:
    QDBusConnection connexion;
    bool enregistre = false;
};

// orvane --start, --stop, --toggle: the method called on the running instance. Returns the
// process's exit code: 0 once the instance has done it; 1, after one French line on the
// standard error, when no instance answers or it refused. Needs a QCoreApplication.
int commandeDistante(const QString& methode);

} // namespace Orv
