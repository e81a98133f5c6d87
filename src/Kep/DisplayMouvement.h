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

    // The point the movement file holds for mark i: where its centre falls on the 640 x 480
    // half-turned picture that the earlier windows showed, 2 pixels past it as the centre of
    // their marks was. Whichever way the picture is shown, the same hand writes the same file.
    QPoint pointFichier(int i) const;
    // The same for a mark centred at `centre` on a display of size `taille` whose picture was
    // converted with `kind`.
    static QPoint pointFichier(const QPoint& centre, const QSize& taille,
                               Kep::Tools::TYPE_CONVERSION kind);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void dessineMarque(QPainter& painter, const QRect& rect) override;
};

} // namespace Kep
