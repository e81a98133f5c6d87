// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "AAC/EE/EventBackend.h"
#include "AAC/EE/x11/Gardien.h"

#include <QByteArray>
#include <QMutex>

typedef struct _XDisplay Display;

namespace AAC {
namespace EE {

// Posts the mouse events to the X server through the XTest extension, so that the server
// treats them as coming from a real pointing device. The connection is opened at the first
// event, once; without a display or without XTest, events are dropped and one line says so.
class XTestBackend : public EventBackend {
public:
    // An empty name means the DISPLAY of the environment.
    explicit XTestBackend(const QByteArray& displayName = QByteArray());
    ~XTestBackend() override;
    XTestBackend(const XTestBackend&) = delete;
    XTestBackend& operator=(const XTestBackend&) = delete;

    QString nom() const override;
    // Opens the connection if not tried yet: true when the display answered and has XTEST.
    bool isAvailable() override;
    void postMouseEvent(TypeEvenement type, const Position& position, Bouton button) override;
    void postLegacyButton(const Position& position, bool down) override;

    // The process-wide instance the program posts through.
    static XTestBackend* defaultInstance();

private:
    bool ouvre();
    void mouvement(const Position& position);
    void bouton(unsigned int button, bool down);
    void termine();

    // Releases, after the server has them, told to the guardian.
    void ditRelachements();

    QMutex mutex;
    Gardien gardien;
    unsigned int relachements = 0; // X buttons released since the last sync, as bits
    QByteArray affichage;          // the display name asked for, empty for DISPLAY
    Display* display = nullptr;
    bool essaye = false;
};

} // namespace EE
} // namespace AAC
