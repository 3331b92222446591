// Fuzz target: generateur on a score. The input's first byte sets silence mode (bit 0), strict
// reading (bit 1), the format (bits 2-3: 16-bit, 8-bit, 24-bit, float), a level of -6 dBFS
// with fades of 5 ms (bit 4) and the rate (bits 5-6: 44100, 8000, 22051, 96000 Hz); the text
// up to the first line break is the tempo argument, the rest is the score file. A score that
// strict reading passes must render the bytes the lenient reading renders.
// Pieces longer than a short limit are passed over, so that each run stays fast; the notes
// of a piece, its numbers and the positions they reach are not limited.
#include "generateur.h"
#include "terminal/leading_number.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

constexpr std::int32_t longest_piece = 1 << 15;

// A folder for the score and the output, made on first use and removed at exit.
class scratch
{
  public:
    scratch()
    {
        std::string dir = (std::filesystem::temp_directory_path() / "fuzz-score-XXXXXX").string();
        if (mkdtemp(dir.data()) == nullptr)
            std::abort();
        dir_ = dir;
        score = dir + "/score.txt";
        wav = dir + "/out.wav";
    }
    ~scratch()
    {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::string score;
    std::string wav;

  private:
    std::string dir_;
};

double rate_of(std::uint8_t flags)
{
    constexpr double rates[] = {44100, 8000, 22051, 96000};
    return rates[flags >> 5 & 3];
}

std::string bytes_of(const std::string& path)
{
    std::string bytes;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        char buffer[65536];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            bytes.append(buffer, n);
        std::fclose(f);
    }
    return bytes;
}

int run_generateur(std::vector<std::string> args)
{
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    return generateur_main(int(args.size()), argv.data());
}

const scratch& scratch_files()
{
    static const scratch files;
    return files;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::size_t tempo_end = input.find('\n');
    const std::string tempo = input.substr(0, tempo_end);
    const std::string score =
        tempo_end == std::string::npos ? std::string() : input.substr(tempo_end + 1);
    const bool silence = (data[0] & 1) != 0;

    double bpm = 0;
    if (read_tempo(tempo.c_str(), bpm) && std::isfinite(bpm) && bpm > 0) {
        const std::string first_line = score.substr(0, score.find('\n'));
        const std::int32_t beats = read_leading_int(first_line.c_str()).value;
        const piece_sizes sizes = size_piece(beat_length(bpm), beats, silence, rate_of(data[0]));
        if (sizes.fits && sizes.total_length > longest_piece)
            return 0;
    }

    const scratch& files = scratch_files();
    std::FILE* f = std::fopen(files.score.c_str(), "wb");
    if (f == nullptr)
        std::abort();
    std::fwrite(score.data(), 1, score.size(), f);
    std::fclose(f);
    std::remove(files.wav.c_str());

    const std::uint8_t flags = data[0];
    std::vector<std::string> options{"generateur", "--rate",
                                     std::to_string(static_cast<int>(rate_of(flags)))};
    constexpr const char* formats[][2] = {
        {"--bits", "16"}, {"--bits", "8"}, {"--bits", "24"}, {"--float", nullptr}};
    const auto& format = formats[flags >> 2 & 3];
    options.push_back(format[0]);
    if (format[1] != nullptr)
        options.push_back(format[1]);
    if ((flags & 16) != 0)
        options.insert(options.end(), {"--level", "-6", "--fade", "5"});
    std::vector<std::string> arguments{files.score, files.wav, tempo, silence ? "1" : "0"};
    std::vector<std::string> lenient = options;
    lenient.insert(lenient.end(), arguments.begin(), arguments.end());
    if ((flags & 2) == 0) {
        // Only these statuses can come from a score, a tempo and a writable output.
        const int status = run_generateur(lenient);
        if (status != 0 && status != 3)
            std::abort();
        return 0;
    }
    std::vector<std::string> strict = options;
    strict.push_back("--strict");
    strict.insert(strict.end(), arguments.begin(), arguments.end());
    const int status = run_generateur(strict);
    if (status != 0 && status != 3 && status != 65)
        std::abort();
    if (status != 0)
        return 0;
    const std::string strict_bytes = bytes_of(files.wav);
    std::remove(files.wav.c_str());
    if (run_generateur(lenient) != 0 || bytes_of(files.wav) != strict_bytes)
        std::abort();
    return 0;
}
