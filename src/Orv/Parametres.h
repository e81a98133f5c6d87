// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "AAC/ParametresSuivi.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

class QSettings;

namespace Orv {

// One user setting, as the settings file, the dialog and a run know it: declared once in
// Parametres::table().
struct Parametre {
    enum class Genre { ENTIER, REEL, CHOIX, TEXTE };

    QString cle;      // the key in orvane.conf, "suivi/champ"
    Genre genre;      // what the file must hold
    QVariant defaut;  // the value of a program with no settings file
    double min = 0.0; // ENTIER and REEL: the range, both ends included
    double max = 0.0;
    QStringList choix; // CHOIX: the words the file may hold
    QString libelle;   // the French label the dialog shows (already translated)
    QString unite;     // shown after the value, "%", "ms", "s"; may be empty

    // The value `brut` (as QSettings read it) stands for, or an invalid QVariant when it is not
    // one this setting may take.
    QVariant valide(const QVariant& brut) const;
    // The range or the words, for a person reading the diagnostic.
    QString attendu() const;
};

// The user's settings: the table of what they are, and their reading and writing through
// QSettings (~/.config/Orvane/orvane.conf). A value the file holds that this setting may not
// take counts as its default, and one line on the standard error names its key.
class Parametres {
public:
    static const QString SOURCE;     // "webcam/source": the camera chosen in "Webcam"
    static const QString CHAMP;      // percent of the picture that spans the screen
    static const QString LISSAGE;    // "moyenne" | "adaptatif"
    static const QString REACTIVITE; // the adaptive filter's speed coefficient
    static const QString ECRAN;      // the driven screen by name, empty for the primary one
    static const QString DELAI_CLIC; // ms before a press turns into a drag
    static const QString RELACHE;    // s without any LED before a held button is released

    // The adaptive filter's speed coefficient a run uses when the setting is left alone; the
    // setting spans a tenth of it to ten times it.
    static constexpr double REACTIVITE_DEFAUT = AAC::Reglages::REACTIVITE_ADAPTATIF;

    static const QVector<Parametre>& table();
    // The declaration of `cle`; null when there is none.
    static const Parametre* declaration(const QString& cle);

    // The value of `cle` in `reglages` (the user's when null), or its default.
    static QVariant valeur(const QString& cle, QSettings* reglages = nullptr);
    // Keeps `valeur` for `cle`; a default value is kept by removing the key, so that a later
    // change of a default reaches those who never chose. False, and nothing written, for a
    // value the setting may not take.
    static bool ecrit(const QString& cle, const QVariant& valeur, QSettings* reglages = nullptr);

    // One tracking run's settings, read once as it starts.
    static AAC::ParametresSuivi suivi(QSettings* reglages = nullptr);
};

} // namespace Orv
