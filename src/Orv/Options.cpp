// SPDX-License-Identifier: GPL-3.0-or-later
#include "Orv/Options.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>

#ifndef ORVANE_VERSION
#error "ORVANE_VERSION comes from the project's version in CMake"
#endif

namespace Orv {

namespace {

// One option of the program. noms holds its spellings without dashes. valeur does two jobs: it is
// the placeholder --help prints, and being non-empty is what makes the option take a value. Each
// line break in description starts a new line in the right-hand column of --help.
struct Definition {
    QStringList noms;
    QString valeur; // empty: a switch
    QString description;
};

// One table gives both the parser its options and --help its lines, so they cannot differ.
const QVector<Definition>& definitions()
{
    // Built at the first call and kept, so the descriptions stay in the language of the translator
    // installed at that moment, and the pointers definition() returns stay valid.
    static const QVector<Definition> table{
        {{QStringLiteral("camera")},
         QStringLiteral("SOURCE"),
         QCoreApplication::translate("Orv::Options",
                                     "La webcam : un numéro (0), un périphérique\n"
                                     "(/dev/video2) ou un fichier vidéo, rejoué comme\n"
                                     "une webcam.")},
        {{QStringLiteral("record")},
         QStringLiteral("FICHIER.avi"),
         QCoreApplication::translate("Orv::Options",
                                     "Enregistre les images analysées pendant le suivi\n"
                                     "dans FICHIER.avi (MJPG), à rejouer avec --camera.")},
        {{QStringLiteral("backend")},
         QStringLiteral("xtest|uinput"),
         QCoreApplication::translate("Orv::Options",
                                     "Impose la façon d'envoyer les événements de la\n"
                                     "souris : xtest (session X11) ou uinput (/dev/uinput,\n"
                                     "pour Wayland).")},
        {{QStringLiteral("data-dir")},
         QStringLiteral("DOSSIER"),
         QCoreApplication::translate("Orv::Options",
                                     "Garde le calibrage dans DOSSIER/calibrage/.")},
        {{QStringLiteral("quiet")},
         QString(),
         QCoreApplication::translate("Orv::Options",
                                     "N'écrit pas de ligne à chaque pas du suivi.")},
        {{QStringLiteral("h"), QStringLiteral("help")},
         QString(),
         QCoreApplication::translate("Orv::Options", "Affiche cette aide.")},
        {{QStringLiteral("v"), QStringLiteral("version")},
         QString(),
         QCoreApplication::translate("Orv::Options", "Affiche la version.")},
    };
    return table;
}

// QApplication reads these itself (a session manager restarts programs with -session); they
// are accepted and left to it.
const QStringList& optionsQtAvecValeur()
{
    static const QStringList noms{QStringLiteral("platform"),
                                  QStringLiteral("platformtheme"),
                                  QStringLiteral("platformpluginpath"),
                                  QStringLiteral("plugin"),
                                  QStringLiteral("display"),
                                  QStringLiteral("session"),
                                  QStringLiteral("style"),
                                  QStringLiteral("stylesheet"),
                                  QStringLiteral("qwindowgeometry"),
                                  QStringLiteral("qwindowtitle"),
                                  QStringLiteral("qwindowicon"),
                                  QStringLiteral("name")};
    return noms;
}

// These take no value. prendUneValeur() answers false for them because they stand in neither the
// program's table nor the list above.
const QStringList& optionsQtSansValeur()
{
    static const QStringList noms{QStringLiteral("reverse"), QStringLiteral("sync")};
    return noms;
}

// Puts back the dashes that the tables and litArgument() leave out: "h" gives "-h" and "camera"
// gives "--camera". An option typed as "-camera" is therefore shown with two dashes.
QString affiche(const QString& nom)
{
    return (nom.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + nom;
}

// Looks through all spellings, so "h" and "help" find the same entry. Null for a name outside the
// program's own table, which includes Qt's options.
const Definition* definition(const QString& nom)
{
    for (const Definition& d : definitions())
        if (d.noms.contains(nom))
            return &d;
    return nullptr;
}

// The program's table is asked first, then Qt's list. An unknown name answers false, so
// valeurManquante() passes over it and leaves the parser to report it.
bool prendUneValeur(const QString& nom)
{
    const Definition* d = definition(nom);
    return d ? !d->valeur.isEmpty() : optionsQtAvecValeur().contains(nom);
}

// The result for a command line that cannot be used: no launch, exit code 2, and texte set into a
// one-line message that points to --help.
LigneDeCommande erreur(const QString& texte)
{
    LigneDeCommande l;
    l.lancer = false;
    l.code = 2;
    l.erreur = QCoreApplication::translate(
                   "Orv::Options", "orvane : %1 ; « orvane --help » donne la liste des options.\n")
                   .arg(texte);
    return l;
}

// The result for a request that is answered with text alone, such as --help. The code keeps its
// default, and the text goes in sortie, apart from error messages.
LigneDeCommande sortie(const QString& texte)
{
    LigneDeCommande l;
    l.lancer = false;
    l.sortie = texte;
    return l;
}

// An argument that names an option: its name without dashes and, for "--nom=valeur", the value.
struct Argument {
    QString nom;
    bool valeurCollee = false;
    QString valeur;
};

// Returns false and leaves *arg untouched for an argument without a leading dash and for "-"
// alone. A negative number does count as an option here: "-1" gives the name "1", so
// valeurManquante() tests for numbers itself.
bool litArgument(const QString& a, Argument* arg)
{
    if (!a.startsWith(QLatin1Char('-')) || a == QLatin1String("-"))
        return false;
    QString nom = a.mid(a.startsWith(QLatin1String("--")) ? 2 : 1);
    // The first "=" splits, so a value may hold others: "--record=a=b.avi" gives "record" and
    // "a=b.avi".
    const int egal = nom.indexOf(QLatin1Char('='));
    // Kept apart from the value so that "--record=" (a value given, but empty) differs from
    // "--record" (the value may be the next argument).
    arg->valeurCollee = egal >= 0;
    arg->valeur = arg->valeurCollee ? nom.mid(egal + 1) : QString();
    if (arg->valeurCollee)
        nom.truncate(egal);
    arg->nom = nom;
    return true;
}

// The parser would take "--record --quiet" as a file named "--quiet" and says nothing useful
// about an empty value; both are a missing value here.
QString valeurManquante(const QStringList& arguments)
{
    // Starts at 1 because the first argument is the program's name.
    for (int i = 1; i < arguments.size(); ++i) {
        // After "--" the parser takes everything as positional, so no option can lack a value
        // there.
        if (arguments.at(i) == QLatin1String("--"))
            break;
        Argument a;
        if (!litArgument(arguments.at(i), &a) || !prendUneValeur(a.nom))
            continue;
        // A value after "=" settles the matter: "--record=" is missing its value, while
        // "--record=a.avi" is complete and the next argument is not looked at.
        if (a.valeurCollee) {
            if (a.valeur.isEmpty())
                return a.nom;
            continue;
        }
        // "-1" is a value (a camera index), not an option.
        const QString suivant = i + 1 < arguments.size() ? arguments.at(i + 1) : QString();
        bool nombre = false;
        suivant.toLongLong(&nombre);
        // An option at the end of the line has an empty suivant and so counts as missing its
        // value. "--camera -1" passes because -1 reads as a number; "--record --quiet" returns
        // "record".
        if (suivant.isEmpty() || (suivant.startsWith(QLatin1Char('-')) && !nombre))
            return a.nom;
        ++i;
    }
    return QString();
}

// The parser failed on something it knows: a value given to a switch ("--quiet=oui").
QString switchAvecValeur(const QStringList& arguments)
{
    for (int i = 1; i < arguments.size(); ++i) {
        Argument a;
        // prendUneValeur() is also false for unknown names. The caller asks only once the parser
        // has reported no unknown option, so a name found here can be taken for a switch.
        if (litArgument(arguments.at(i), &a) && a.valeurCollee && !prendUneValeur(a.nom))
            return a.nom;
    }
    return QString();
}

} // namespace

// Checks run in a fixed order and the first that applies decides: missing value, parser failure,
// stray argument, --help, --version, then the backend's name. So "--help --foo" is an error, while
// "--help --backend=foo" prints the help. Nothing is printed and the program is not ended here;
// the caller acts on the returned result.
LigneDeCommande litLigneDeCommande(const QStringList& arguments)
{
    QCommandLineParser parser;
    // One dash or two: "-platform" as Qt writes it, and -h, -v.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // An empty valeur makes the parser treat the option as a switch. All spellings go into one
    // option, so asking for "help" below also finds "-h".
    for (const Definition& d : definitions())
        parser.addOption(QCommandLineOption(d.noms, d.description, d.valeur));
    for (const QString& nom : optionsQtAvecValeur()) {
        // The value name "x" is never shown. It has to be non-empty, since that is what tells the
        // parser that the option takes a value.
        QCommandLineOption o(nom, QString(), QStringLiteral("x"));
        o.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(o);
    }
    for (const QString& nom : optionsQtSansValeur()) {
        QCommandLineOption o(nom);
        o.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(o);
    }

    const QString manque = valeurManquante(arguments);
    if (!manque.isEmpty())
        return erreur(
            QCoreApplication::translate("Orv::Options", "il manque la valeur de l'option %1")
                .arg(affiche(manque)));

    // parse() only reports failure, where process() would print its own message and end the
    // program. The causes are tried from the most precise to the general message at the end.
    if (!parser.parse(arguments)) {
        const QStringList inconnues = parser.unknownOptionNames();
        if (!inconnues.isEmpty())
            return erreur(QCoreApplication::translate("Orv::Options", "option inconnue « %1 »")
                              .arg(affiche(inconnues.constFirst())));
        const QString sw = switchAvecValeur(arguments);
        if (!sw.isEmpty())
            return erreur(
                QCoreApplication::translate("Orv::Options", "l'option %1 ne prend pas de valeur")
                    .arg(affiche(sw)));
        return erreur(QCoreApplication::translate("Orv::Options", "ligne de commande incorrecte"));
    }

    // The program takes no bare arguments: in "orvane --camera 0 2" the 0 belongs to --camera and
    // the 2 is refused.
    if (!parser.positionalArguments().isEmpty())
        return erreur(QCoreApplication::translate("Orv::Options", "argument inattendu « %1 »")
                          .arg(parser.positionalArguments().constFirst()));

    if (parser.isSet(QStringLiteral("help")))
        return sortie(texteAide());
    if (parser.isSet(QStringLiteral("version")))
        return sortie(texteVersion() + QLatin1Char('\n'));

    // An option that was not given leaves an empty string. One given several times counts with its
    // last value.
    LigneDeCommande l;
    l.options.camera = parser.value(QStringLiteral("camera"));
    l.options.enregistrement = parser.value(QStringLiteral("record"));
    l.options.backend = parser.value(QStringLiteral("backend"));
    l.options.dossier = parser.value(QStringLiteral("data-dir"));
    l.options.silencieux = parser.isSet(QStringLiteral("quiet"));
    // Qt reads these two itself; they are kept as well so that environnementQt() can pass them on
    // as variables.
    l.plateforme = parser.value(QStringLiteral("platform"));
    l.affichage = parser.value(QStringLiteral("display"));
    // Empty means that --backend was not given, since valeurManquante() has already refused
    // "--backend=". The comparison is case-sensitive, so "XTest" is refused.
    if (!l.options.backend.isEmpty() && l.options.backend != QLatin1String("xtest") &&
        l.options.backend != QLatin1String("uinput"))
        return erreur(QCoreApplication::translate("Orv::Options",
                                                  "--backend attend xtest ou uinput, pas « %1 »")
                          .arg(l.options.backend));
    return l;
}

// env is a copy: the result is returned and the environment of this process does not change. An
// option given on the command line replaces the variable already in env; one not given leaves it
// as it was.
QProcessEnvironment LigneDeCommande::environnementQt(QProcessEnvironment env) const
{
    if (!plateforme.isEmpty())
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), plateforme);
    if (!affichage.isEmpty())
        env.insert(QStringLiteral("DISPLAY"), affichage);
    return env;
}

