// SPDX-License-Identifier: GPL-3.0-or-later
#include "Orv/Icones.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

namespace Orv {

namespace {

QIcon construit(const QString& chemin)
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

} // namespace

// Built once per picture: every QIcon made anew gets pixmaps of its own in the pixmap cache,
// which a tray that changes its icon at each Start and Stop would fill cycle after cycle.
QIcon icone(const QString& chemin)
{
    static QHash<QString, QIcon> faites;
    auto it = faites.find(chemin);
    if (it == faites.end())
        it = faites.insert(chemin, construit(chemin));
    return *it;
}

} // namespace Orv
