// SPDX-License-Identifier: GPL-3.0-or-later
#include "Orv/Affichage.h"
#include "Orv/Arguments.h"
#include "Orv/Descripteurs.h"
#include "Orv/Donnees.h"
#include "Orv/Engine.h"
#include "Orv/Options.h"
#include "Orv/Signaux.h"
#include "Orv/Traduction.h"

#include <QApplication>

#include <opencv2/core/utils/logger.hpp>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    // Before anything opens a file or a connection, which would otherwise take a closed 1 or 2.
    Orv::ouvreDescripteursStandard();

    // Read before the application exists, so that --help and --version need no display.
    QStringList arguments;
    QString illisible;
    if (!Orv::litArguments(argc, argv, &arguments, &illisible)) {
        std::fputs(illisible.toLocal8Bit().constData(), stderr);
        return 2;
    }
    const Orv::LigneDeCommande ligne = Orv::litLigneDeCommande(arguments);
    if (!ligne.lancer) {
        std::fputs(ligne.sortie.toLocal8Bit().constData(), stdout);
        std::fputs(ligne.erreur.toLocal8Bit().constData(), stderr);
        return ligne.code;
    }

    // With no display to connect to, Qt would abort while building the application object.
    const QString sansAffichage =
        Orv::Affichage::manquant(ligne.environnementQt(QProcessEnvironment::systemEnvironment()));
    if (!sansAffichage.isEmpty()) {
        Orv::Affichage::signaleSansZone(sansAffichage);
        return 0;
    }

    // The program says itself, in French, when a camera or a clip cannot be opened; OpenCV's
    // own lines are for whoever asks for them with OPENCV_LOG_LEVEL.
    if (!std::getenv("OPENCV_LOG_LEVEL"))
        cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);

    QApplication app(argc, argv);
    Orv::installeTraductionQt();
    // Where QSettings keeps the user's choices: ~/.config/Orvane/orvane.conf.
    QCoreApplication::setOrganizationName(QStringLiteral("Orvane"));
    QCoreApplication::setApplicationName(QStringLiteral("orvane"));
    // The menu entry's id: Wayland compositors and panels match the windows to it (app_id).
    QGuiApplication::setDesktopFileName(QStringLiteral("org.orvane.orvane"));
    // The program lives in the tray: closing the calibration window or a balloon must not end it.
    QApplication::setQuitOnLastWindowClosed(false);
    // Before the tray: a signal that comes while the no-tray box is up still ends the process.
    Orv::Signaux signaux;
    signaux.gardeJusquALaFin();
    Orv::Instance instance;
    const int refus = Orv::prepareDonnees(ligne.options, instance);
    if (refus >= 0)
        return refus;
    Orv::Engine* engine = new Orv::Engine(ligne.options);
    engine->start();
    const int rc = app.exec();
    // The tray has already stopped its threads on the way out of the event loop; this only
    // hands back what it holds while the application object still exists.
    delete engine;
    return rc;
}
