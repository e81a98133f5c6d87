// SPDX-License-Identifier: GPL-3.0-or-later
#include "AAC/Analyzer.h"

#include "AAC/Reglages.h"
#include "Kep/Source.h"
#include "Orv/Tools.h"

#include <QMutexLocker>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdint>
#include <iostream>

namespace AAC {

namespace {

struct Centre {
    std::int64_t x;
    std::int64_t y;
};

// Integer centroid of the first three points, truncating toward zero. Sums are taken in
// 64 bits: calibration values are not range-checked and may sit at the ends of int.
Centre centroide(const QVector<QPoint>& c)
{
    const std::int64_t sx = std::int64_t(c[0].x()) + c[1].x() + c[2].x();
    const std::int64_t sy = std::int64_t(c[0].y()) + c[1].y() + c[2].y();
    return {sx / 3, sy / 3};
}

// Truncates toward zero and clamps to [0, limit]; clamping first keeps the conversion to
// int defined for any value.
int borne(double v, int limit)
{
    if (!(v > 0.0))
        return 0;
    if (v >= double(limit))
        return limit;
    return static_cast<int>(v);
}

} // namespace

Analyzer::Analyzer(const ParametresSuivi& p) : QObject(nullptr), champ(p.champ) {}

Analyzer::~Analyzer() {}

void Analyzer::setScreenSize(const QPoint& size)
{
    setEcran(QRect(0, 0, size.x(), size.y()));
}

void Analyzer::setEcran(const QRect& g, const QRect& bureau)
{
    origineEcran = g.topLeft();
    resolutionEcran = QPoint(g.width(), g.height());
    // At the desktop's own edge the window system holds the pointer on the last pixel; inside
    // it, the pixel past the edge belongs to the next screen.
    const QRect b = bureau.isEmpty() ? g : bureau;
    limiteEcran = QPoint(g.right() < b.right() ? g.width() - 1 : g.width(),
                         g.bottom() < b.bottom() ? g.height() - 1 : g.height());
}

void Analyzer::setHorloge(std::function<qint64()> h)
{
    horloge = std::move(h);
}

// Reads one calibration file through the checking reader; a file that is gone, unreadable
// or damaged ends the loading with one diagnostic line naming it.
bool Analyzer::charge(const QString& chemin, Orv::Tools::Calibrage nature, QVector<QPoint>& points)
{
    const Orv::Tools::EtatCalibrage etat =
        Orv::Tools::Divers::verifiePoints(chemin, nature, &points);
    if (etat == Orv::Tools::EtatCalibrage::VALIDE)
        return true;
    defaut = {nature, etat, chemin};
    std::cout << (etat == Orv::Tools::EtatCalibrage::ENDOMMAGE ? "Calibrage endommage : "
                                                               : "Calibrage illisible : ")
              << qPrintable(chemin) << std::endl;
    return false;
}

bool Analyzer::update(const QPoint& webcamResolution)
{
    resolutionWebcam = webcamResolution;
    defaut = DefautCalibrage();

    QVector<QPoint> mouvement;
    if (!charge(Orv::Tools::Fichiers::couleurs(), Orv::Tools::Calibrage::COULEURS, couleurs) ||
        !charge(Orv::Tools::Fichiers::mouvement(), Orv::Tools::Calibrage::MOUVEMENT, mouvement)) {
        couleurs.clear();
        return false;
    }
    calculDistanceXY(mouvement);
    origine =
        QPointF(zoneAdmissible.x() + zoneAdmissible.x(), zoneAdmissible.y() + zoneAdmissible.y());

    if (resolutionWebcam.x() == 0 || resolutionWebcam.y() == 0) {
        coefficient = QPointF(1.0, 1.0);
    } else {
        coefficient = QPointF(double(resolutionEcran.x()) / (champ * resolutionWebcam.x()),
                              double(resolutionEcran.y()) / (champ * resolutionWebcam.y()));
    }

    QVector<QPoint> mouvementBis;
    if (!charge(Orv::Tools::Fichiers::mouvement(), Orv::Tools::Calibrage::MOUVEMENT,
                mouvementBis)) {
        couleurs.clear();
        return false;
    }
    calculRayonC(mouvementBis);

    std::cout << "Resolution Ecran : " << resolutionEcran.x() << " " << resolutionEcran.y()
              << std::endl;
    std::cout << "Resolution Webcam : " << resolutionWebcam.x() << " " << resolutionWebcam.y()
              << std::endl;
    std::cout << "Coefficient : " << coefficient.x() << " " << coefficient.y() << std::endl;
    std::cout << "Zone Admissible : " << zoneAdmissible.x() << " " << zoneAdmissible.y()
              << std::endl;
    return true;
}

void Analyzer::calculDistanceXY(QVector<QPoint> centres)
{
    if (centres.size() < 3)
        return;
    zoneAdmissible = AAC::zoneAdmissible(centres);
}

QPointF zoneAdmissible(const QVector<QPoint>& centres)
{
    if (centres.size() < 3)
        return QPointF(0.0, 0.0);
    const Centre c = centroide(centres);
    double dx = 0.0;
    double dy = 0.0;
    for (int i = 0; i < 3; ++i) {
        dx += double(std::llabs(centres[i].x() - c.x));
        dy += double(std::llabs(centres[i].y() - c.y));
    }
    return QPointF(dx / 3.0, dy / 3.0);
}

void Analyzer::calculRayonC(QVector<QPoint> centres)
{
    if (centres.size() < 3)
        return;
    rayonC.clear();
    const Centre c = centroide(centres);
    double somme = 0.0;
    for (int i = 0; i < 3; ++i) {
        const double dx = double(centres[i].x() - c.x);
        const double dy = double(centres[i].y() - c.y);
        somme += std::sqrt(dx * dx + dy * dy);
    }
    const double r = somme / 3.0;
    rayonC.append(r);
    rayonC.append(Reglages::FACTEUR_ENSEMBLE * r * coefficient.x());
    rayonC.append(Reglages::FACTEUR_ECARTE * r * coefficient.y());
}

QVector<double> Analyzer::getRayonC()
{
    return rayonC;
}

void Analyzer::analyze(const cv::Mat& frame)
{
    // Without a loaded colour interval there is nothing to look for; a frame that is not
    // blue-green-red bytes is skipped and the points found before stay.
    if (couleurs.size() < 3 || frame.empty() || frame.type() != CV_8UC3)
        return;

    // Dark mask, colour mask (bounds inclusive, in the frame's blue-green-red order), their
    // difference and its outer blobs: see Detecteur.
    const int bas[3] = {couleurs[2].x(), couleurs[1].x(), couleurs[0].x()};
    const int haut[3] = {couleurs[2].y(), couleurs[1].y(), couleurs[0].y()};
    // The mapping was made for the size of the run's first frame: a camera that changes size
    // mid-run has its frames brought back to it, nearest pixel, so no colour is blended.
    const cv::Mat* image = &frame;
    if (resolutionWebcam.x() > 0 && resolutionWebcam.y() > 0 &&
        (frame.cols != resolutionWebcam.x() || frame.rows != resolutionWebcam.y())) {
        cv::resize(frame, retaillee, cv::Size(resolutionWebcam.x(), resolutionWebcam.y()), 0, 0,
                   cv::INTER_NEAREST);
        image = &retaillee;
    }
    const std::vector<cv::Rect>& blobs = detecteur.detecte(*image, bas, haut);

    pointsImage.resize(0);
    for (const cv::Rect& r : blobs) {
        const int rx = r.x + r.width / 2;
        const int ry = r.y + r.height + r.height / 2 - Reglages::REMONTEE_REFERENCE;
        const double sx = ((resolutionWebcam.x() - rx) - origine.x()) * coefficient.x();
        const double sy = (ry - origine.y()) * coefficient.y();
        // Mapped over the driven screen, then placed where that screen is in the desktop.
        pointsImage.append(cv::Point(origineEcran.x() + borne(sx, limiteEcran.x()),
                                     origineEcran.y() + borne(sy, limiteEcran.y())));
    }
    setPoints(pointsImage);
}

void Analyzer::setPoints(QVector<cv::Point>& liste)
{
    QMutexLocker lock(&mutex);
    if (liste.size() > 3)
        return;
    // Element-wise copies keep the current points unshared, so their storage is reused.
    points.resize(0);
    for (const cv::Point& p : liste)
        points.append(p);
    ++numero;
    temps = horloge ? horloge() : Kep::Source::maintenant();
}

int Analyzer::getPoints()
{
    QMutexLocker lock(&mutex);
    const int n = int(points.size());
    listePoints.resize(0);
    for (const cv::Point& p : points)
        listePoints.append(p);
    numeroListe = numero;
    tempsListe = temps;
    return n;
}

QVector<cv::Point> Analyzer::getListePoints()
{
    return listePoints;
}

} // namespace AAC
