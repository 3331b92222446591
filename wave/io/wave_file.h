// Opening a path or a descriptor for reading.
#pragma once

#include "base/file_ptr.h"

#include <cstdio>
#include <string>

// A path opened for reading as a file ("rb"); null where it cannot be, or is a directory
// (errno then says why: EISDIR for a directory).
file_ptr open_for_reading(const char* path);

// A stream of its own on a duplicate of `fd` (close on exec), opened with `mode`; the caller
// keeps its own descriptor. Null where it cannot be had.
file_ptr duplicate_descriptor(int fd, const char* mode);
