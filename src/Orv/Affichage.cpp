// SPDX-License-Identifier: GPL-3.0-or-later
#include "Orv/Affichage.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStringList>

#include <iostream>

#ifdef ORVANE_HAVE_X11
#include <X11/Xlib.h>
#endif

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

// Qt's X11 platform ends the process when the server named does not answer (a display left
// from an ended session, a server that refuses the connection): asked first, the same way.
bool xRepond(const QString& affichage)
{
#ifdef ORVANE_HAVE_X11
    Display* dpy = XOpenDisplay(affichage.toLocal8Bit().constData());
    if (!dpy)
        return false;
    XCloseDisplay(dpy);
    return true;
#else
    Q_UNUSED(affichage);
    return true;
#endif
}

} // namespace

QString Affichage::manquant(const QProcessEnvironment& env)
{
    QStringList vides;
    QStringList muets;
    for (const QString& nom : candidats(env)) {
        if (nom == QLatin1String("xcb")) {
            const QString affichage = env.value(QStringLiteral("DISPLAY"));
            if (affichage.isEmpty())
                vides << QStringLiteral("DISPLAY");
            else if (xRepond(affichage))
                return QString();
            else
                muets << QCoreApplication::translate("Orv::Affichage", "DISPLAY (%1) ne répond pas")
                             .arg(affichage);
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
    muets.removeDuplicates();
    QStringList raisons;
    if (!vides.isEmpty())
        raisons << (vides.size() > 1
                        ? QCoreApplication::translate("Orv::Affichage", "%1 sont vides")
                        : QCoreApplication::translate("Orv::Affichage", "%1 est vide"))
                       .arg(vides.join(QCoreApplication::translate("Orv::Affichage", " et ")));
    raisons << muets;
    return QCoreApplication::translate("Orv::Affichage", "aucun affichage n'est disponible (%1)")
        .arg(raisons.join(QStringLiteral(", ")));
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
