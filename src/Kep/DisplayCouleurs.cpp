// SPDX-License-Identifier: GPL-3.0-or-later
#include "Kep/DisplayCouleurs.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace Kep {

using Kep::Tools::KepRect;

namespace {
// Lets the user drag a rectangle with the left button and remove one with the right. A left press
// starts a one-pixel mark in the lowest slot not yet placed, moves shift its far corner, and the
// release places the mark or drops it if it meets another slot's rectangle. Slot states and
// painting come from DisplayMarques.
QRect coins(int x1, int y1, int x2, int y2)
{
    QRect r;
    r.setCoords(x1, y1, x2, y2);
    return r;
}
} // namespace

DisplayCouleurs::DisplayCouleurs(QWidget* parent) : DisplayMarques(parent) {}

DisplayCouleurs::~DisplayCouleurs() {}

void DisplayCouleurs::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        if (KepRect* slot = premierLibre())
            commence(slot, coins(p.x(), p.y(), p.x(), p.y()));
    } else if (event->button() == Qt::RightButton) {
        retire(p);
    }
    update();
}

void DisplayCouleurs::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() == Qt::LeftButton) {
        if (KepRect* slot = premierEnCours()) {
            const QPoint p = event->position().toPoint();
            QRect& r = slot->rectangle();
            // The pressed corner stays fixed, so a drag up or left leaves right below left, or
            // bottom above top, until the release reorders them.
            r.setCoords(r.left(), r.top(), p.x(), p.y());
        }
    }
    update();
}

void DisplayCouleurs::mouseReleaseEvent(QMouseEvent*)
{
    if (KepRect* slot = premierEnCours()) {
        const QRect drawn = slot->rectangle();
        bool overlaps = false;
        for (KepRect* other : rectangles)
            if (other != slot && drawn.intersects(other->rectangle()))
                overlaps = true;
        if (overlaps) {
            abandonne(slot);
        } else {
            // Corners swapped by hand: QRect::normalized() would shrink a rectangle drawn
            // up or left by one pixel on each side.
            const QRect ordered =
                coins(std::min(drawn.left(), drawn.right()), std::min(drawn.top(), drawn.bottom()),
                      std::max(drawn.left(), drawn.right()), std::max(drawn.top(), drawn.bottom()));
            // A drag can end outside the widget: from (50, 40) to (-10, 20), the ordered corners
            // (-10, 20) and (50, 40) are cut to (0, 20) and (50, 40).
            place(slot, ordered.intersected(rect()));
        }
    }
    update();
}

void DisplayCouleurs::paintEvent(QPaintEvent* event)
{
    DisplayMarques::paintEvent(event);
}

void DisplayCouleurs::dessineMarque(QPainter& painter, const QRect& rect)
{
    painter.drawRect(rect);
}

} // namespace Kep
