#include "Orv/Engine.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // The program lives in the tray: closing the calibration window or a balloon must not end it.
    QApplication::setQuitOnLastWindowClosed(false);
    Orv::Engine* engine = new Orv::Engine();
    engine->start();
    const int rc = app.exec();
    // The tray has already stopped its threads on the way out of the event loop; this only
    // hands back what it holds while the application object still exists.
    delete engine;
    return rc;
}
