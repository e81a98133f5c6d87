// SPDX-License-Identifier: GPL-3.0-or-later
#include "Orv/Affichage.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStringList>

#include <iostream>

namespace Orv {

namespace {

// The platforms Qt tries, in order: the ones asked for, or the default of Debian's build,
// which a Wayland session puts behind Wayland.
QStringList candidats(const QProcessEnvironment& env)
{
    QStringList noms;
    const QString demande = env.value(QStringLiteral("QT_QPA_PLATFORM"));
    for (const QString& entree : demande.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        noms << entree.section(QLatin1Char(':'), 0, 0).trimmed();
    noms.removeAll(QString());
    if (!noms.isEmpty())
        return noms;
    if (env.value(QStringLiteral("XDG_SESSION_TYPE")) == QLatin1String("wayland"))
        return {QStringLiteral("wayland"), QStringLiteral("xcb")};
    return {QStringLiteral("xcb")};
}

bool waylandJoignable(const QProcessEnvironment& env)
{
    if (!env.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty())
        return true;
    // The compositor's default socket, which the client library uses when nothing is named.
    const QString runtime = env.value(QStringLiteral("XDG_RUNTIME_DIR"));
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/wayland-0"));
}

} // namespace

QString Affichage::manquant(const QProcessEnvironment& env)
{
    QStringList vides;
    for (const QString& nom : candidats(env)) {
        if (nom == QLatin1String("xcb")) {
            if (!env.value(QStringLiteral("DISPLAY")).isEmpty())
                return QString();
            vides << QStringLiteral("DISPLAY");
        } else if (nom.startsWith(QLatin1String("wayland"))) {
            if (waylandJoignable(env))
                return QString();
            vides << QStringLiteral("WAYLAND_DISPLAY");
        } else {
            // Other platforms (offscreen, eglfs, vnc...) start without a display server.
            return QString();
        }
    }
    vides.removeDuplicates();
    return QCoreApplication::translate("Orv::Affichage", "aucun affichage n'est disponible (%1 %2)")
        .arg(vides.join(QCoreApplication::translate("Orv::Affichage", " et ")),
             vides.size() > 1 ? QCoreApplication::translate("Orv::Affichage", "sont vides")
                              : QCoreApplication::translate("Orv::Affichage", "est vide"));
}

QString Affichage::plateforme()
{
    return QGuiApplication::platformName();
}

bool Affichage::visible()
{
    const QString nom = plateforme();
    return nom != QLatin1String("offscreen") && nom != QLatin1String("minimal");
}

void Affichage::signaleSansZone(const QString& raison)
{
    QString ligne = QCoreApplication::translate(
        "Orv::Affichage", "orvane : impossible de détecter la zone de notification");
    if (!raison.isEmpty())
        ligne += QStringLiteral(", ") + raison;
    std::cerr << ligne.toLocal8Bit().constData() << std::endl;
}

} // namespace Orv
