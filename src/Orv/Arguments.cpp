// SPDX-License-Identifier: GPL-3.0-or-later
#include "Orv/Arguments.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QLatin1Char>

namespace Orv {

namespace {

// The option an argument belongs to: itself for "--nom=valeur", else the one before it when
// that is an option. Empty when it stands alone.
QString optionDe(const QStringList& arguments, int i)
{
    const QString& a = arguments.at(i);
    if (a.startsWith(QLatin1Char('-')) && a.contains(QLatin1Char('=')))
        return a.left(a.indexOf(QLatin1Char('=')));
    // Index 0 is the program's name, so the search starts after it. An option with "=" already
    // carries its value and does not claim the next argument. Only the dash is looked at, not
    // whether the option takes a value.
    if (i > 1 && arguments.at(i - 1).startsWith(QLatin1Char('-')) &&
        !arguments.at(i - 1).contains(QLatin1Char('=')))
        return arguments.at(i - 1);
    return QString();
}

} // namespace

// The list is filled to the end even on failure, and erreur is written only then.
bool litArguments(int argc, char** argv, QStringList* arguments, QString* erreur)
{
    arguments->clear();
    int illisible = -1;
    for (int i = 0; i < argc; ++i) {
        const QByteArray octets(argv[i]);
        const QString texte = QString::fromLocal8Bit(octets);
        // Decoding replaces invalid bytes, so encoding again gives different ones: in UTF-8, a
        // lone 0xE9 comes back as three bytes. Only the first such argument is kept for the
        // message.
        if (illisible < 0 && texte.toLocal8Bit() != octets)
            illisible = i;
        arguments->append(texte);
    }
    if (illisible < 0)
        return true;
    const QString option = optionDe(*arguments, illisible);
    const QString quoi =
        option.isEmpty()
            ? QCoreApplication::translate("Orv::Arguments", "l'argument n° %1").arg(illisible)
            : QCoreApplication::translate("Orv::Arguments", "la valeur de l'option %1").arg(option);
    *erreur = QCoreApplication::translate("Orv::Arguments",
                                          "orvane : %1 contient des octets qui ne forment pas un "
                                          "texte UTF-8 ; renommez ce fichier ou ce dossier, ou "
                                          "donnez-en un autre.\n")
                  .arg(quoi);
    return false;
}

} // namespace Orv
