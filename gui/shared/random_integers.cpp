// The runtime's one generator, behind gui::random_integer().
//
// Threads: the GUI thread alone draws, so no lock.
#include "gui/shared/random_integers.h"

#include "gui/runtime.h"

namespace gui {

namespace {

shared::RandomIntegers g_random;

}  // namespace

int random_integer(int low, int high) { return g_random.draw(low, high); }

}  // namespace gui
