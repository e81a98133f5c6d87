// SPDX-License-Identifier: GPL-3.0-or-later
#include "Orv/Parametres.h"

#include "AAC/Reglages.h"
#include "Kep/FichierReglages.h"

#include <QCoreApplication>
#include <QSettings>

#include <cmath>
#include <cstdio>

namespace Orv {

// Holds the user's settings in one table and sends reads and writes through it. valeur and ecrit
// find the row with declaration, then Parametre::valide turns the raw value into the row's type or
// refuses it, so a refused value is neither returned nor stored. suivi calls valeur once per key
// it needs to fill the parameters of one run. These keys are built during static initialisation,
// so another file's static initialiser must not be the first to call table().
const QString Parametres::SOURCE = QStringLiteral("webcam/source");
const QString Parametres::CHAMP = QStringLiteral("suivi/champ");
const QString Parametres::LISSAGE = QStringLiteral("suivi/lissage");
const QString Parametres::REACTIVITE = QStringLiteral("suivi/reactivite");
const QString Parametres::ECRAN = QStringLiteral("suivi/ecran");
const QString Parametres::DELAI_CLIC = QStringLiteral("suivi/delaiClic");
const QString Parametres::RELACHE = QStringLiteral("suivi/relacheSansDel");

namespace {
// The context must stay the same as in the QT_TRANSLATE_NOOP marks of the table: with another one
// the lookup fails and the source text comes back.
QString traduit(const char* texte)
{
    return QCoreApplication::translate("Orv::Parametres", texte);
}

// Six significant digits without trailing zeros, so a whole bound such as 3000 prints as "3000"
// and not "3000.000000".
QString nombre(double v)
{
    return QString::number(v, 'g', 6);
}

// What QSettings read, as text: an INI file gives strings (a value with a comma gives a list,
// which no setting takes), QSettings' own writes give numbers back as their types.
bool texte(const QVariant& brut, QString& out)
{
    if (brut.metaType().id() == QMetaType::QStringList)
        return false;
    if (!brut.canConvert<QString>())
        return false;
    out = brut.toString().trimmed();
    return true;
}
} // namespace

// The result carries the type of its genre (int, double or QString), whatever type came in; ecrit
// relies on this when it compares with the default.
QVariant Parametre::valide(const QVariant& brut) const
{
    QString t;
    if (!texte(brut, t))
        return QVariant();
    bool ok = false;
    switch (genre) {
    case Genre::ENTIER: {
        // Parsed in 64 bits and held to the range before the cast to int, so the cast loses
        // nothing with the table's bounds. For suivi/champ, " 45 " gives 45, while "101" and
        // "45.5" are refused.
        const qlonglong v = t.toLongLong(&ok);
        if (!ok || double(v) < min || double(v) > max)
            return QVariant();
        return QVariant(int(v));
    }
    case Genre::REEL: {
        const double v = t.toDouble(&ok);
        if (!ok || !std::isfinite(v) || v < min || v > max)
            return QVariant();
        return QVariant(v);
    }
    case Genre::CHOIX:
        // The match is exact and case-sensitive: "Adaptatif" is refused.
        return choix.contains(t) ? QVariant(t) : QVariant();
    case Genre::TEXTE:
        // A name is taken as it is written, spaces included.
        return QVariant(brut.toString());
    }
    return QVariant();
}

// Reads the same bounds and words as valide, so the diagnostic follows the table: suivi/delaiClic
// gives "un entier de 500 a 3000".
QString Parametre::attendu() const
{
    switch (genre) {
    case Genre::ENTIER:
        return QStringLiteral("un entier de %1 a %2").arg(nombre(min), nombre(max));
    case Genre::REEL:
        return QStringLiteral("un nombre de %1 a %2").arg(nombre(min), nombre(max));
    case Genre::CHOIX:
        return choix.join(QStringLiteral(" ou "));
    case Genre::TEXTE:
        return QStringLiteral("un texte");
    }
    return QString();
}

// Rows follow the member order of Parametre, with 0 and 0 where the genre has no range. Labels are
// translated once, so a translator installed after the first call does not change them. The table
// never changes afterwards, which keeps the pointers from declaration valid.
const QVector<Parametre>& Parametres::table()
{
    using G = Parametre::Genre;
    // Built on first use, once an application may have installed its translators.
    static const QVector<Parametre> t = {
        {SOURCE,
         G::TEXTE,
         QString(),
         0,
         0,
         {},
         traduit(QT_TRANSLATE_NOOP("Orv::Parametres", "Webcam")),
         QString()},
        {CHAMP,
         G::ENTIER,
         int(std::lround(AAC::Reglages::CHAMP_UTILE * 100)),
         30,
         100,
         {},
         traduit(QT_TRANSLATE_NOOP("Orv::Parametres",
                                   "Sensibilité (part de l'image qui couvre l'écran)")),
         QStringLiteral("%")},
        {LISSAGE,
         G::CHOIX,
         QStringLiteral("moyenne"),
         0,
         0,
         {QStringLiteral("moyenne"), QStringLiteral("adaptatif")},
         traduit(QT_TRANSLATE_NOOP("Orv::Parametres", "Lissage du pointeur")),
         QString()},
        {REACTIVITE,
         G::REEL,
         REACTIVITE_DEFAUT,
         REACTIVITE_DEFAUT / 10,
         REACTIVITE_DEFAUT * 10,
         {},
         traduit(QT_TRANSLATE_NOOP("Orv::Parametres", "Réactivité du lissage adaptatif")),
         QString()},
        {ECRAN,
         G::TEXTE,
         QString(),
         0,
         0,
         {},
         traduit(QT_TRANSLATE_NOOP("Orv::Parametres", "Écran piloté")),
         QString()},
        {DELAI_CLIC,
         G::ENTIER,
         int(AAC::Reglages::DELAI_CLIC_MS),
         500,
         3000,
         {},
         traduit(QT_TRANSLATE_NOOP("Orv::Parametres", "Délai avant un glisser")),
         QStringLiteral("ms")},
        {RELACHE,
         G::ENTIER,
         0,
         0,
         60,
         {},
         traduit(QT_TRANSLATE_NOOP("Orv::Parametres", "Relâcher le bouton sans DEL visible après")),
         QStringLiteral("s")},
    };
    return t;
}

const Parametre* Parametres::declaration(const QString& cle)
{
    for (const Parametre& p : table())
        if (p.cle == cle)
            return &p;
    return nullptr;
}

QVariant Parametres::valeur(const QString& cle, QSettings* reglages)
{
    const Parametre* p = declaration(cle);
    if (!p)
        return QVariant();
    // From here on reglages is what the wrapper hands back, so a null argument can be used like
    // any other; fichier stays in scope as long as that pointer is used.
    Kep::FichierReglages fichier(reglages);
    reglages = fichier.get();
    if (!reglages->contains(cle))
        return p->defaut;
    const QVariant brut = reglages->value(cle);
    const QVariant v = p->valide(brut);
    if (v.isValid())
        return v;
    // QVariant turns a list of several strings into an empty text, so the list is joined to show
    // the reader what the file held.
    const QString lu = brut.metaType().id() == QMetaType::QStringList
                           ? brut.toStringList().join(QStringLiteral(", "))
                           : brut.toString();
    std::fprintf(
        stderr, "Reglage ignore : %s = \"%s\" dans %s (attendu : %s), valeur par defaut %s\n",
        qPrintable(cle), lu.toLocal8Bit().constData(),
        reglages->fileName().toLocal8Bit().constData(), p->attendu().toUtf8().constData(),
        p->defaut.toString().isEmpty() ? "vide" : p->defaut.toString().toUtf8().constData());
    return p->defaut;
}

bool Parametres::ecrit(const QString& cle, const QVariant& valeur, QSettings* reglages)
{
    const Parametre* p = declaration(cle);
    if (!p)
        return false;
    const QVariant v = p->valide(valeur);
    if (!v.isValid())
        return false;
    Kep::FichierReglages fichier(reglages);
    reglages = fichier.get();
    // Compares the validated value, not the caller's: the text "0" for suivi/relacheSansDel
    // becomes the int 0, equals the default and removes the key.
    if (v == p->defaut)
        reglages->remove(cle);
    else
        reglages->setValue(cle, v);
    return true;
}

AAC::ParametresSuivi Parametres::suivi(QSettings* reglages)
{
    Kep::FichierReglages fichier(reglages);
    reglages = fichier.get();
    AAC::ParametresSuivi s;
    // The table rounds the default to a whole percent, so dividing it back could shift it: a
    // fraction of 0.666 would return as 0.67. Only another value is converted, 45 giving 0.45.
    const int champ = valeur(CHAMP, reglages).toInt();
    // The default stays the very number the mapping has always used.
    if (champ != declaration(CHAMP)->defaut.toInt())
        s.champ = champ / 100.0;
    s.lissage = valeur(LISSAGE, reglages).toString() == QLatin1String("adaptatif")
                    ? AAC::ParametresSuivi::Lissage::ADAPTATIF
                    : AAC::ParametresSuivi::Lissage::MOYENNE;
    // The exact comparison holds because an absent key returns this very constant, with no passage
    // through text.
    const double reactivite = valeur(REACTIVITE, reglages).toDouble();
    // Left alone, the filter keeps its own tuned coefficient.
    s.reactivite = reactivite == REACTIVITE_DEFAUT ? -1.0 : reactivite;
    s.ecran = valeur(ECRAN, reglages).toString();
    s.delaiClicMs = valeur(DELAI_CLIC, reglages).toLongLong();
    s.relacheSansDelS = valeur(RELACHE, reglages).toInt();
    return s;
}

} // namespace Orv
