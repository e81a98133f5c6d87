// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "AAC/EE/EventBackend.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QRect>
#include <QSize>
#include <QString>

struct libevdev_uinput;

namespace AAC {
namespace EE {

// Posts the mouse events through a virtual input device of the kernel (uinput): one absolute
// pointer, as the tablets of emulators are, so that every compositor that reads its input
// devices itself (Wayland sessions, and Xorg too) moves its pointer. The device is made when
// the backend is constructed, since a compositor takes a moment to adopt a new device, and
// goes when it is destroyed; the kernel then releases any button it still holds, even when
// the process is killed.
class UinputBackend : public EventBackend {
public:
    // The name the device carries, by which a person finds it among the input devices.
    static const char* const NOM_PERIPHERIQUE;

    // `bureau` is the whole desktop the positions are in, in global pixels (the union of the
    // screens): a compositor spreads an absolute device over its whole layout, so the device's
    // axes span it and a position is placed in it.
    explicit UinputBackend(const QRect& bureau,
                           const QString& chemin = QStringLiteral("/dev/uinput"));
    // A desktop of one screen of that size, at the origin.
    explicit UinputBackend(const QSize& ecran,
                           const QString& chemin = QStringLiteral("/dev/uinput"));
    ~UinputBackend() override;
    UinputBackend(const UinputBackend&) = delete;
    UinputBackend& operator=(const UinputBackend&) = delete;

    QString nom() const override;
    // Whether the device exists.
    bool isAvailable() override;
    void postMouseEvent(TypeEvenement type, const Position& position, Bouton button) override;
    void postLegacyButton(const Position& position, bool down) override;

    // Why the device could not be made, in French; empty when it exists.
    QString erreur() const;
    // The errno behind erreur() (ENOENT: no uinput in the kernel; EACCES: no access), 0 if none.
    int codeErreur() const;
    // The device's event node (/dev/input/eventN), empty when it does not exist.
    QString noeud() const;

    // The least time between two button events, in ms (Reglages::ECART_BOUTONS_UINPUT_MS);
    // a button event that would come sooner waits.
    void setEcartBoutons(int ms);

private:
    void ecrit(unsigned int type, unsigned int code, int value);
    // Before a button event, outside the mutex: waits for the rest of the gap since the last one.
    void espaceBouton();
    bool pret(); // under the mutex: the device exists, or one line has said why not

    mutable QMutex mutex;
    const QRect bureau;
    int ecartBoutons;
    QElapsedTimer dernierBouton;
    libevdev_uinput* peripherique = nullptr;
    int fd = -1;
    QString texteErreur;
    int code = 0;
    QString chemin;
    bool signale = false;
};

} // namespace EE
} // namespace AAC
