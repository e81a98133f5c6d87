#include "support/TestMain.h"

namespace OrvTest {
namespace {
XSession* current = nullptr;
}
XSession* session() { return current; }
void setSession(XSession* s) { current = s; }
} // namespace OrvTest
