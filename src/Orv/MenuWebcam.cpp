// SPDX-License-Identifier: GPL-3.0-or-later
#include "Orv/MenuWebcam.h"

#include "Kep/Device.h"
#include "Kep/Source.h"
#include "Orv/Parametres.h"

#include <QAction>
#include <QActionGroup>
#include <QFileInfo>

namespace Orv {

MenuWebcam::MenuWebcam(QWidget* parent, Lister l, const QString& d)
    : QMenu(tr("Webcam"), parent), lister(std::move(l)), dev(d), groupe(new QActionGroup(this))
{
    setObjectName(QStringLiteral("webcamMenu"));
    menuAction()->setObjectName(QStringLiteral("webcamAction"));
    groupe->setExclusive(true);
    // The list is rebuilt before each opening. The direct call below also gives the menu its
    // entries before the first one.
    connect(this, &QMenu::aboutToShow, this, &MenuWebcam::remplit);
    remplit();
}

QString MenuWebcam::sourceRetenue()
{
    return Parametres::valeur(Parametres::SOURCE).toString();
}

QString MenuWebcam::sourceDemarrage(const QString& option)
{
    if (!option.isEmpty())
        return option;
    const QString retenue = sourceRetenue();
    return retenue.isEmpty() ? QStringLiteral("0") : retenue;
}

void MenuWebcam::remplit()
{
    // The menu owns its entries; a deleted action leaves its group by itself.
    clear();

    const QVector<Kep::CameraInfo> cameras = lister ? lister() : Kep::listeCameras(dev);
    if (cameras.isEmpty()) {
        QAction* aucune = addAction(tr("Aucune webcam détectée"));
        aucune->setEnabled(false);
        groupe->addAction(aucune);
        return;
    }
    const QString courante = Kep::Device::getSource();
    for (const Kep::CameraInfo& camera : cameras) {
        // Two cameras of one model share a name; their nodes tell them apart.
        int memeNom = 0;
        // The count includes the camera itself, so 1 means the name is unique. Two cameras named
        // "HD" become "HD (/dev/video0)" and "HD (/dev/video2)".
        for (const Kep::CameraInfo& autre : cameras)
            memeNom += autre.nom == camera.nom ? 1 : 0;
        // A nameless camera shows its node's file name, such as "video0" for /dev/video0.
        const QString nom = camera.nom.isEmpty() ? QFileInfo(camera.chemin).fileName() : camera.nom;
        QAction* a =
            addAction(memeNom > 1 ? QStringLiteral("%1 (%2)").arg(nom, camera.chemin) : nom);
        a->setCheckable(true);
        a->setChecked(estCourante(camera, courante));
        a->setToolTip(camera.chemin);
        groupe->addAction(a);
        // The camera is captured by copy, since the list it comes from is gone when the entry is
        // triggered.
        connect(a, &QAction::triggered, this, [this, camera] { choisit(camera); });
    }
}

// A source given as a number is compared with the camera's index. Any other is compared by
// canonical path, so that the stable path choisit() sets still matches the node listed here.
bool MenuWebcam::estCourante(const Kep::CameraInfo& camera, const QString& courante) const
{
    if (Kep::Source::genre(courante) == Kep::Source::INDEX)
        return courante.toInt() == camera.index;
    return Kep::cheminCanonique(courante) == Kep::cheminCanonique(camera.chemin);
}

void MenuWebcam::choisit(const Kep::CameraInfo& camera)
{
    // The stable path is what gets set and kept, not the listed node. The signal goes out last, so
    // its receivers find the source already set and written.
    const QString source = Kep::cheminStable(camera.chemin, dev);
    Kep::Device::setSource(source);
    Parametres::ecrit(Parametres::SOURCE, source);
    emit choisie(source);
}

} // namespace Orv
