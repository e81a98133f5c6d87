// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "AAC/EE/EventBackend.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace AAC {
namespace EE {

// What the choice of a backend looks at.
struct Session {
    QString plateforme;          // the Qt platform in use: "xcb", "wayland", ...
    bool waylandDisplay = false; // WAYLAND_DISPLAY is set
    QString impose;              // --backend: "xtest", "uinput", empty = automatic
};

// The session of this process: QGuiApplication's platform and the environment.
Session sessionCourante(const QString& impose);

// Makes the backend of that name ("xtest", "uinput"), or null where this build has none. Only
// called for the backends the choice tries, in the order it tries them.
using Fabrique = std::function<std::unique_ptr<EventBackend>(const QString& nom)>;

// The backends of this build: uinput's device is made at once over the whole desktop (the
// union of the screens, where the mapping places its points), so call it on the GUI thread.
Fabrique fabriqueReelle();

// What the choice settled on. Owns every backend it made, so the uinput device lives as long.
struct Choix {
    EventBackend* backend = nullptr; // the one that can post; null when none can
    QStringList essayes;             // the names tried, in order
    QString message;                 // when none can post: why and what to do, in French
    std::vector<std::unique_ptr<EventBackend>> faits;
};

// The one choice: XTest in an X11 session, uinput in a Wayland session (the platform or
// WAYLAND_DISPLAY says so), the other one when the first cannot post. A backend forced by
// name is the only one tried.
Choix choisit(const Session& session, const Fabrique& fabrique);

// Makes the choice for this process, on the GUI thread at start-up, before any run needs a
// backend (a compositor takes a moment to adopt a new input device), and prints which one
// it is. It replaces any earlier choice; until libereChoix(), backendParDefaut() is the
// chosen backend. Returns whether one can post.
bool installeChoix(const QString& impose, const Fabrique& fabrique = fabriqueReelle());

// Destroys the backends of the choice, once nothing posts any more: the kernel then releases
// any button the uinput device still holds. backendParDefaut() is again the build's default.
void libereChoix();

// The backend the program posts through when nothing else was installed: the chosen one; the
// build's default before any choice is made (XTest where X11 is built in); when none can post,
// one that drops the events and says so once. Never null.
EventBackend* backendParDefaut();

// Empty when `backend` can post; else why not and what to do, in French, for a balloon.
QString empechement(EventBackend* backend);

} // namespace EE
} // namespace AAC
