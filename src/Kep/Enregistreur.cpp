// SPDX-License-Identifier: GPL-3.0-or-later
#include "Kep/Enregistreur.h"

#include "Kep/Clip.h"
#include "Kep/Source.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Kep {

namespace {
QMutex fichierMutex;
QString fichierDemande;

// Makes the first free name of the series, exclusively (a name that exists, even as a link
// to nowhere, is passed over). Returns its descriptor, open for writing, or -1 with errno of
// the failure that is not an existing name.
int reserve(const QString& demande, QString* nom)
{
    for (int n = 1; n <= Enregistreur::RANGS_ESSAYES; ++n) {
        *nom = Enregistreur::fichierDuRang(demande, n);
        const int fd = open(QFile::encodeName(*nom).constData(),
                            O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
        // A folder named as the file is a mistake to tell, not a name to go round.
        if (n == 1 && QFileInfo(*nom).isDir()) {
            errno = EISDIR;
            return -1;
        }
    }
    errno = EEXIST;
    return -1;
}

// Whether the name is still the file of that descriptor.
bool memeFichier(const QString& nom, int fd)
{
    struct stat fait, courant;
    return fstat(fd, &fait) == 0 && stat(QFile::encodeName(nom).constData(), &courant) == 0 &&
           fait.st_dev == courant.st_dev && fait.st_ino == courant.st_ino;
}
} // namespace

void Enregistreur::setFichier(const QString& fichier)
{
    QMutexLocker lock(&fichierMutex);
    fichierDemande = fichier;
}

QString Enregistreur::getFichier()
{
    QMutexLocker lock(&fichierMutex);
    return fichierDemande;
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

bool Enregistreur::ouvre(const QString& demande, const cv::Size& t, double cadence)
{
    ferme();
    erreur.clear();
    fichierEcrit.clear();
    taille = t;
    fps = cadence >= 1.0 ? cadence : Clip::cadenceParDefaut;
    ecrites = 0;
    QString nom = demande;
    const int fd = taille.width > 0 && taille.height > 0 ? reserve(demande, &nom) : -1;
    bool ok = fd >= 0;
    if (ok) {
        // OpenCV's own MJPG writer: an .avi that any player and our clip reader take, with no
        // codec library in between. It opens the file by its name, the one just made; should
        // that name no longer be our file once open, nothing more is written there.
        try {
            ok = writer.open(QFile::encodeName(nom).toStdString(), cv::CAP_OPENCV_MJPEG,
                             cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), fps, taille, true);
        } catch (const cv::Exception&) {
            ok = false;
        }
        ok = ok && memeFichier(nom, fd);
        if (!ok) {
            writer.release();
            if (memeFichier(nom, fd))
                unlink(QFile::encodeName(nom).constData());
        }
        close(fd);
    }
    if (ok) {
        fichierEcrit = nom;
    } else {
        writer.release();
        erreur =
            QCoreApplication::translate("Kep::Enregistreur",
                                        "Attention, la vidéo ne peut pas être enregistrée dans le "
                                        "fichier « %1 ». Le suivi continue sans enregistrement.")
                .arg(nom);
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
