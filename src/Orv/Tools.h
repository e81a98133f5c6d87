#pragma once

#include <QPoint>
#include <QString>
#include <QVector>

namespace Orv {
namespace Tools {

// Static helpers of the application shell; never instantiated.
class Divers {
public:
    virtual ~Divers() {}

    // Reads a calibration file: three points (x, y pairs of the six numbers), or an empty
    // list when the file cannot be opened. Missing or unreadable numbers read as 0.
    static QVector<QPoint> getPoints(const QString& path);
};

// Where the calibration files live; the one place that names them. Static only. With an
// empty racine (the default) the paths are relative, so they follow the working directory.
class Fichiers {
public:
    Fichiers() = delete;

    // The folder that holds calibrage/; empty means the working directory.
    static QString racine();
    static void setRacine(const QString& racine);

    static QString dossierCalibrage();
    static QString couleurs();
    static QString mouvement();
};

} // namespace Tools
} // namespace Orv
