// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

#include <functional>

namespace Kep {

// Writes the frames tracking analyses into an MJPG .avi, at the size and rate they are captured
// at, so that a run that shows a fault can be replayed as a clip. Each frame takes the slots of
// the file's timeline up to the moment it arrives: while tracking is slower than the camera a
// frame is repeated over the slots of those it had no time for, so the clip keeps the run's
// pace when it is played back. Used by one thread at a time.
class Enregistreur {
public:
    // Milliseconds of a monotonic clock; empty means the real one.
    using Clock = std::function<qint64()>;

    // The file the runs of this process record into, as given on the command line; empty means
    // no recording.
    static void setFichier(const QString& fichier);
    static QString getFichier();
    // The n-th name tried for a given file (n from 1): the file itself, then "name-2.avi",
    // "name-3.avi"...
    static QString fichierDuRang(const QString& fichier, int n);

    // How many names ouvre() tries before it gives up.
    static constexpr int RANGS_ESSAYES = 9999;

    explicit Enregistreur(Clock clock = {});
    ~Enregistreur();
    Enregistreur(const Enregistreur&) = delete;
    Enregistreur& operator=(const Enregistreur&) = delete;

    // Records into the first of fichierDuRang(demande, 1, 2...) that does not exist, made here
    // and written through its own descriptor: a file that exists (an earlier run's, the clip
    // being played, anything the user named) is never written over, and two runs at once
    // cannot take the same name. getFichierEcrit() then names it. False, with a French text for
    // the user in getErreur(), when no file can be written.
    bool ouvre(const QString& demande, const cv::Size& taille, double cadence);
    QString getFichierEcrit() const { return fichierEcrit; }
    bool estOuvert() const;
    // Does nothing while closed.
    void ecrit(const cv::Mat& image);
    void ferme();

    QString getErreur() const { return erreur; }
    // Frames written into the file, repeats included.
    qint64 getImages() const { return ecrites; }

private:
    qint64 maintenant() const;

    Clock clock;
    cv::VideoWriter writer;
    cv::Size taille;
    double fps = 0.0;
    qint64 debut = 0;
    qint64 ecrites = 0;
    QString erreur;
    QString fichierEcrit;
};

} // namespace Kep
