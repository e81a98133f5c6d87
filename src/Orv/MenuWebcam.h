// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Kep/Cameras.h"

#include <QMenu>
#include <QString>
#include <QVector>

#include <functional>

class QActionGroup;

namespace Orv {

// The tray's "Webcam" submenu: the system's capture devices by name, the current source
// checked. Choosing one makes it the source of every later opening, the preview's and
// tracking's, and keeps it for the next starts. It is filled anew each time it opens, so that a
// camera plugged in meanwhile shows.
class MenuWebcam : public QMenu {
    Q_OBJECT

public:
    using Lister = std::function<QVector<Kep::CameraInfo>()>;

    // `lister` empty means the system's listing; `dev` is where the stable names of the nodes
    // are looked up (v4l/by-id).
    explicit MenuWebcam(QWidget* parent = nullptr, Lister lister = {},
                        const QString& dev = QStringLiteral("/dev"));

    // The source a start of the program opens: the command line's when one is given (for this
    // run only), else the one chosen last time, else camera 0.
    static QString sourceDemarrage(const QString& option);
    // The choice kept in the user's settings; empty when none was made.
    static QString sourceRetenue();

public slots:
    void remplit();

signals:
    // A camera was chosen; `source` is now the current source.
    void choisie(const QString& source);

private:
    void choisit(const Kep::CameraInfo& camera);
    bool estCourante(const Kep::CameraInfo& camera, const QString& courante) const;

    Lister lister;
    QString dev;
    QActionGroup* groupe;
};

} // namespace Orv
