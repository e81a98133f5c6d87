// SPDX-License-Identifier: GPL-3.0-or-later
#include "AAC/EE/Backends.h"

#include "AAC/Ecran.h"

#ifdef ORVANE_HAVE_X11
#include "AAC/EE/x11/XTestBackend.h"
#endif
#ifdef ORVANE_HAVE_LIBEVDEV
#include "AAC/EE/uinput/UinputBackend.h"
#endif

#include <QCoreApplication>
#include <QGuiApplication>

#include <atomic>
#include <iostream>

namespace AAC {
namespace EE {

namespace {

const QString xtest = QStringLiteral("xtest");
const QString uinput = QStringLiteral("uinput");

// Stands in when nothing can post, so posting stays harmless; says so once.
class AucunBackend : public EventBackend {
public:
    QString nom() const override { return QStringLiteral("aucun"); }
    bool isAvailable() override { return false; }
    void postMouseEvent(TypeEvenement, const Position&, Bouton) override { signale(); }
    void postLegacyButton(const Position&, bool) override { signale(); }

private:
    void signale()
    {
        if (!dit.test_and_set())
            std::cout << "Evenements souris ignores, aucun moyen de les envoyer" << std::endl;
    }
    std::atomic_flag dit = ATOMIC_FLAG_INIT;
};

AucunBackend* aucun()
{
    static AucunBackend* const a = new AucunBackend();
    return a;
}

EventBackend* parDefautDuBuild()
{
#ifdef ORVANE_HAVE_X11
    // XTest even when it cannot post yet: it says why once, at the first event.
    return XTestBackend::defaultInstance();
#else
    return aucun();
#endif
}

// Why one backend cannot post; `construit` is false when this build does not have it.
QString raison(const QString& nom, bool construit)
{
    if (!construit)
        return QCoreApplication::translate("AAC::EE::Backends",
                                           "cette version d'Orvane est construite sans %1")
            .arg(nom);
    if (nom == uinput)
        return QCoreApplication::translate("AAC::EE::Backends", "/dev/uinput n'est pas accessible");
    if (nom == xtest)
        return QCoreApplication::translate(
            "AAC::EE::Backends", "le serveur X ne répond pas ou n'offre pas l'extension XTest");
    return QCoreApplication::translate("AAC::EE::Backends",
                                       "%1 ne peut pas envoyer les événements de la souris")
        .arg(nom);
}

QString conseilUinput()
{
    return QCoreApplication::translate(
        "AAC::EE::Backends",
        "Installez la règle udev fournie avec Orvane (le guide explique comment), "
        "puis rouvrez la session.");
}

// The process's choice. Made and dropped on the GUI thread; backendParDefaut() reads only the
// pointer, from the controller thread, and nothing posts while the choice is dropped. Never
// destroyed by the process's exit (an X connection lost ends it from inside the event loop,
// with the controller still running): only libereChoix() drops it.
Choix* choixCourant = nullptr;
std::atomic<EventBackend*> choisi{nullptr};

} // namespace

Session sessionCourante(const QString& impose)
{
    Session s;
    s.plateforme = QGuiApplication::platformName();
    s.waylandDisplay = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    s.impose = impose;
    return s;
}

Fabrique fabriqueReelle()
{
    return [](const QString& nom) -> std::unique_ptr<EventBackend> {
#ifdef ORVANE_HAVE_X11
        if (nom == xtest)
            return std::make_unique<XTestBackend>();
#endif
#ifdef ORVANE_HAVE_LIBEVDEV
        if (nom == uinput)
            return std::make_unique<UinputBackend>(geometrieBureau());
#endif
        (void)nom;
        return nullptr;
    };
}

Choix choisit(const Session& session, const Fabrique& fabrique)
{
    // XTest reaches only the X clients of a Wayland session (those under Xwayland), so there
    // the kernel's virtual device comes first.
    const bool wayland = session.plateforme == QLatin1String("wayland") || session.waylandDisplay;
    QStringList ordre;
    if (!session.impose.isEmpty())
        ordre << session.impose;
    else if (wayland)
        ordre << uinput << xtest;
    else
        ordre << xtest << uinput;

    Choix c;
    QStringList raisons;
    bool conseil = false;
    for (const QString& nom : ordre) {
        c.essayes << nom;
        std::unique_ptr<EventBackend> b = fabrique(nom);
        if (b && b->isAvailable()) {
            c.backend = b.get();
            c.faits.push_back(std::move(b));
            return c;
        }
        raisons << raison(nom, b != nullptr);
        conseil = conseil || (b && nom == uinput);
        if (b)
            c.faits.push_back(std::move(b));
    }
    c.message =
        QCoreApplication::translate("AAC::EE::Backends",
                                    "Orvane ne peut pas déplacer le pointeur%1%2 : %3.")
            .arg(wayland ? QCoreApplication::translate("AAC::EE::Backends",
                                                       " dans cette session Wayland")
                         : QString(),
                 session.impose.isEmpty()
                     ? QString()
                     : QCoreApplication::translate("AAC::EE::Backends", " avec --backend %1")
                           .arg(session.impose),
                 raisons.join(QCoreApplication::translate("AAC::EE::Backends", " et ")));
    if (conseil)
        c.message += QLatin1Char('\n') + conseilUinput();
    return c;
}

bool installeChoix(const QString& impose, const Fabrique& fabrique)
{
    libereChoix();
    auto c = std::make_unique<Choix>(choisit(sessionCourante(impose), fabrique));
    if (c->backend)
        std::cout << "Evenements souris : " << c->backend->nom().toStdString() << std::endl;
    else
        std::cout << "Evenements souris : aucun (essayes : "
                  << c->essayes.join(QStringLiteral(", ")).toStdString() << ")" << std::endl;
    choisi.store(c->backend ? c->backend : aucun(), std::memory_order_release);
    choixCourant = c.release();
    return choixCourant->backend != nullptr;
}

void libereChoix()
{
    choisi.store(nullptr, std::memory_order_release);
    delete choixCourant;
    choixCourant = nullptr;
}

EventBackend* backendParDefaut()
{
    EventBackend* b = choisi.load(std::memory_order_acquire);
    return b ? b : parDefautDuBuild();
}

QString empechement(EventBackend* backend)
{
    if (backend->isAvailable())
        return QString();
    if (choixCourant && !choixCourant->backend && backend == aucun())
        return choixCourant->message;
    return QCoreApplication::translate("AAC::EE::Backends",
                                       "Orvane ne peut pas déplacer le pointeur : %1.")
        .arg(raison(backend->nom(), true));
}

} // namespace EE
} // namespace AAC
