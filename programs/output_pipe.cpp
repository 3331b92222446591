#include "output_pipe.h"

#include <fcntl.h>
#include <sys/stat.h>

void widen_pipe(std::FILE* out)
{
#ifdef F_SETPIPE_SZ
    struct stat st {
    };
    const int fd = fileno(out);
    if (fd >= 0 && fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode))
        fcntl(fd, F_SETPIPE_SZ, 1 << 20); // a refusal leaves the pipe as it was
#else
    (void)out;
#endif
}
