// SPDX-License-Identifier: GPL-3.0-or-later
#include "Orv/Guide.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#if !defined(ORVANE_GUIDE_INSTALLE) || !defined(ORVANE_GUIDE_SOURCE) ||                            \
    !defined(ORVANE_GUIDE_RELATIF)
#error "the guide's places come from CMake"
#endif

namespace Orv {

QString cheminGuide()
{
    return cheminGuide(QCoreApplication::applicationDirPath());
}

QString cheminGuide(const QString& dossierProgramme)
{
    // Beside the program first: a package or an install under another prefix than the one
    // built for (DESTDIR, --prefix) keeps the same layout.
    const QStringList candidats{
        QDir(dossierProgramme).absoluteFilePath(QStringLiteral(ORVANE_GUIDE_RELATIF)),
        QStringLiteral(ORVANE_GUIDE_INSTALLE), QStringLiteral(ORVANE_GUIDE_SOURCE)};
    for (const QString& c : candidats)
        if (QFileInfo(c).isFile())
            return QDir::cleanPath(c);
    return QString();
}

} // namespace Orv
