// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QVector>

namespace Kep {

// One camera the system offers: a V4L2 node that can capture video.
struct CameraInfo {
    QString chemin; // /dev/videoN
    int index;      // N
    QString nom;    // the driver's card name
};

// The video capture nodes under `dev`, as `sys` (the kernel's video4linux class) lists them,
// ordered by index. Nodes that cannot capture video, such as the metadata node most webcams
// add beside their capture node, are left out, as are nodes that cannot be opened.
QVector<CameraInfo> listeCameras(const QString& dev = QStringLiteral("/dev"),
                                 const QString& sys = QStringLiteral("/sys/class/video4linux"));

// `chemin` with its links resolved, or as it is when it names nothing.
QString cheminCanonique(const QString& chemin);

// A name of the node that stays when cameras are plugged in another order: its v4l/by-id link
// under `dev` when it has one, else the node itself.
QString cheminStable(const QString& chemin, const QString& dev = QStringLiteral("/dev"));

} // namespace Kep
