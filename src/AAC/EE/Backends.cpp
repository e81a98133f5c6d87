#include "AAC/EE/Backends.h"

#ifdef ORVANE_HAVE_X11
#include "AAC/EE/x11/XTestBackend.h"
#endif

#include <atomic>
#include <iostream>

namespace AAC {
namespace EE {

namespace {
// Stands in when the build has no backend at all, so posting stays harmless; says so once.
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
} // namespace

EventBackend* backendParDefaut()
{
#ifdef ORVANE_HAVE_X11
    // XTest even when it cannot post yet: it says why once, at the first event.
    return XTestBackend::defaultInstance();
#else
    static AucunBackend* const aucun = new AucunBackend();
    return aucun;
#endif
}

} // namespace EE
} // namespace AAC
