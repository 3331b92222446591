/*
 * Resolves a path to a stream to read, paired with the stream that answers to questions come from.
 */
#include "classic/input_file.h"

#include "io/wave_file.h"
#include "reader_words.h"
#include "terminal_answers.h"

#include <cstring>

bool open_wave_file(const char* path, wave_file& f, std::string* error)
{
    // Starting afresh drops any file f still owned and leaves answers null, which the standard
    // input branch relies on.
    f = wave_file{};
    // Standard input carries the file, so no answer to a question can come from it.
    if (std::strcmp(path, "-") == 0) {
        f.file = stdin;
        return true;
    }
    f.owned = open_for_reading(path);
    if (!f.owned) {
        wavetools::error failure;
        failure.code = wavetools::errc::open_failed;
        failure.what = wavetools::fault::cannot_open;
        failure.path = path;
        // The message is appended to *error, so text already there is kept.
        const std::string message = message_of(failure);
        if (error != nullptr)
            *error += message;
        else
            std::fputs(message.c_str(), stderr);
        return false;
    }
    // A borrowed pointer, usable only while f.owned holds the file.
    f.file = f.owned.get();
    f.answers = answers_for(path);
    return true;
}
