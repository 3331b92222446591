// Fuzz target: generateur on a score. The input's first byte sets silence mode (its low bit),
// the text up to the first line break is the tempo argument, the rest is the score file.
// Pieces longer than a short limit are passed over, so that each run stays fast; the notes
// of a piece, its numbers and the positions they reach are not limited.
#include "generateur.h"
#include "leading_number.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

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
        const piece_sizes sizes = size_piece(beat_length(bpm), beats, silence);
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

    std::string args[] = {"generateur", files.score, files.wav, tempo, silence ? "1" : "0"};
    char* argv[] = {args[0].data(), args[1].data(), args[2].data(),
                    args[3].data(), args[4].data(), nullptr};
    const int status = generateur_main(5, argv);
    // Only these statuses can come from a score, a tempo and a writable output.
    if (status != 0 && status != 3)
        std::abort();
    return 0;
}
