// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class QLabel;
class QSystemTrayIcon;

namespace Orv {

class Tray;

// What stands for the tray icon where no tray host came: the state's icon and words, and the
// entries of the icon's menu as buttons (the same actions: choosing one here is choosing it in
// the menu). Closing it ends the program, since nothing else would be left to reach it; once a
// host has docked the icon, ferme() takes it away without that.
class FenetreSansZone : public QWidget {
    Q_OBJECT

public:
    explicit FenetreSansZone(Tray* tray);

    // Takes the window away, the program going on in its icon.
    void ferme();
    // Says that a host has come that this process's tray cannot use (Qt chose its way to the
    // tray when the tray was made): only a new start puts the icon there.
    void signaleRelance();

public slots:
    void metAJour();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    Tray* tray;
    QLabel* image;
    QLabel* etat;
    QLabel* relance;
    bool fermeture = false;
};

} // namespace Orv
