// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "AAC/Detection.h"
#include "Orv/Tools.h"

#include <QMutex>
#include <QObject>
#include <QPoint>
#include <QPointF>
#include <QVector>

#include <opencv2/core.hpp>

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
class Analyzer : public QObject {
    Q_OBJECT

public:
    Analyzer();
    ~Analyzer() override;

    // Size of the default screen, measured on the GUI thread before the run starts.
    void setScreenSize(const QPoint& size);

    // Loads both calibration files and derives the mapping. False, after one diagnostic
    // line, when a file is gone, cannot be read or is damaged: the run must not go on.
    bool update(const QPoint& webcamResolution);
    // After update() failed: which file, and what was wrong with it.
    DefautCalibrage getDefaut() const { return defaut; }

    void analyze(const cv::Mat& frame);
    void setPoints(QVector<cv::Point>& points);
    int getPoints();
    QVector<cv::Point> getListePoints();

    void calculDistanceXY(QVector<QPoint> centres);
    void calculRayonC(QVector<QPoint> centres);
    QVector<double> getRayonC();

private:
    bool charge(const QString& chemin, Orv::Tools::Calibrage nature, QVector<QPoint>& points);

    DefautCalibrage defaut;
    QPoint resolutionEcran;
    QPoint resolutionWebcam;
    QPointF origine;
    QPointF coefficient;
    QVector<QPoint> couleurs;
    QVector<double> rayonC;
    QPointF zoneAdmissible;
    QMutex mutex;
    QVector<cv::Point> points;
    QVector<cv::Point> listePoints;

    // Work buffers of analyze(), kept so that a warmed-up analyzer allocates nothing per frame.
    Detecteur detecteur;
    QVector<cv::Point> pointsImage;
    // A frame of another size than the run's first one, brought back to that size.
    cv::Mat retaillee;
};

} // namespace AAC
