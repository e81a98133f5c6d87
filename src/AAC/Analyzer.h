// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "AAC/Detection.h"
#include "AAC/ParametresSuivi.h"
#include "Orv/Tools.h"

#include <QMutex>
#include <QObject>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QVector>

#include <opencv2/core.hpp>

#include <functional>
#include <vector>

namespace AAC {

// The calibration file that kept the last loading from succeeding, and why.
struct DefautCalibrage {
    Orv::Tools::Calibrage calibrage = Orv::Tools::Calibrage::COULEURS;
    Orv::Tools::EtatCalibrage etat = Orv::Tools::EtatCalibrage::VALIDE;
    QString fichier;
};

// Turns each webcam frame into at most three LED positions in screen pixels and hands the
// latest list to the gesture controller. The capture thread calls update() once, then
// analyze() per frame; the controller thread polls getPoints() and getListePoints().
// Per axis, the mean absolute distance of three points from their integer centroid (the
// admissible zone of a movement calibration); (0, 0) for fewer than three points.
QPointF zoneAdmissible(const QVector<QPoint>& centres);

class Analyzer : public QObject {
    Q_OBJECT

public:
    // Takes from the run's settings the share of the webcam field that spans the screen.
    explicit Analyzer(const ParametresSuivi& parametres = {});
    ~Analyzer() override;

    // Size of the screen the run drives, placed at the desktop's origin.
    void setScreenSize(const QPoint& size);
    // The screen the run drives, at its place in the desktop (`bureau`, the union of all
    // screens; empty: that screen alone), measured on the GUI thread before the run starts:
    // points are mapped over its size and offset by its position. On an edge where another
    // screen lies beyond, points stop at the driven screen's last pixel.
    void setEcran(const QRect& geometrie, const QRect& bureau = QRect());

    // Loads both calibration files and derives the mapping. False, after one diagnostic
    // line, when a file is gone, cannot be read or is damaged: the run must not go on.
    bool update(const QPoint& webcamResolution);
    // After update() failed: which file, and what was wrong with it.
    DefautCalibrage getDefaut() const { return defaut; }

    void analyze(const cv::Mat& frame);
    // Each accepted list is a new sample: it gets the next frame number and the time it came.
    void setPoints(QVector<cv::Point>& points);
    int getPoints();
    QVector<cv::Point> getListePoints();
    // Of the snapshot the latest getPoints() took: the number of the frame its points come from
    // (0 before any) and when that frame's points were published, in ms of a monotonic clock.
    quint64 getNumeroImage() const { return numeroListe; }
    qint64 getTempsImage() const { return tempsListe; }
    // Where the publication time is read; empty means the program's monotonic clock.
    void setHorloge(std::function<qint64()> horloge);

    void calculDistanceXY(QVector<QPoint> centres);
    void calculRayonC(QVector<QPoint> centres);
    QVector<double> getRayonC();

private:
    bool charge(const QString& chemin, Orv::Tools::Calibrage nature, QVector<QPoint>& points);

    DefautCalibrage defaut;
    double champ;
    QPoint origineEcran;
    QPoint resolutionEcran;
    QPoint limiteEcran; // the largest offset from origineEcran a point may take
    QPoint resolutionWebcam;
    QPointF origine;
    QPointF coefficient;
    QVector<QPoint> couleurs;
    QVector<double> rayonC;
    QPointF zoneAdmissible;
    QMutex mutex;
    QVector<cv::Point> points;
    QVector<cv::Point> listePoints;
    quint64 numero = 0;
    qint64 temps = 0;
    quint64 numeroListe = 0;
    qint64 tempsListe = 0;
    std::function<qint64()> horloge;

    // Work buffers of analyze(), kept so that a warmed-up analyzer allocates nothing per frame.
    Detecteur detecteur;
    QVector<cv::Point> pointsImage;
    // A frame of another size than the run's first one, brought back to that size.
    cv::Mat retaillee;
};

} // namespace AAC
