#include "Orv/Affichage.h"
#include "Orv/Engine.h"
#include "Orv/Signaux.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // With no display to connect to, Qt would abort while building the application object.
    const QString sansAffichage = Orv::Affichage::manquant(QProcessEnvironment::systemEnvironment());
    if (!sansAffichage.isEmpty()) {
        Orv::Affichage::signaleSansZone(sansAffichage);
        return 0;
    }
    QApplication app(argc, argv);
    // The program lives in the tray: closing the calibration window or a balloon must not end it.
    QApplication::setQuitOnLastWindowClosed(false);
    // Before the tray: a signal that comes while the no-tray box is up still ends the process.
    Orv::Signaux signaux;
    Orv::Engine* engine = new Orv::Engine();
    engine->start();
    const int rc = app.exec();
    // The tray has already stopped its threads on the way out of the event loop; this only
    // hands back what it holds while the application object still exists.
    delete engine;
    return rc;
}
