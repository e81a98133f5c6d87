// SPDX-License-Identifier: GPL-3.0-or-later
#include "Orv/FenetreSansZone.h"

#include "Orv/Tray.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

namespace Orv {

namespace {
// Builds a window that mirrors the tray: an icon and text refreshed on each state change, one
// button per menu action, and explanatory labels. The tray is borrowed and is read again at each
// refresh. Whether a close also ends the program depends on one flag, which ferme() sets before
// closing.
constexpr int TAILLE_IMAGE = 48;
} // namespace

FenetreSansZone::FenetreSansZone(Tray* tray) : QWidget(nullptr), tray(tray)
{
    setObjectName(QStringLiteral("FenetreSansZone"));
    setWindowTitle(QStringLiteral("Orvane"));
    // Keeps Qt from quitting by itself when this is the last window closed; closeEvent() takes
    // that decision instead.
    setAttribute(Qt::WA_QuitOnClose, false);

    auto* colonne = new QVBoxLayout(this);
    auto* haut = new QHBoxLayout();
    image = new QLabel(this);
    image->setObjectName(QStringLiteral("image"));
    image->setFixedSize(TAILLE_IMAGE, TAILLE_IMAGE);
    etat = new QLabel(this);
    etat->setObjectName(QStringLiteral("etat"));
    haut->addWidget(image);
    haut->addWidget(etat, 1);
    colonne->addLayout(haut);

    // The menu's entries in its order; a submenu (the camera's) opens from its button.
    if (QMenu* menu = tray->contextMenu()) {
        // The actions are read once, here: an entry added to the menu later gets no button.
        for (QAction* action : menu->actions()) {
            if (action->isSeparator())
                continue;
            auto* bouton = new QToolButton(this);
            // The button takes its text, icon and enabled state from the action and follows their
            // later changes.
            bouton->setDefaultAction(action);
            bouton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            bouton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            // A press then opens the submenu at once instead of triggering the action that carries
            // it.
            if (action->menu())
                bouton->setPopupMode(QToolButton::InstantPopup);
            colonne->addWidget(bouton);
        }
    }

    auto* pourquoi = new QLabel(
        tr("Aucune zone de notification n'a été trouvée : Orvane s'affiche dans cette fenêtre, "
           "qui se fermera d'elle-même quand l'icône pourra prendre sa place."),
        this);
    pourquoi->setObjectName(QStringLiteral("pourquoi"));
    pourquoi->setWordWrap(true);
    colonne->addWidget(pourquoi);
    auto* gnome =
        new QLabel(tr("Sous GNOME, installez l'extension AppIndicator (paquet Debian "
                      "« gnome-shell-extension-appindicator ») puis activez-la : l'icône d'Orvane "
                      "apparaîtra dans la barre du haut."),
                   this);
    gnome->setObjectName(QStringLiteral("gnome"));
    gnome->setWordWrap(true);
    colonne->addWidget(gnome);
    relance = new QLabel(tr("Une zone de notification est apparue : quittez Orvane et "
                            "relancez-le pour y retrouver son icône."),
                         this);
    relance->setObjectName(QStringLiteral("relance"));
    relance->setWordWrap(true);
    // Stays hidden until signaleRelance(); nothing here hides it again afterwards.
    relance->hide();
    colonne->addWidget(relance);

    connect(tray, &Tray::etatChange, this, &FenetreSansZone::metAJour);
    // The signal only reports later changes, so the first icon and text are set by hand.
    metAJour();
}

void FenetreSansZone::metAJour()
{
    setWindowIcon(tray->icon());
    image->setPixmap(tray->icon().pixmap(TAILLE_IMAGE, TAILLE_IMAGE));
    etat->setText(tray->toolTip());
}

void FenetreSansZone::ferme()
{
    // Set first, because close() runs closeEvent() before it returns.
    fermeture = true;
    close();
}

void FenetreSansZone::signaleRelance()
{
    relance->show();
}

void FenetreSansZone::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    // The flag is still false when the user closes the window, and the program quits; after
    // ferme() it goes on.
    if (!fermeture)
        QCoreApplication::quit();
}

} // namespace Orv
