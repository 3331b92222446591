// Where the programs hold a stream's bytes past their memory bound: $TMPDIR, as the user set it.
#pragma once

#include <string>

// $TMPDIR where it is set and not empty; else empty, which the library takes as /tmp.
std::string temporary_folder();
