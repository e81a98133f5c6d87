// SPDX-License-Identifier: GPL-3.0-or-later
#include "AAC/Observation.h"

#include "AAC/Analyzer.h"

#include <QDeadlineTimer>
#include <QMutexLocker>

#include <opencv2/imgproc.hpp>

#include <algorithm>

namespace AAC {

// Created at the first call and never deleted, so the reference stays valid on any thread until
// the process ends.
Observation& Observation::instance()
{
    static Observation* unique = new Observation();
    return *unique;
}

void Observation::observe(bool actif)
{
    if (actif) {
        // fetch_add gives the count before the call, so only the first watcher drops the frame
        // left from an earlier watch; a second one joining keeps the current frame available.
        if (observateurs.fetch_add(1) == 0) {
            QMutexLocker lock(&mutex);
            disponible = false;
        }
    } else {
        observateurs.fetch_sub(1);
    }
}

void Observation::publie(const cv::Mat& frame, const Analyzer& analyzer, int boutons)
{
    // The rate counts every frame analysed while someone watches.
    const qint64 maintenant = QDeadlineTimer::current().deadline();
    instants.push_back(maintenant);
    // Times are appended in increasing order, so everything before the first one inside the window
    // goes. At 5000, an entry of 4000 is dropped and one of 4001 stays; the size left is the rate.
    instants.erase(instants.begin(), std::find_if(instants.begin(), instants.end(),
                                                  [&](qint64 t) { return t > maintenant - 1000; }));
    const QVector<double> rayons = analyzer.getRayonC();
    {
        QMutexLocker lock(&mutex);
        // The blobs were found on the frame brought to the run's size, when it had another.
        const QPoint taille = analyzer.getResolutionWebcam();
        // The boxes are drawn over this image, so both must share one pixel grid. A zero size on
        // either axis leaves the frame as it came.
        if (taille.x() > 0 && taille.y() > 0 &&
            (frame.cols != taille.x() || frame.rows != taille.y()))
            cv::resize(frame, courante.image, cv::Size(taille.x(), taille.y()), 0, 0,
                       cv::INTER_NEAREST);
        else
            frame.copyTo(courante.image);
        courante.boites = analyzer.getBoites();
        courante.points = analyzer.getPointsImage();
        courante.couleurs = analyzer.getCouleurs();
        // A radius the analyzer doesn't give reads as 0, rather than keeping the previous frame's.
        courante.rayon = rayons.size() > 0 ? rayons[0] : 0.0;
        courante.rayonGauche = rayons.size() > 1 ? rayons[1] : 0.0;
        courante.rayonDroit = rayons.size() > 2 ? rayons[2] : 0.0;
        courante.coefficient = analyzer.getCoefficient();
        courante.gauche = (boutons & 1) != 0;
        courante.droit = (boutons & 2) != 0;
        courante.imagesParSeconde = double(instants.size());
        courante.numero = ++compteur;
        disponible = true;
    }
    // Emits only when no earlier signal is still unanswered; derniere() rearms it. The mutex is
    // released by now, so a slot called directly can take it in derniere().
    if (!signalEnAttente.exchange(true))
        emit nouvelleVue();
}

bool Observation::derniere(Vue& vue)
{
    // Cleared before the copy: a frame published from here on signals again. Cleared after it, a
    // frame arriving in between would go unannounced; this way the worst case is one signal too
    // many.
    signalEnAttente.store(false);
    QMutexLocker lock(&mutex);
    if (!disponible)
        return false;
    // The image is deep-copied: the capture thread writes into it at its next frame.
    vue = courante;
    vue.image = courante.image.clone();
    return true;
}

} // namespace AAC
