// SPDX-License-Identifier: GPL-3.0-or-later
#include "AAC/Acquisition.h"

#include "AAC/Analyzer.h"
#include "AAC/Controller.h"
#include "AAC/Ecran.h"
#include "AAC/Reglages.h"
#include "Kep/Device.h"
#include "Kep/Enregistreur.h"
#include "Kep/Source.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

#include <cstdio>

namespace AAC {

Acquisition::Acquisition(const ParametresSuivi& p)
    : QThread(nullptr), parametres(p), device(new Kep::Device()), analyzer(new Analyzer(p)),
      controller(new Controller(analyzer, p))
{
    // A QScreen belongs to the GUI thread: measure it here, not on the capture thread.
    analyzer->setEcran(geometrieEcran(parametres.ecran), geometrieBureau());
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

bool Acquisition::arreteControleurDans(int delaiMs)
{
    controller->setState(Kep::Tools::ARRET);
    return controller->wait(QDeadlineTimer(delaiMs));
}

void Acquisition::arreteControleur()
{
    controller->setState(Kep::Tools::ARRET);
    controller->wait();
}

namespace {
Acquisition::Fin finCalibrage(const DefautCalibrage& d)
{
    const bool couleurs = d.calibrage == Orv::Tools::Calibrage::COULEURS;
    if (d.etat == Orv::Tools::EtatCalibrage::ENDOMMAGE)
        return couleurs ? Acquisition::COULEURS_ENDOMMAGEES : Acquisition::MOUVEMENT_ENDOMMAGE;
    return couleurs ? Acquisition::COULEURS_ILLISIBLES : Acquisition::MOUVEMENT_ILLISIBLE;
}
} // namespace

void Acquisition::run()
{
    Fin fin = ARRET_DEMANDE;
    QString fichier;

    // A stop asked before the thread got here: the camera is not even opened.
    if (state.get() != Kep::Tools::ARRET) {
        // Without a camera the analyzer still gets its 0 x 0 resolution and loads the
        // calibration; the first grab then finds no frame.
        const bool premiere = device->start();
        ouverture = true;
        Kep::Enregistreur enregistreur;
        enregistre(enregistreur);
        if (!analyzer->update(device->getResolution())) {
            fin = finCalibrage(analyzer->getDefaut());
            fichier = analyzer->getDefaut().fichier;
        } else {
            controller->setState(Kep::Tools::MARCHE);

            bool images = premiere;
            cv::Mat frame;
            QElapsedTimer rythme;
            rythme.start();
            // Every frame as it comes: the grab blocks until the camera has the next one, and
            // the camera keeps no backlog (Kep::Source), so what is analysed is the newest.
            while (device->prochaineImage(frame)) {
                images = true;
                analyzer->analyze(frame);
                enregistreur.ecrit(frame);
                const qint64 ecoule = rythme.elapsed();
                if (ecoule < qint64(Reglages::INTERVALLE_MIN_IMAGE_MS))
                    QThread::msleep(Reglages::INTERVALLE_MIN_IMAGE_MS - ecoule);
                rythme.restart();
                state.siArret([this] {
                    arreteControleur();
                    device->setState(false);
                });
            }
            // Unless a stop was asked for (see below), the camera gave no frame.
            fin = images ? WEBCAM_PERDUE : WEBCAM_ABSENTE;
        }

        // The loop may also end on a missing frame; the controller must be over (and have
        // released its buttons) before the camera goes and before anyone may delete the
        // analyzer it reads.
        arreteControleur();
        enregistreur.ferme();
        device->stop();
    }

    ouverture = true;
    if (state.get() == Kep::Tools::ARRET) {
        fin = ARRET_DEMANDE;
        fichier.clear();
    }
    emit terminee(fin, fichier);
}

void Acquisition::enregistre(Kep::Enregistreur& enregistreur)
{
    // No frame, nothing to record: the run is about to end on its missing camera.
    const QPoint taille = device->getResolution();
    if (taille.x() <= 0 || taille.y() <= 0)
        return;
    const QString fichier = Kep::Enregistreur::getFichier();
    if (fichier.isEmpty())
        return;
    const cv::VideoCapture* capture = device->getCapture();
    if (!enregistreur.ouvre(fichier, cv::Size(taille.x(), taille.y()),
                            capture ? Kep::Source::cadence(*capture) : 0.0)) {
        std::fprintf(stderr, "%s\n", enregistreur.getErreur().toLocal8Bit().constData());
        emit avertissement(enregistreur.getErreur());
        return;
    }
    // The name may not be the one asked for: say which file this run writes.
    const QString message = tr("La vidéo du suivi est enregistrée dans le fichier « %1 ».")
                                .arg(enregistreur.getFichierEcrit());
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    emit enregistrement(message);
}

} // namespace AAC
