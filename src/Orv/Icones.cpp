// SPDX-License-Identifier: GPL-3.0-or-later
#include "Orv/Icones.h"

#include <QDir>
#include <QFileInfo>

namespace Orv {

QIcon icone(const QString& chemin)
{
    QIcon icon(chemin);
    const QFileInfo base(chemin);
    const QDir dossier = base.dir();
    // The sizes are the numbered folders, so a new size needs only its files.
    for (const QString& taille : dossier.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool nombre = false;
        const int n = taille.toInt(&nombre);
        const QString fichier = dossier.filePath(taille + QLatin1Char('/') + base.fileName());
        if (nombre && QFileInfo::exists(fichier))
            icon.addFile(fichier, QSize(n, n));
    }
    return icon;
}

} // namespace Orv
