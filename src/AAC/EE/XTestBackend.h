#pragma once

#include "AAC/EE/Events.h"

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

    void postMouseEvent(int type, const Position& position, int button) override;
    void postLegacyButton(const Position& position, bool down) override;

    // The process-wide instance the program posts through.
    static XTestBackend* defaultInstance();

private:
    bool ouvre();
    void mouvement(const Position& position);
    void bouton(unsigned int button, bool down);
    void termine();

    QMutex mutex;
    QByteArray nom;
    Display* display = nullptr;
    bool essaye = false;
};

} // namespace EE
} // namespace AAC
