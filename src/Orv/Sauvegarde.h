// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace Orv {

// What the calibration writers do around their save file, so that a save survives a power
// cut and a killed save leaves nothing behind for long.
class Sauvegarde {
public:
    virtual ~Sauvegarde() {}

    // The save file (QSaveFile) renames a complete temporary file over the old one; if the
    // process is killed between making that name and the rename, the temporary file stays,
    // named after the file with a dot and six letters or digits. Removes those of `chemin`,
    // and only those; returns how many were removed.
    static int effaceRestes(const QString& chemin);

    // Makes the rename of a committed save durable: the save file syncs the data, but the
    // new name lives in the folder until the folder itself is synced.
    static bool synchroniseDossier(const QString& chemin);
};

} // namespace Orv
