#pragma once

#include "AAC/EE/EventBackend.h"

namespace AAC {
namespace EE {

// The backend the program posts through when nothing else was installed: the one choice
// among the backends this build has. Never null; process-wide, never deleted.
EventBackend* backendParDefaut();

} // namespace EE
} // namespace AAC
