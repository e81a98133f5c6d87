// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMutex>
#include <QObject>
#include <QPointF>
#include <QVector>

#include <opencv2/core.hpp>

#include <atomic>
#include <vector>

namespace AAC {

class Analyzer;

// What one analysed frame of a tracking run looked like, for the live view: the frame, the
// blobs found in it, the points they gave and what the gesture side made of them.
struct Vue {
    cv::Mat image;                // blue-green-red, as analysed (not mirrored)
    std::vector<cv::Rect> boites; // the blobs' bounding rectangles, in the frame's pixels
    QVector<cv::Point> points;    // their screen points, as the controller gets them
    QVector<QPoint> couleurs;     // the colour calibration's red, green, blue intervals
    double rayon = 0.0;           // calibrated rest radius, frame pixels
    double rayonGauche = 0.0;     // thresholds, screen pixels
    double rayonDroit = 0.0;
    QPointF coefficient{1.0, 1.0}; // screen pixels per frame pixel
    bool gauche = false;           // buttons held by the controller
    bool droit = false;
    double imagesParSeconde = 0.0; // frames analysed in the last second
    quint64 numero = 0;            // counts the frames published, from 1
};

// The one place the capture loop shows its frames to whoever watches. While no one does, the
// loop pays one relaxed atomic load per frame and copies nothing: the live view asks for the
// frames only while its window is open.
class Observation : public QObject {
    Q_OBJECT

public:
    static Observation& instance();

    // Watchers are counted, so two views may be open; each observe(true) is undone by one
    // observe(false).
    void observe(bool actif);
    static bool active() { return instance().observateurs.load(std::memory_order_relaxed) > 0; }

    // On the capture thread, after analyze(): copies what the view shows. `boutons` is the
    // controller's (bit 0 left, bit 1 right).
    void publie(const cv::Mat& frame, const Analyzer& analyzer, int boutons);

    // The latest frame published; false when none came since the view started watching.
    bool derniere(Vue& vue);

signals:
    // A new frame is there; queued, at most one waiting at a time.
    void nouvelleVue();

private:
    Observation() = default;

    std::atomic<int> observateurs{0};
    std::atomic<bool> signalEnAttente{false};
    QMutex mutex;
    Vue courante;
    bool disponible = false;
    // Times of the frames of the last second, on the capture thread only.
    std::vector<qint64> instants;
    quint64 compteur = 0;
};

} // namespace AAC
