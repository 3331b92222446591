// The programs' output into a pipe.
#pragma once

#include <cstdio>

// Where `out` is a pipe, asks for a pipe buffer of 1 MiB (as much as Linux gives without
// privilege), so that the large blocks the programs write go through in fewer turns of the
// reader; anything else is left as it is.
void widen_pipe(std::FILE* out);
