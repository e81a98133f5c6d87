// SPDX-License-Identifier: GPL-3.0-or-later
#include "Orv/Guide.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#if !defined(ORVANE_GUIDE_INSTALLE) || !defined(ORVANE_GUIDE_SOURCE) ||                            \
    !defined(ORVANE_GUIDE_RELATIF)
#error "the guide's places come from CMake"
#endif

namespace Orv {

namespace {
// How long after its start an xdg-open that fails is taken as having failed to open the page.
constexpr qint64 DELAI_OUVERTURE_MS = 20000;
} // namespace

QString cheminGuide()
{
    return cheminGuide(QCoreApplication::applicationDirPath());
}

QString cheminGuide(const QString& dossierProgramme)
{
    // Beside the program first: a package or an install under another prefix than the one
    // built for (DESTDIR, --prefix) keeps the same layout.
    const QStringList candidats{
        QDir(dossierProgramme).absoluteFilePath(QStringLiteral(ORVANE_GUIDE_RELATIF)),
        QStringLiteral(ORVANE_GUIDE_INSTALLE), QStringLiteral(ORVANE_GUIDE_SOURCE)};
    for (const QString& c : candidats)
        if (QFileInfo(c).isFile())
            return QDir::cleanPath(c);
    return QString();
}

void ouvreDansLeNavigateur(const QString& chemin, QObject* contexte, std::function<void()> echec)
{
    const QUrl url = QUrl::fromLocalFile(chemin);
    const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (xdgOpen.isEmpty()) {
        if (!QDesktopServices::openUrl(url))
            echec();
        return;
    }
    // Parentless and deleted once it has ended: a browser that xdg-open runs in the
    // foreground stays open when the program quits.
    auto* processus = new QProcess();
    QElapsedTimer depuis;
    depuis.start();
    const QPointer<QObject> suite(contexte);
    const auto rate = [suite, echec] {
        if (suite)
            echec();
    };
    QObject::connect(processus, &QProcess::finished, processus,
                     [processus, depuis, rate](int code, QProcess::ExitStatus statut) {
                         // A browser that xdg-open waited on may end much later, its own way:
                         // that says nothing of the opening.
                         if ((statut != QProcess::NormalExit || code != 0) &&
                             depuis.elapsed() < DELAI_OUVERTURE_MS)
                             rate();
                         processus->deleteLater();
                     });
    QObject::connect(processus, &QProcess::errorOccurred, processus,
                     [processus, rate](QProcess::ProcessError erreur) {
                         if (erreur != QProcess::FailedToStart)
                             return;
                         rate();
                         processus->deleteLater();
                     });
    processus->start(xdgOpen, {url.toString()});
}

} // namespace Orv
