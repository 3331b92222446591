// Runs a command and writes the peak resident memory of it and its children, as the kernel
// counts it (wait4), in KiB, to a file. A launcher of its own, so that the count holds only a
// few pages of the launcher's before the program's: a child forked by a large process (the
// benchmark's Python) starts with that process's pages counted.
//   peak_rss OUT_FILE COMMAND [ARG...]   (exits with the command's status)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 3)
        return 64;
    const pid_t child = fork();
    if (child < 0)
        return 71;
    if (child == 0) {
        execvp(argv[2], argv + 2);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child)
        return 71;
    std::FILE* out = std::fopen(argv[1], "w");
    if (out == nullptr)
        return 73;
    std::fprintf(out, "%ld\n", usage.ru_maxrss);
    std::fclose(out);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
