// SPDX-License-Identifier: GPL-3.0-or-later
#include "Orv/MenuWebcam.h"

#include "Kep/Device.h"
#include "Kep/Source.h"

#include <QAction>
#include <QActionGroup>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace Orv {

namespace {
const char* const cle = "webcam/source";

QString canonique(const QString& chemin)
{
    const QString c = QFileInfo(chemin).canonicalFilePath();
    return c.isEmpty() ? chemin : c;
}
} // namespace

MenuWebcam::MenuWebcam(QWidget* parent, Lister l, const QString& d)
    : QMenu(tr("Webcam"), parent), lister(std::move(l)), dev(d), groupe(new QActionGroup(this))
{
    setObjectName(QStringLiteral("webcamMenu"));
    menuAction()->setObjectName(QStringLiteral("webcamAction"));
    groupe->setExclusive(true);
    connect(this, &QMenu::aboutToShow, this, &MenuWebcam::remplit);
    remplit();
}

QString MenuWebcam::sourceRetenue()
{
    return QSettings().value(QString::fromLatin1(cle)).toString();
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
        for (const Kep::CameraInfo& autre : cameras)
            memeNom += autre.nom == camera.nom ? 1 : 0;
        const QString nom = camera.nom.isEmpty() ? QFileInfo(camera.chemin).fileName() : camera.nom;
        QAction* a =
            addAction(memeNom > 1 ? QStringLiteral("%1 (%2)").arg(nom, camera.chemin) : nom);
        a->setCheckable(true);
        a->setChecked(estCourante(camera, courante));
        a->setToolTip(camera.chemin);
        groupe->addAction(a);
        connect(a, &QAction::triggered, this, [this, camera] { choisit(camera); });
    }
}

bool MenuWebcam::estCourante(const Kep::CameraInfo& camera, const QString& courante) const
{
    if (Kep::Source::genre(courante) == Kep::Source::INDEX)
        return courante.toInt() == camera.index;
    return canonique(courante) == canonique(camera.chemin);
}

QString MenuWebcam::cheminStable(const QString& chemin) const
{
    const QString cible = canonique(chemin);
    const QDir parId(dev + QStringLiteral("/v4l/by-id"));
    for (const QFileInfo& lien : parId.entryInfoList(QDir::System | QDir::Files, QDir::Name))
        if (lien.isSymLink() && canonique(lien.absoluteFilePath()) == cible)
            return lien.absoluteFilePath();
    return chemin;
}

void MenuWebcam::choisit(const Kep::CameraInfo& camera)
{
    const QString source = cheminStable(camera.chemin);
    Kep::Device::setSource(source);
    QSettings().setValue(QString::fromLatin1(cle), source);
    emit choisie(source);
}

} // namespace Orv
