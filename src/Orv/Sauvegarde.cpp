// SPDX-License-Identifier: GPL-3.0-or-later
#include "Orv/Sauvegarde.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <fcntl.h>
#include <unistd.h>

namespace Orv {

// Handles what surrounds a save: effaceRestes deletes leftover temporaries by name, and
// synchroniseDossier, called after the commit, flushes the folder. Do not call effaceRestes while
// a save of the same file is open, since its live temporary matches too.
int Sauvegarde::effaceRestes(const QString& chemin)
{
    const QFileInfo cible(chemin);
    // Escaped and anchored, so for "a.orv" the name "a.orv.Ab12Cd" matches but "a.orv" and
    // "a.orv.old" stay.
    const QRegularExpression reste(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(cible.fileName()) + QStringLiteral("\\.[A-Za-z0-9]{6}")));
    int effaces = 0;
    const QDir dossier = cible.absoluteDir();
    const QStringList noms = dossier.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& nom : noms) {
        if (reste.match(nom).hasMatch() && QFile::remove(dossier.filePath(nom)))
            ++effaces;
    }
    return effaces;
}

bool Sauvegarde::synchroniseDossier(const QString& chemin)
{
    const QByteArray dossier = QFile::encodeName(QFileInfo(chemin).absolutePath());
    const int fd = open(dossier.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = fsync(fd) == 0;
    close(fd);
    return ok;
}

} // namespace Orv
