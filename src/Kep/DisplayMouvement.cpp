// SPDX-License-Identifier: GPL-3.0-or-later
#include "Kep/DisplayMouvement.h"

#include <algorithm>

#include <QMouseEvent>
#include <QPainter>

namespace Kep {

using Kep::Tools::KepRect;

namespace {
// Half the side of a mark, in display pixels.
const int RAYON_MARQUE = 7;
// The picture size the movement file's points are measured in, and how far past the click the
// centre of the earlier windows' marks was (their box ran from 5 pixels before it to 10 after).
const int LARGEUR_FICHIER = 640;
const int HAUTEUR_FICHIER = 480;
const QPoint DECALAGE_FICHIER(2, 2);
} // namespace

DisplayMouvement::DisplayMouvement(QWidget* parent) : DisplayMarques(parent) {}

QPoint DisplayMouvement::pointFichier(int i) const
{
    // A slot never used or freed is empty or the pixel at the origin, and the file has always
    // held the origin then.
    const QRect r = rectangles[i]->rectangle();
    if (r.topLeft() == QPoint(0, 0) && r.width() <= 1 && r.height() <= 1)
        return QPoint(0, 0);
    return pointFichier(rectangles[i]->rectangle().center(), size(), orientationImage());
}

QPoint DisplayMouvement::pointFichier(const QPoint& centre, const QSize& taille,
                                      Kep::Tools::TYPE_CONVERSION kind)
{
    const int w = std::max(1, taille.width());
    const int h = std::max(1, taille.height());
    const QPoint surImage(centre.x() * LARGEUR_FICHIER / w, centre.y() * HAUTEUR_FICHIER / h);
    // Back to the frame as captured, then as the half-turn showed it.
    const QPoint capture =
        Kep::Tools::placeDansImage(surImage, LARGEUR_FICHIER, HAUTEUR_FICHIER, kind);
    return Kep::Tools::placeDansImage(capture, LARGEUR_FICHIER, HAUTEUR_FICHIER,
                                      Kep::Tools::ROTATION) +
           DECALAGE_FICHIER;
}

DisplayMouvement::~DisplayMouvement() {}

void DisplayMouvement::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        if (KepRect* slot = premierLibre()) {
            // Centred on the click: the mark covers the LED the user points at.
            QRect r;
            r.setCoords(p.x() - RAYON_MARQUE, p.y() - RAYON_MARQUE, p.x() + RAYON_MARQUE,
                        p.y() + RAYON_MARQUE);
            commence(slot, r);
        }
    } else if (event->button() == Qt::RightButton) {
        retire(p);
    }
    update();
}

void DisplayMouvement::mouseReleaseEvent(QMouseEvent*)
{
    if (KepRect* slot = premierEnCours())
        place(slot, slot->rectangle());
    update();
}

void DisplayMouvement::paintEvent(QPaintEvent* event)
{
    DisplayMarques::paintEvent(event);
}

void DisplayMouvement::dessineMarque(QPainter& painter, const QRect& rect)
{
    painter.drawEllipse(rect);
    // The point written to the file: a small cross on the click.
    const QPoint c = rect.center();
    painter.drawLine(c - QPoint(2, 0), c + QPoint(2, 0));
    painter.drawLine(c - QPoint(0, 2), c + QPoint(0, 2));
}

} // namespace Kep
