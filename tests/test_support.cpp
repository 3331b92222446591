/*
 * Gives the tests their file and process work: throwaway folders, whole files moved in and out of
 * memory, and programs run in a forked child. A run keeps the child's standard streams as files in
 * a scratch folder of its own, unless the options send them elsewhere, so the parent can wait for
 * the child and read its output afterwards. Redirections and limits are set between fork and exec,
 * so they bind the child and leave the test process as it was.
 */
#include "test_support.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support
{

scratch_dir::scratch_dir()
{
    std::random_device rd;
    const auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = base / ("wavetools-test-" + std::to_string(rd()));
        // False means the name is already taken, so another is drawn; other errors throw.
        if (std::filesystem::create_directory(candidate)) {
            dir_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot make a scratch folder");
}

scratch_dir::~scratch_dir()
{
    // With an error code remove_all reports failures without throwing, which in a destructor would
    // end the test process.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

std::vector<unsigned char> read_bytes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string read_text(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_text(const std::filesystem::path& file, const std::string& text)
{
    std::ofstream out(file, std::ios::binary);
    out << text;
}

void write_bytes(const std::filesystem::path& file, const std::vector<unsigned char>& bytes)
{
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

run_result run(const std::string& program, const std::vector<std::string>& argv,
               const run_options& options)
{
    scratch_dir io;
    const auto in_path = io.path("stdin");
    const auto out_path =
        options.stdout_path.empty() ? io.path("stdout").string() : options.stdout_path;
    const auto err_path = io.path("stderr");
    write_text(in_path, options.stdin_text);

    // The peak is read by GNU time, a small process of its own that the program is forked
    // from: a child forked from this test would count the test's own memory as its peak.
    const auto peak_path = io.path("peak").string();
    const std::string time_program = "/usr/bin/time";
    // The -o file keeps the figure out of the program's own standard error. The program's path
    // stands in for argv[0], so argv must hold at least that one entry.
    std::vector<std::string> timed = {"time", "-f", "%M", "-o", peak_path, program};
    if (options.measure_peak) {
        if (access(time_program.c_str(), X_OK) != 0)
            throw std::runtime_error("measuring a peak needs GNU time (Debian's time)");
        timed.insert(timed.end(), argv.begin() + 1, argv.end());
    }
    const std::string& run_program = options.measure_peak ? time_program : program;
    std::vector<char*> args;
    for (const auto& a : options.measure_peak ? timed : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    // execv finds the end of the arguments by this null. The pointers before it borrow from timed
    // or argv, which both outlive the call.
    args.push_back(nullptr);

    int pipe_ends[2] = {-1, -1};
    if (options.stdin_pipe && pipe(pipe_ends) != 0)
        throw std::runtime_error("pipe failed");
    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        // While the child held a write end itself, its standard input would never reach its end.
        if (options.stdin_pipe)
            close(pipe_ends[1]);
        const int in = options.stdin_pipe
                           ? pipe_ends[0]
                           : open(options.stdin_closed ? "/dev/null" : in_path.c_str(), O_RDONLY);
        const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // _exit skips the exit handlers and the stdio buffers copied from the parent, which would
        // otherwise run or be flushed twice.
        if (in < 0 || out < 0 || err < 0)
            _exit(127);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        if (options.address_space_limit != 0) {
            rlimit limit{options.address_space_limit, options.address_space_limit};
            setrlimit(RLIMIT_AS, &limit);
        }
        if (options.file_size_limit != 0) {
            signal(SIGXFSZ, SIG_IGN); // writes past the limit then fail with EFBIG
            rlimit limit{options.file_size_limit, options.file_size_limit};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        // putenv keeps the pointer itself, and the strings stay in place until execv copies the
        // environment.
        for (const std::string& entry : options.environment)
            putenv(const_cast<char*>(entry.c_str()));
        execv(run_program.c_str(), args.data());
        _exit(127);
    }
    if (options.stdin_pipe) {
        // The program may stop reading early: a write into the closed pipe then fails, quietly.
        close(pipe_ends[0]);
        // Set after the fork, so the child doesn't inherit the ignored signal.
        const auto previous = signal(SIGPIPE, SIG_IGN);
        std::size_t written = 0;
        // A write may take only part of the text, so the next one resumes after the bytes already
        // accepted.
        while (written < options.stdin_text.size()) {
            const ssize_t n = write(pipe_ends[1], options.stdin_text.data() + written,
                                    options.stdin_text.size() - written);
            if (n <= 0)
                break;
            written += std::size_t(n);
        }
        // This gives the child its end of input; it must come before waitpid, or a program that
        // reads to the end would never exit.
        close(pipe_ends[1]);
        signal(SIGPIPE, previous);
    }
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    run_result result;
    if (options.measure_peak)
        result.peak_kib = std::stoull(read_text(peak_path));
    // An exit code of 3 stays 3, while death by SIGKILL, signal 9, gives 137.
    result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    if (options.stdout_path.empty())
        result.out = read_text(out_path);
    result.err = read_text(err_path);
    return result;
}

std::vector<float> slice(const std::vector<float>& v, std::size_t from, std::size_t n)
{
    // The range must lie inside v: from 2 with n 3 takes elements 2, 3 and 4, so v needs at least
    // 5.
    return {v.begin() + std::ptrdiff_t(from), v.begin() + std::ptrdiff_t(from + n)};
}

std::vector<std::int16_t> pcm16_samples(const std::vector<unsigned char>& wav)
{
    std::vector<std::int16_t> samples;
    // An odd last byte is dropped: 49 bytes give the samples at 44 and 46. The bytes 0xFE 0xFF
    // make 65534, which the cast turns into -2.
    for (std::size_t i = 44; i + 1 < wav.size(); i += 2)
        samples.push_back(static_cast<std::int16_t>(wav[i] | (wav[i + 1] << 8)));
    return samples;
}

} // namespace testing_support
