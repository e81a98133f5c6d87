// SPDX-License-Identifier: GPL-3.0-or-later
#include "Kep/Enregistreur.h"

#include "Kep/Clip.h"
#include "Kep/Source.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <cmath>

namespace Kep {

namespace {
QMutex fichierMutex;
QString fichierDemande;
int rangCourant = 0;
} // namespace

void Enregistreur::setFichier(const QString& fichier)
{
    QMutexLocker lock(&fichierMutex);
    fichierDemande = fichier;
    rangCourant = 0;
}

QString Enregistreur::getFichier()
{
    QMutexLocker lock(&fichierMutex);
    return fichierDemande;
}

QString Enregistreur::fichierSuivant()
{
    QMutexLocker lock(&fichierMutex);
    if (fichierDemande.isEmpty())
        return QString();
    return fichierDuRang(fichierDemande, ++rangCourant);
}

QString Enregistreur::fichierDuRang(const QString& fichier, int n)
{
    if (n <= 1)
        return fichier;
    const QFileInfo info(fichier);
    const QString suffixe = info.suffix();
    const QString base =
        suffixe.isEmpty() ? fichier : fichier.left(fichier.size() - suffixe.size() - 1);
    return base + QLatin1Char('-') + QString::number(n) +
           (suffixe.isEmpty() ? QString() : QLatin1Char('.') + suffixe);
}

Enregistreur::Enregistreur(Clock c) : clock(std::move(c)) {}

Enregistreur::~Enregistreur()
{
    ferme();
}

qint64 Enregistreur::maintenant() const
{
    return clock ? clock() : Source::maintenant();
}

bool Enregistreur::ouvre(const QString& fichier, const cv::Size& t, double cadence)
{
    ferme();
    erreur.clear();
    taille = t;
    fps = cadence >= 1.0 ? cadence : Clip::cadenceParDefaut;
    ecrites = 0;
    bool ok = taille.width > 0 && taille.height > 0;
    if (ok) {
        // OpenCV's own MJPG writer: an .avi that any player and our clip reader take, with no
        // codec library in between.
        try {
            ok = writer.open(QFile::encodeName(fichier).toStdString(), cv::CAP_OPENCV_MJPEG,
                             cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), fps, taille, true);
        } catch (const cv::Exception&) {
            ok = false;
        }
    }
    if (!ok) {
        writer.release();
        erreur =
            QCoreApplication::translate("Kep::Enregistreur",
                                        "Attention, la vidéo ne peut pas être enregistrée dans le "
                                        "fichier « %1 ». Le suivi continue sans enregistrement.")
                .arg(fichier);
    }
    return ok;
}

bool Enregistreur::estOuvert() const
{
    return writer.isOpened();
}

void Enregistreur::ecrit(const cv::Mat& image)
{
    if (!writer.isOpened() || image.size() != taille || image.type() != CV_8UC3)
        return;
    const qint64 t = maintenant();
    if (ecrites == 0)
        debut = t;
    // The slot of this moment on the timeline; an analysed frame is never left out.
    const qint64 slot = static_cast<qint64>(std::floor((t - debut) * fps / 1000.0));
    const qint64 fois = std::max<qint64>(1, slot + 1 - ecrites);
    for (qint64 i = 0; i < fois; ++i)
        writer.write(image);
    ecrites += fois;
}

void Enregistreur::ferme()
{
    if (writer.isOpened())
        writer.release();
}

} // namespace Kep
