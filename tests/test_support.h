// Helpers shared by the tests: a scratch folder, whole-file reads and writes, running a
// program as a user would.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testing_support
{

// A fresh folder that is removed with everything in it at the end of the test.
class scratch_dir
{
  public:
    scratch_dir();
    ~scratch_dir();
    scratch_dir(const scratch_dir&) = delete;
    scratch_dir& operator=(const scratch_dir&) = delete;
    std::filesystem::path path(const std::string& name) const { return dir_ / name; }

  private:
    std::filesystem::path dir_;
};

std::vector<unsigned char> read_bytes(const std::filesystem::path& file);
std::string read_text(const std::filesystem::path& file);
void write_text(const std::filesystem::path& file, const std::string& text);
void write_bytes(const std::filesystem::path& file, const std::vector<unsigned char>& bytes);

struct run_result {
    int status = -1; // exit status, or 128 + signal number
    std::string out;
    std::string err;
    std::uint64_t peak_kib = 0; // with measure_peak: the peak resident memory, as the kernel
                                // counts it
};

struct run_options {
    std::string stdin_text;                // fed on standard input
    bool stdin_closed = false;             // standard input at end at once (/dev/null)
    bool stdin_pipe = false;               // stdin_text comes through a pipe, not a file
    std::string stdout_path;               // standard output to this file instead
    std::uint64_t address_space_limit = 0; // RLIMIT_AS for the child, 0 for none
    std::uint64_t file_size_limit = 0;     // RLIMIT_FSIZE (SIGXFSZ ignored): a disk that fills
    std::vector<std::string> environment;  // NAME=VALUE entries added for the child
    bool measure_peak = false;             // the program's peak memory into peak_kib
};

// Runs program with argv (argv[0] included), waits for it, returns what it printed.
run_result run(const std::string& program, const std::vector<std::string>& argv,
               const run_options& options = {});

// n values of v from index `from`.
std::vector<float> slice(const std::vector<float>& v, std::size_t from, std::size_t n);

// Little-endian decoding of the 16-bit samples of a 44-byte-header file.
std::vector<std::int16_t> pcm16_samples(const std::vector<unsigned char>& wav);

} // namespace testing_support
