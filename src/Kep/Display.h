// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Kep/Tools.h"

#include <QImage>
#include <QMutex>
#include <QSize>
#include <QVector>
#include <QWidget>

#include <opencv2/core.hpp>

class QMouseEvent;
class QPaintEvent;
class QPainter;
class QResizeEvent;

namespace Kep {

namespace Tools {
// The frame conversion written pixel by pixel through QImage::setPixel: the plain form that
// Divers::convertionIplImageQImage must match exactly. Blue-green-red 8-bit frames only.
QImage* convertionParPixel(const cv::Mat& frame, const TYPE_CONVERSION& kind);
} // namespace Tools

// Shows camera frames or finished pictures, kept at full resolution and scaled to the widget.
class Display : public QWidget {
    Q_OBJECT
public:
    explicit Display(QWidget* parent = nullptr);
    ~Display() override;

    // Preview thread: converts the frame with the current rotation; requests no repaint.
    void updateQImage(const cv::Mat& frame);
    // GUI thread: keeps a copy of the picture, never turned; requests no repaint.
    void updateQImage(QImage* picture);

    // A copy of the full-resolution picture taken under the lock (null picture when none).
    QImage copieImage() const;
    // The widget size the pictures are scaled to, safe to read from any thread.
    QSize getTaille() const;
    // How the next frames are shown: mirrored at first, so that the picture moves the way
    // the pointer does; "Rotation" adds a half-turn for a camera mounted upside down.
    Kep::Tools::TYPE_CONVERSION orientation() const;
    // How the camera frame held was converted (NORMALE for a finished picture); before any
    // picture, as the next frame will be.
    Kep::Tools::TYPE_CONVERSION orientationImage() const;

    QImage* image;
    QImage* scaledImage;

signals:
    void existe(bool);

public slots:
    void switchRotation();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    // Draws scaledImage at the origin; returns whether a picture is held.
    bool peintImage(QPainter& painter);

    Kep::Tools::TYPE_CONVERSION rotation;
    Kep::Tools::TYPE_CONVERSION rotationImage = Kep::Tools::MIROIR;
    mutable QMutex mutex;

private:
    void remplace(QImage* picture, Kep::Tools::TYPE_CONVERSION kind);
    QSize tailleCourante();

    QSize taille;
};

// The part both marking displays share: three mark slots, their states, their painting and
// their clearing. The derived classes only say how a mark is drawn and placed.
class DisplayMarques : public Display {
    Q_OBJECT
public:
    explicit DisplayMarques(QWidget* parent = nullptr);
    ~DisplayMarques() override;

    // Clears the three marks and requests a repaint.
    void effaceElements();

    QVector<Kep::Tools::KepRect*> rectangles;

protected:
    // A slot is free (existe and traite false), being drawn (traite) or placed (existe).
    enum class EtatMarque { Libre, EnCours, Placee };
    static EtatMarque etat(Kep::Tools::KepRect* slot);

    // The lowest slot that is not placed, or null: a left press starts the mark there.
    Kep::Tools::KepRect* premierLibre() const;
    // The lowest slot being drawn, or null.
    Kep::Tools::KepRect* premierEnCours() const;

    static void commence(Kep::Tools::KepRect* slot, const QRect& rect);
    static void place(Kep::Tools::KepRect* slot, const QRect& rect);
    // Drops a mark being drawn: the slot is free again, with the pixel at the origin.
    static void abandonne(Kep::Tools::KepRect* slot);
    // Frees a slot (right click, clearing); the slot keeps whether it was being drawn.
    static void libere(Kep::Tools::KepRect* slot);
    // Right click: frees the lowest placed slot containing the point, edges included.
    void retire(const QPoint& point);

    void paintEvent(QPaintEvent* event) override;
    virtual void dessineMarque(QPainter& painter, const QRect& rect) = 0;
};

} // namespace Kep
