#include "AAC/Acquisition.h"

#include "AAC/Analyzer.h"
#include "AAC/Controller.h"
#include "AAC/Reglages.h"
#include "Kep/Device.h"
#include "Kep/Enregistreur.h"
#include "Kep/Source.h"

#include <QGuiApplication>
#include <QScreen>

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

#include <cstdio>

namespace AAC {

Acquisition::Acquisition()
    : QThread(nullptr), device(new Kep::Device()), analyzer(new Analyzer()),
      controller(new Controller(analyzer))
{
    // A QScreen belongs to the GUI thread: measure it here, not on the capture thread.
    QPoint ecran(0, 0);
    if (qGuiApp) {
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect g = screen->geometry();
            ecran = QPoint(g.width(), g.height());
        }
    }
    analyzer->setScreenSize(ecran);
}

Acquisition::~Acquisition()
{
    delete controller;
    delete analyzer;
    delete device;
}

void Acquisition::setState(Kep::Tools::ETAT_WEBCAM requested)
{
    state.demande(requested, this);
}

void Acquisition::run()
{
    // A stop asked before the thread got here: the camera is not even opened.
    if (state.get() == Kep::Tools::ARRET)
        return;

    device->start();
    Kep::Enregistreur enregistreur;
    enregistre(enregistreur);
    if (analyzer->update(device->getResolution())) {
        controller->setState(Kep::Tools::MARCHE);

        cv::Mat frame;
        while (device->prochaineImage(frame)) {
            analyzer->analyze(frame);
            enregistreur.ecrit(frame);
            QThread::msleep(Reglages::PAUSE_IMAGE_MS);
            state.siArret([this] {
                arreteControleur();
                device->setState(false);
            });
        }
    }

    // The loop may also end on a missing frame; the controller must be over before the
    // camera goes and before anyone may delete the analyzer it reads.
    arreteControleur();
    enregistreur.ferme();
    device->stop();
}

void Acquisition::arreteControleur()
{
    controller->setState(Kep::Tools::ARRET);
    controller->wait();
}

void Acquisition::enregistre(Kep::Enregistreur& enregistreur)
{
    // No frame, nothing to record: the run is about to end on its missing camera.
    const QPoint taille = device->getResolution();
    if (taille.x() <= 0 || taille.y() <= 0)
        return;
    const QString fichier = Kep::Enregistreur::fichierSuivant();
    if (fichier.isEmpty())
        return;
    const cv::VideoCapture* capture = device->getCapture();
    if (!enregistreur.ouvre(fichier, cv::Size(taille.x(), taille.y()),
                            capture ? Kep::Source::cadence(*capture) : 0.0)) {
        std::fprintf(stderr, "%s\n", enregistreur.getErreur().toLocal8Bit().constData());
        emit avertissement(enregistreur.getErreur());
    }
}

} // namespace AAC
