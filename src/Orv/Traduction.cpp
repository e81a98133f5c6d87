// SPDX-License-Identifier: GPL-3.0-or-later
#include "Orv/Traduction.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace Orv {

bool installeTraductionQt()
{
    // Owned by the application, so that it stays installed as long as there are texts to show.
    auto* qt = new QTranslator(QCoreApplication::instance());
    if (!qt->load(QLocale(QLocale::French, QLocale::France), QStringLiteral("qtbase"),
                  QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete qt;
        return false;
    }
    return QCoreApplication::installTranslator(qt);
}

} // namespace Orv
