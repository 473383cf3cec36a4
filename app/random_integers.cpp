// The board's one generator, behind app::random_integer().
//
// Threads: the GUI thread alone draws, so no lock.
#include "app/random_integers.h"

namespace app {

namespace {

RandomIntegers g_random;

}  // namespace

int random_integer(int low, int high) { return g_random.draw(low, high); }

}  // namespace app
