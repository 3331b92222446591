/*
 * Reads TMPDIR from the environment, an unset variable giving an empty string.
 */
#include "temporary_folder.h"

#include <cstdlib>

std::string temporary_folder()
{
    const char* dir = std::getenv("TMPDIR");
    return dir != nullptr ? dir : "";
}
