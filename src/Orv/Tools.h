// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPoint>
#include <QString>
#include <QVector>

namespace Orv {
namespace Tools {

// The two calibrations, each kept in a file of its own.
enum class Calibrage { COULEURS, MOUVEMENT };

// What a calibration file holds, as the checking reader sees it.
enum class EtatCalibrage {
    VALIDE,    // six integers laid out as the wizard writes them
    ABSENT,    // no file at that path
    ILLISIBLE, // not a regular file (directory, FIFO, device, socket) or not readable
    ENDOMMAGE  // readable, but not six integers that fit in int, colours out of range, or
               // movement marks that cannot be tracked with (see verifieMarques)
};

// Whether three movement marks can be tracked with.
enum class DefautMarques {
    AUCUN,
    TROP_PROCHES, // two marks closer than AAC::Reglages::ECART_MIN_MARQUES
    TROP_ETALEES  // the origin offset reaches the display's width or height
};

// Static helpers of the application shell; never instantiated.
class Divers {
public:
    virtual ~Divers() {}

    // Reads a calibration file: three points (x, y pairs of the six numbers), or an empty
    // list when the file cannot be opened. Missing or unreadable numbers read as 0. Only
    // regular files are opened, and without waiting: a FIFO or a device cannot be opened.
    static QVector<QPoint> getPoints(const QString& path);

    // Reads and checks a calibration file. When it is VALIDE, `points` (if given) receives the
    // same three points getPoints gives; otherwise it is emptied. A colour file must hold
    // three intervals, lowest first, with ends the colour search can write (0 to 255, and up
    // to two beyond either end); a movement file, marks that verifieMarques accepts.
    static EtatCalibrage verifiePoints(const QString& path, Calibrage nature,
                                       QVector<QPoint>* points = nullptr);

    // The check a movement file's marks pass, for the reader and for the wizard's save.
    static DefautMarques verifieMarques(const QVector<QPoint>& marques);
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
