// SPDX-License-Identifier: GPL-3.0-or-later
#include "Kep/DisplayMouvement.h"

#include <QMouseEvent>
#include <QPainter>

namespace Kep {

using Kep::Tools::KepRect;

DisplayMouvement::DisplayMouvement(QWidget* parent) : DisplayMarques(parent) {}

DisplayMouvement::~DisplayMouvement() {}

void DisplayMouvement::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        if (KepRect* slot = premierLibre()) {
            // The box runs from 5 pixels before the click to 10 after it, so the mark's
            // centre, and the point written to the movement file, is the click plus (2, 2).
            QRect r;
            r.setCoords(p.x() - 5, p.y() - 5, p.x() + 10, p.y() + 10);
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
}

} // namespace Kep
