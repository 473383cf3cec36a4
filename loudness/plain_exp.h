// e^x in plain double arithmetic, so levels and gains made from it never
// depend on which libm variant a CPU picks: the clip bank comes out byte for
// byte the same everywhere.
#pragma once

namespace loudness {

// e^x, for |x| up to a few hundred; 0 far below.
double expo(double x);

}  // namespace loudness
