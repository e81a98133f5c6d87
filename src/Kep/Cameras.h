#pragma once

#include <QString>
#include <QVector>

namespace Kep {

// One video capture node of the system.
struct CameraInfo {
    QString chemin; // /dev/videoN
    int index;      // N
    QString nom;    // the driver's card name
};

// The capture nodes, by index; metadata and output nodes are left out.
QVector<CameraInfo> listeCameras(const QString& dev = QStringLiteral("/dev"),
                                 const QString& sys = QStringLiteral("/sys/class/video4linux"));

} // namespace Kep
