/*
 * Picks the number of threads from WAVETOOLS_THREADS or, where that gives no number in range, from
 * the process's CPU affinity mask.
 */
#include "ordered_work.h"

#include "terminal/leading_number.h"

#include <sched.h>

#include <cstdlib>

std::size_t work_threads()
{
    if (const char* set = std::getenv("WAVETOOLS_THREADS")) {
        const leading_int n = read_leading_int(set);
        if (n.has_digits && !n.overflow && n.value >= 1 && n.value <= 64)
            return std::size_t(n.value);
    }
    constexpr std::size_t most = 8;
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    // Without a mask to count, the work stays on one thread.
    if (sched_getaffinity(0, sizeof cpus, &cpus) != 0)
        return 1;
    const int count = CPU_COUNT(&cpus);
    return count < 1 ? 1 : std::size_t(count) < most ? std::size_t(count) : most;
}
