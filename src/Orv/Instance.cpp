// SPDX-License-Identifier: GPL-3.0-or-later
#include "Orv/Instance.h"

#include "Orv/Bus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Orv {

namespace {
// How long a second start waits for the first one to answer.
const int delaiReponseMs = 5000;
} // namespace

Instance::~Instance()
{
    if (descripteur >= 0)
        ::close(descripteur);
}

QString Instance::cheminDuVerrou()
{
    // Qt checks the folder: owned by the user, mode 0700; without $XDG_RUNTIME_DIR it makes
    // such a folder of its own under /tmp. Empty when there is none to be had.
    const QString dossier = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dossier.isEmpty())
        return QString();
    return QDir(dossier).filePath(QStringLiteral("orvane.lock"));
}

Instance::Issue Instance::prend()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected() && bus.interface()) {
        const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reponse =
            bus.interface()->registerService(QString::fromLatin1(NomsBus::service),
                                             QDBusConnectionInterface::DontQueueService,
                                             QDBusConnectionInterface::DontAllowReplacement);
        if (reponse.isValid() && reponse.value() == QDBusConnectionInterface::ServiceRegistered) {
            nom = true;
            return SEULE;
        }
        if (reponse.isValid()) {
            // Another process has the name: it is an instance if it answers as one.
            QDBusMessage question = QDBusMessage::createMethodCall(
                QString::fromLatin1(NomsBus::service), QString::fromLatin1(NomsBus::objet),
                QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
            question << QString::fromLatin1(NomsBus::interface) << QStringLiteral("State");
            const QDBusMessage etat = bus.call(question, QDBus::Block, delaiReponseMs);
            return etat.type() == QDBusMessage::ReplyMessage ? DEJA_LANCEE : SANS_REPONSE;
        }
        // The bus refused to say (a policy that forbids the name): the lock decides.
    }
    return prendVerrou();
}

Instance::Issue Instance::prendVerrou()
{
    cheminVerrou = cheminDuVerrou();
    if (cheminVerrou.isEmpty()) {
        probleme = QCoreApplication::translate(
            "Orv::Instance", "aucun dossier d'exécution ($XDG_RUNTIME_DIR) n'est utilisable");
        return SEULE;
    }
    // Never follows a link, never passed on to the programs it starts (a browser for the
    // guide would hold the lock after the program ended).
    descripteur = ::open(QFile::encodeName(cheminVerrou).constData(),
                         O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
    if (descripteur < 0) {
        probleme = QString::fromLocal8Bit(std::strerror(errno));
        return SEULE;
    }
    struct stat etat;
    if (::fstat(descripteur, &etat) != 0 || !S_ISREG(etat.st_mode)) {
        ::close(descripteur);
        descripteur = -1;
        probleme = QCoreApplication::translate("Orv::Instance", "ce n'est pas un fichier");
        return SEULE;
    }
    if (::flock(descripteur, LOCK_EX | LOCK_NB) == 0) {
        // For a person who looks: which process holds it. The lock itself is the flock, and
        // what the file holds is never read.
        const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
        if (::ftruncate(descripteur, 0) == 0) {
            const ssize_t ecrit = ::write(descripteur, pid.constData(), size_t(pid.size()));
            (void)ecrit;
        }
        return SEULE;
    }
    const int erreur = errno;
    ::close(descripteur);
    descripteur = -1;
    if (erreur == EWOULDBLOCK)
        return DEJA_LANCEE;
    probleme = QString::fromLocal8Bit(std::strerror(erreur));
    return SEULE;
}

} // namespace Orv
