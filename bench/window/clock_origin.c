/* Preloaded into the game by speaker.sh: writes to $DD_CLOCK_ORIGIN_FILE the
 * steady clock (CLOCK_MONOTONIC, ns) at the window host's start, from which its
 * sound log counts its milliseconds. The host lowers its timer slack with
 * prctl right after it reads that clock, so the first such call marks it (to a
 * few microseconds). Build: cc -shared -fPIC -o clock_origin.so clock_origin.c */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <time.h>

int prctl(int option, ...) {
  va_list args;
  va_start(args, option);
  unsigned long a2 = va_arg(args, unsigned long);
  unsigned long a3 = va_arg(args, unsigned long);
  unsigned long a4 = va_arg(args, unsigned long);
  unsigned long a5 = va_arg(args, unsigned long);
  va_end(args);
  static int marked;
  if (option == PR_SET_TIMERSLACK && !marked) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    marked = 1;
    const char* path = getenv("DD_CLOCK_ORIGIN_FILE");
    FILE* f = path ? fopen(path, "w") : NULL;
    if (f) {
      fprintf(f, "%lld\n", (long long)ts.tv_sec * 1000000000 + ts.tv_nsec);
      fclose(f);
    }
  }
  int (*real)(int, ...) = (int (*)(int, ...))dlsym(RTLD_NEXT, "prctl");
  return real(option, a2, a3, a4, a5);
}
