/* A program of the library's that must never meet the terminal: it reads a file whole and
 * opens a damaged one, whose question it does not answer, and a missing one. Its status says
 * what went wrong: 0 when all went as it should. */
#include <wavetools/wavetools.h>

#include <stdlib.h>

int main(int argc, char** argv)
{
    if (argc != 4)
        return 10;
    wt_reader* good = wt_open(argv[1], NULL);
    if (good == NULL || wt_error(good) != WT_OK)
        return 11;
    wt_format f = {0};
    f.size = sizeof f;
    unsigned long long frames = 0;
    if (wt_get_format(good, &f) != WT_OK || !wt_frames(good, &frames) || frames == 0)
        return 12;
    double* values = malloc(sizeof *values * frames * f.channels);
    if (values == NULL || wt_readf_double(good, values, frames) != frames)
        return 13;
    free(values);
    wt_close(good);
    wt_reader* damaged = wt_open(argv[2], NULL);
    if (damaged == NULL || wt_error(damaged) != WT_ERROR_QUESTION_DECLINED)
        return 14;
    wt_close(damaged);
    wt_reader* missing = wt_open(argv[3], NULL);
    if (missing == NULL || wt_error(missing) != WT_ERROR_OPEN)
        return 15;
    wt_close(missing);
    return 0;
}