QString texteAide()
{
    QString t = QCoreApplication::translate(
        "Orv::Options",
        "Utilisation : orvane [options]\n"
        "Orvane déplace le pointeur de la souris d'une seule main : un gant à trois DEL\n"
        "face à une webcam. Il vit dans la zone de notification.\n"
        "\n"
        "Options :\n");
    // The width of the left column. "  --camera SOURCE" has 17 characters, so 10 spaces follow it
    // before the description.
    const int colonne = 27;
    for (const Definition& d : definitions()) {
        QStringList noms;
        for (const QString& n : d.noms)
            noms << affiche(n);
        QString tete = QStringLiteral("  ") + noms.join(QStringLiteral(", "));
        if (!d.valeur.isEmpty())
            tete += QLatin1Char(' ') + d.valeur;
        const QStringList lignes = d.description.split(QLatin1Char('\n'));
        for (int i = 0; i < lignes.size(); ++i) {
            // Only the first line of a description carries the option's names; the others start
            // with 27 spaces, which keeps them aligned.
            QString debut = i == 0 ? tete : QString();
            // A head of 26 characters or more gets a line of its own, so at least two spaces
            // separate the head from a description beside it. The longest now, "  --backend
            // xtest|uinput", has 24 and stays on its line.
            if (debut.size() >= colonne - 1) {
                t += debut + QLatin1Char('\n');
                debut.clear();
            }
            t += debut.leftJustified(colonne, QLatin1Char(' ')) + lignes.at(i) + QLatin1Char('\n');
        }
    }
    t += QCoreApplication::translate(
        "Orv::Options",
        "\n"
        "Le calibrage :\n"
        "  Avec --data-dir DOSSIER, Orvane lit et écrit son calibrage dans\n"
        "  DOSSIER/calibrage/. Sinon, lancé dans un dossier qui contient calibrage/,\n"
        "  il y travaille ; lancé ailleurs (menu des applications, démarrage de la\n"
        "  session), il le garde dans le dossier de données de l'utilisateur,\n"
        "  ~/.local/share/Orvane/calibrage/, créé au premier lancement.\n"
        "\n"
        "Les événements de la souris :\n"
        "  Sans --backend, Orvane prend XTest dans une session X11 et uinput dans une\n"
        "  session Wayland, ou l'autre quand le premier n'est pas disponible.\n"
        "  --backend xtest ou --backend uinput impose l'un des deux ; uinput demande\n"
        "  l'accès à /dev/uinput, que la règle udev installée avec Orvane donne à\n"
        "  l'utilisateur de la session.\n");
    return t;
}

QString texteVersion()
{
    // The literals are joined at compile time, so ORVANE_VERSION must be defined as a quoted
    // string. The text has no line break; the --version branch adds it.
    return QStringLiteral("orvane " ORVANE_VERSION);
}

} // namespace Orv
