// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Kep/Display.h"

namespace Kep {

// Movement calibration display: the user clicks the centre of each LED.
class DisplayMouvement : public DisplayMarques {
    Q_OBJECT
public:
    explicit DisplayMouvement(QWidget* parent = nullptr);
    ~DisplayMouvement() override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void dessineMarque(QPainter& painter, const QRect& rect) override;
};

} // namespace Kep
