// SPDX-License-Identifier: GPL-3.0-or-later
#include "Orv/Tools.h"

#include "AAC/Analyzer.h"
#include "AAC/Reglages.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QTextStream>

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Orv {
namespace Tools {

namespace {

// A valid file is one short line; anything longer than this is not one the wizard wrote.
constexpr qint64 tailleMaximale = 4096;

// The ends of a colour interval as the colour search may leave them: the channel's 8-bit
// range, and where every framed pixel of a channel has one value, an end or two beyond it.
constexpr int couleurMinimale = -2;
constexpr int couleurMaximale = 257;

// Opens a regular file for reading. The type is checked before opening, so that no device is
// opened at all, and again on the open descriptor, in case the path changed in between; the
// open does not wait, so that a FIFO without a writer cannot hold the caller. Returns
// ABSENT, ILLISIBLE or VALIDE (open).
EtatCalibrage ouvreFichierOrdinaire(const QString& path, QFile& file)
{
    const QByteArray chemin = QFile::encodeName(path);
    if (chemin.isEmpty())
        return EtatCalibrage::ABSENT;
    struct stat avant;
    if (stat(chemin.constData(), &avant) != 0)
        return errno == ENOENT ? EtatCalibrage::ABSENT : EtatCalibrage::ILLISIBLE;
    if (!S_ISREG(avant.st_mode))
        return EtatCalibrage::ILLISIBLE;
    const int fd = open(chemin.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return errno == ENOENT ? EtatCalibrage::ABSENT : EtatCalibrage::ILLISIBLE;
    struct stat ouvert;
    if (fstat(fd, &ouvert) != 0 || !S_ISREG(ouvert.st_mode) ||
        !file.open(fd, QIODevice::ReadOnly | QIODevice::Text, QFileDevice::AutoCloseHandle)) {
        close(fd);
        return EtatCalibrage::ILLISIBLE;
    }
    return EtatCalibrage::VALIDE;
}

// One number as the wizard writes it: an optional sign, then decimal digits without a
// leading zero, within int. Leading zeros and 0x are left out because the stream that
// getPoints reads with would take them as octal or hexadecimal.
bool entier(const QString& mot, int& valeur)
{
    int i = mot.startsWith(QLatin1Char('-')) || mot.startsWith(QLatin1Char('+')) ? 1 : 0;
    if (i >= mot.size() || (mot[i] == QLatin1Char('0') && i + 1 < mot.size()))
        return false;
    for (int j = i; j < mot.size(); ++j) {
        if (mot[j] < QLatin1Char('0') || mot[j] > QLatin1Char('9'))
            return false;
    }
    bool ok = false;
    valeur = mot.toInt(&ok, 10);
    return ok;
}

// The words of a text, split where the reader's stream skips: at any white space.
QStringList mots(const QString& texte)
{
    // simplified() takes QChar::isSpace() as its white space.
    return texte.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// Set on the GUI thread, read by whoever opens a calibration file. Function-local so that
// paths asked for during static initialisation still find them built.
struct Racine {
    QMutex verrou;
    QString chemin;
};

Racine& racineCourante()
{
    static Racine r;
    return r;
}

} // namespace

QVector<QPoint> Divers::getPoints(const QString& path)
{
    QVector<QPoint> points;
    QFile file;
    if (ouvreFichierOrdinaire(path, file) != EtatCalibrage::VALIDE)
        return points;

    QTextStream in(&file);
    for (int i = 0; i < 3; ++i) {
        int x = 0;
        int y = 0;
        in >> x >> y;
        points.append(QPoint(x, y));
    }
    file.close();
    return points;
}

EtatCalibrage Divers::verifiePoints(const QString& path, Calibrage nature, QVector<QPoint>* points)
{
    if (points)
        points->clear();
    QFile file;
    const EtatCalibrage ouverture = ouvreFichierOrdinaire(path, file);
    if (ouverture != EtatCalibrage::VALIDE)
        return ouverture;
    if (file.size() > tailleMaximale)
        return EtatCalibrage::ENDOMMAGE;

    // Decoded as the reader's stream decodes it, so that both see the same characters.
    QTextStream in(&file);
    const QStringList contenu = mots(in.read(tailleMaximale));
    if (in.status() != QTextStream::Ok || contenu.size() != 6)
        return EtatCalibrage::ENDOMMAGE;
    int v[6];
    for (int i = 0; i < 6; ++i) {
        if (!entier(contenu[i], v[i]))
            return EtatCalibrage::ENDOMMAGE;
    }
    if (nature == Calibrage::COULEURS) {
        for (int k = 0; k < 6; k += 2) {
            if (v[k] > v[k + 1] || v[k] < couleurMinimale || v[k + 1] > couleurMaximale)
                return EtatCalibrage::ENDOMMAGE;
        }
    }
    const QVector<QPoint> lus{QPoint(v[0], v[1]), QPoint(v[2], v[3]), QPoint(v[4], v[5])};
    if (nature == Calibrage::MOUVEMENT && verifieMarques(lus) != DefautMarques::AUCUN)
        return EtatCalibrage::ENDOMMAGE;
    if (points)
        *points = lus;
    return EtatCalibrage::VALIDE;
}

DefautMarques Divers::verifieMarques(const QVector<QPoint>& marques)
{
    if (marques.size() != 3)
        return DefautMarques::TROP_PROCHES;
    // In 64 bits: the marks may be anywhere in int.
    const std::int64_t ecart = AAC::Reglages::ECART_MIN_MARQUES;
    for (int i = 0; i < 3; ++i) {
        const QPoint& a = marques[i];
        const QPoint& b = marques[(i + 1) % 3];
        const double dx = double(std::int64_t(a.x()) - b.x());
        const double dy = double(std::int64_t(a.y()) - b.y());
        if (dx * dx + dy * dy < double(ecart * ecart))
            return DefautMarques::TROP_PROCHES;
    }
    const QPointF zone = AAC::zoneAdmissible(marques);
    if (2.0 * zone.x() >= AAC::Reglages::LARGEUR_AFFICHAGE_MOUVEMENT ||
        2.0 * zone.y() >= AAC::Reglages::HAUTEUR_AFFICHAGE_MOUVEMENT)
        return DefautMarques::TROP_ETALEES;
    return DefautMarques::AUCUN;
}

QString Fichiers::racine()
{
    Racine& r = racineCourante();
    QMutexLocker lock(&r.verrou);
    return r.chemin;
}

void Fichiers::setRacine(const QString& racine)
{
    Racine& r = racineCourante();
    QMutexLocker lock(&r.verrou);
    r.chemin = racine;
}

QString Fichiers::dossierCalibrage()
{
    const QString r = racine();
    return r.isEmpty() ? QStringLiteral("calibrage")
                       : QDir(r).filePath(QStringLiteral("calibrage"));
}

QString Fichiers::couleurs()
{
    return dossierCalibrage() + QStringLiteral("/calibrageCouleurs.orv");
}

QString Fichiers::mouvement()
{
    return dossierCalibrage() + QStringLiteral("/calibrageMouvement.orv");
}

} // namespace Tools
} // namespace Orv
