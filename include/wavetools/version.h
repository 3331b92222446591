/* The library's version, and how its interface is exported.
 *
 * Example (a complete program):
 *
 *     #include <wavetools/version.h>
 *
 *     #include <stdio.h>
 *
 *     int main(void)
 *     {
 *         printf("built against libwavetools %s\n", WAVETOOLS_VERSION_STRING);
 *         return WAVETOOLS_VERSION_MAJOR == 3 ? 0 : 1;
 *     }
 */
#ifndef WAVETOOLS_VERSION_H
#define WAVETOOLS_VERSION_H

#define WAVETOOLS_VERSION_MAJOR 3
#define WAVETOOLS_VERSION_MINOR 0
#define WAVETOOLS_VERSION_PATCH 0
#define WAVETOOLS_VERSION_STRING "3.0.0"

#if defined(WAVETOOLS_BUILDING) && defined(__GNUC__)
#define WAVETOOLS_API __attribute__((visibility("default")))
#else
#define WAVETOOLS_API
#endif

#endif
