// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "AAC/Reglages.h"

#include <QVector>

#include <opencv2/core/types.hpp>

namespace AAC {
namespace EE {

// The pointer's smoothing: the mean of the latest centroids, newest first. The first centroid
// fills the whole window, so smoothing starts from where the hand is.
class Lissage {
public:
    explicit Lissage(int taille = Reglages::FENETRE_LISSAGE);

    // Puts a centroid at the front and drops the oldest, keeping taille() entries.
    void ajoute(const cv::Point& centre);

    // The mean of the history, each axis truncated toward zero; (0, 0) while it is empty.
    cv::Point moyenne() const;

    const QVector<cv::Point>& historique() const { return points; }
    int taille() const { return tailleFenetre; }

    // Forgets every centroid, as before the first one.
    void vide();

private:
    int tailleFenetre;
    QVector<cv::Point> points;
};

} // namespace EE
} // namespace AAC
