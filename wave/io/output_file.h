// An output file that appears only whole: a regular file (or a new one) is written under a
// temporary name beside its final one and renamed into place once every byte is in, so that a
// failure leaves the old file, or none, where it was. Anything else (a pipe, a device) is
// written through.
#pragma once

#include <cstdio>
#include <string>

// The temporary file of an output still being written, removed with this value unless it was
// put in place.
struct pending_output {
    std::string temporary; // empty when the output is written through
    std::string final_path;
    pending_output() = default;
    pending_output(const pending_output&) = delete;
    pending_output& operator=(const pending_output&) = delete;
    ~pending_output();
};

// Opens `path` for writing as fopen(path, "wb") would, but for a regular file or a path that
// does not exist yet: a new file beside it, noted in `p`. It replaces a regular file with the
// old one's mode (and owner and group where this process may set them); a new one has 0666
// under the umask. A symbolic link stays: its target is written, or made where it does not
// exist. A file with other hard links is replaced under this name alone; the others keep the
// old bytes. Null, with errno set, when nothing could be opened (an empty path among them).
std::FILE* open_output(const char* path, pending_output& p);

// After the stream of `p` is closed: renames the temporary file onto the final name. False,
// the temporary file removed, when that fails.
bool put_output_in_place(pending_output& p);

// Removes the temporary file, if any: the output failed.
void discard_output(pending_output& p);
