// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QProcessEnvironment>
#include <QString>

namespace Orv {

// Where the tray could appear. Without a window system to connect to, Qt's platform plugins
// end the process (SIGABRT) while the QApplication is being built, and on a platform that
// draws into memory (offscreen, minimal) no one sees the tray nor the box that says it is
// missing: both are the no-tray case, told in one line on the standard error.
class Affichage {
public:
    virtual ~Affichage() {}

    // Before the QApplication exists: why none of the platforms Qt would try has a display to
    // connect to, or an empty string when one of them has.
    static QString manquant(const QProcessEnvironment& env);

    // Once the QApplication exists: whether the platform in use shows its windows to someone.
    static bool visible();
    // The platform in use, as Qt names it.
    static QString plateforme();

    // The no-tray case's line on the standard error, with its reason when there is one.
    static void signaleSansZone(const QString& raison = QString());
};

} // namespace Orv
