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
// (orvane --toggle). Every request goes to the tray, which alone decides what applies. Until
// the tray exists (the program waits for a tray host) it answers too: nothing can start yet.
class BusAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.orvane.Orvane")
    Q_PROPERTY(QString State READ state)

public:
    BusAdaptor(QObject* parent, const QDBusConnection& connexion);

    void setTray(Tray* t);
    QString state() const;

public slots:
    void Start(const QDBusMessage& message);
    void Stop(const QDBusMessage& message);
    void Toggle(const QDBusMessage& message);
    void Calibrate(const QDBusMessage& message);
    void ShowPreview(const QDBusMessage& message);

private:
    // Sends the refusal as the error reply, when there is one.
    void repond(const QString& refus, const QDBusMessage& message);
    // The answer while there is no tray yet.
    static QString sansTray();
    void etatChange();

    Tray* tray = nullptr;
    QDBusConnection connexion;
    QString dernierEtat;
};

// The object /org/orvane/Orvane with its adaptor, registered on the session bus from the
// process's start, so that a second start finds an instance that answers while this one still
// waits for its tray. Nothing is registered where there is no session bus.
class Bus : public QObject {
    Q_OBJECT

public:
    explicit Bus(const QDBusConnection& connexion = QDBusConnection::sessionBus());
    ~Bus() override;

    // The tray the requests go to, once it exists; it outlives this object's use of it.
    void setTray(Tray* tray);

    bool publie() const { return enregistre; }

private:
    QDBusConnection connexion;
    BusAdaptor* adaptateur = nullptr;
    bool enregistre = false;
};

// orvane --start, --stop, --toggle: the method called on the running instance. Returns the
// process's exit code: 0 once the instance has done it; 1, after one French line on the
// standard error, when no instance answers or it refused. Needs a QCoreApplication.
int commandeDistante(const QString& methode);

} // namespace Orv
