// SPDX-License-Identifier: GPL-3.0-or-later
#include "Orv/Donnees.h"

#include "Orv/Affichage.h"
#include "Orv/Options.h"
#include "Orv/Tools.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMessageBox>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringList>

#include <cstdio>

namespace Orv {

namespace {

const char* const nomVerrou = "orvane.lock";
const char* const nomAutostart = "orvane.desktop";

// One argument of an Exec line: quoted when it holds anything the desktop entry format
// reads specially, so a folder with spaces or quotes starts the same program.
QString argumentExec(const QString& argument)
{
    QString simple = argument;
    simple.replace(QLatin1Char('%'), QStringLiteral("%%"));
    static const QString reserves = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    bool aQuoter = simple.isEmpty();
    for (QChar c : simple)
        aQuoter = aQuoter || reserves.contains(c);
    if (!aQuoter)
        return simple;
    QString quote;
    for (QChar c : simple) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
            c == QLatin1Char('\\'))
            quote += QLatin1Char('\\');
        quote += c;
    }
    // The value of a key is itself an escaped string: each backslash is written twice.
    quote.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return QLatin1Char('"') + quote + QLatin1Char('"');
}

bool creeDossier(const QString& chemin, QString* erreur)
{
    if (QDir().mkpath(chemin) && QFileInfo(chemin).isDir())
        return true;
    if (erreur)
        *erreur =
            QCoreApplication::translate("Orv::Donnees", "Le dossier « %1 » n'a pas pu être créé.")
                .arg(chemin);
    return false;
}

// One line on the standard error, and the box too where a person can see it.
void signale(QMessageBox::Icon icone, const QString& texte)
{
    std::fprintf(stderr, "%s\n", texte.toLocal8Bit().constData());
    if (!Affichage::visible())
        return;
    QMessageBox box(icone, QStringLiteral("Orvane"), texte, QMessageBox::Ok);
    box.exec();
}

} // namespace

int prepareDonnees(const Options& options, Instance& instance)
{
    if (!instance.prend()) {
        if (!instance.possible()) {
            signale(QMessageBox::Critical,
                    QCoreApplication::translate(
                        "Orv::Donnees", "Orvane ne peut pas écrire dans son dossier de données "
                                        "(%1).")
                        .arg(Donnees::dossierUtilisateur()));
            return 1;
        }
        signale(QMessageBox::Information,
                QCoreApplication::translate(
                    "Orv::Donnees", "Orvane est déjà lancé : son icône se trouve dans la zone de "
                                    "notification."));
        return 0;
    }
    QString racine;
    QString erreur;
    if (!Donnees::choisitRacine(options.dossier, QDir::currentPath(), &racine, &erreur)) {
        signale(QMessageBox::Critical, erreur);
        return 1;
    }
    Tools::Fichiers::setRacine(racine);
    return -1;
}

QString Donnees::dossierUtilisateur()
{
    // Named here rather than through the application's name, which X11 also shows as the
    // windows' name.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Orvane");
}

bool Donnees::choisitRacine(const QString& demande, const QString& courant, QString* racine,
                            QString* erreur)
{
    QString choix;
    if (!demande.isEmpty())
        choix = QDir(courant).absoluteFilePath(demande);
    else if (QFileInfo(QDir(courant).filePath(QStringLiteral("calibrage"))).isDir())
        choix = QString();
    else
        choix = dossierUtilisateur();

    if (!choix.isEmpty()) {
        if (!creeDossier(QDir(choix).filePath(QStringLiteral("calibrage")), erreur))
            return false;
        choix = QDir(choix).absolutePath();
    }
    if (racine)
        *racine = choix;
    return true;
}

QString Donnees::cheminAutostart()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart/") + QString::fromLatin1(nomAutostart);
}

bool Donnees::autostartActif()
{
    return QFileInfo(cheminAutostart()).isFile();
}

bool Donnees::setAutostart(bool actif, const QString& racine, QString* erreur)
{
    const QString chemin = cheminAutostart();
    if (!actif) {
        if (!QFileInfo::exists(chemin) || QFile::remove(chemin))
            return true;
        if (erreur)
            *erreur = QCoreApplication::translate(
                          "Orv::Donnees", "Le lancement automatique n'a pas pu être retiré (%1).")
                          .arg(chemin);
        return false;
    }
    if (!creeDossier(QFileInfo(chemin).absolutePath(), erreur))
        return false;

    QStringList exec{argumentExec(QCoreApplication::applicationFilePath()),
                     QStringLiteral("--quiet")};
    // A session starts the entry from the home folder: name the folder this instance uses
    // unless it is the one the program would choose there by itself.
    const QString dossier = racine.isEmpty() ? QDir::currentPath() : racine;
    if (QDir(dossier) != QDir(dossierUtilisateur()))
        exec << QStringLiteral("--data-dir") << argumentExec(QDir(dossier).absolutePath());

    const QString texte = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=Orvane\n") +
                          QString::fromUtf8("Comment=Piloter le pointeur de la souris avec une "
                                            "main gantée de trois LED\n") +
                          QStringLiteral("Exec=") + exec.join(QLatin1Char(' ')) +
                          QStringLiteral("\n"
                                         "Icon=orvane\n"
                                         "Terminal=false\n"
                                         "X-GNOME-Autostart-enabled=true\n");
    QSaveFile fichier(chemin);
    if (fichier.open(QIODevice::WriteOnly) && fichier.write(texte.toUtf8()) >= 0 &&
        fichier.commit())
        return true;
    if (erreur)
        *erreur = QCoreApplication::translate(
                      "Orv::Donnees", "Le lancement automatique n'a pas pu être enregistré (%1).")
                      .arg(chemin);
    return false;
}

Instance::Instance() = default;

Instance::~Instance() = default;

bool Instance::prend()
{
    const QString dossier = Donnees::dossierUtilisateur();
    if (!QDir().mkpath(dossier)) {
        erreurEcriture = true;
        return false;
    }
    verrou = std::make_unique<QLockFile>(QDir(dossier).filePath(QString::fromLatin1(nomVerrou)));
    // Never stale by age: a live instance may run for weeks. A dead one is recognised by its
    // process id, which QLockFile checks.
    verrou->setStaleLockTime(0);
    if (verrou->tryLock(0))
        return true;
    if (verrou->error() == QLockFile::LockFailedError)
        return false;
    erreurEcriture = true;
    return false;
}

} // namespace Orv
