// Lenient reading of a leading decimal integer, the way formatted input reads one:
// leading white space, one optional sign, then digits up to the first other character.
#pragma once

#include <cstdint>
#include <cstdio>

struct leading_int {
    bool has_digits = false; // false: nothing readable, value is 0
    bool overflow = false;   // the digits passed the signed 32-bit range
    std::int32_t value = 0;  // saturated at the ends of the signed 32-bit range
};

leading_int read_leading_int(const char* text);

// The same, reading from a stream; the first character that ends the number is pushed back.
leading_int read_leading_int(std::FILE* in);
