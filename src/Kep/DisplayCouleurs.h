// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Kep/Display.h"

namespace Kep {

// Colour calibration display: the user frames each LED with a rectangle.
class DisplayCouleurs : public DisplayMarques {
    Q_OBJECT
public:
    explicit DisplayCouleurs(QWidget* parent = nullptr);
    ~DisplayCouleurs() override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void dessineMarque(QPainter& painter, const QRect& rect) override;
};

} // namespace Kep
