/* How long the machine keeps a waiting thread from running: a thread on each
 * processor, pinned there, wakes every 5 ms at real-time round-robin where the
 * system allows it (as the game's sound thread does). On SIGTERM it prints how
 * late the wakes came and, with a file named, each wake over 20 ms late there
 * as "steady-clock-ns-of-the-wake processor ms-late". A sound path with a
 * queue of Q ms breaks where a thread it needs waits longer than Q: a break at
 * a time a processor stood still is the machine's, not the game's. */
#define _GNU_SOURCE
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

enum { kMaxStalls = 4096 };

struct stall {
  long long at_ns;
  int cpu;
  long long late_ns;
};

static volatile sig_atomic_t stop;
static struct stall stalls[kMaxStalls];
static int stall_count;
static long long wakes, worst, over20, over40;
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static int rt = 1;

static void on_term(int sig) { (void)sig; stop = 1; }

static long long ns_of(struct timespec t) { return t.tv_sec * 1000000000LL + t.tv_nsec; }

static void* probe(void* arg) {
  const int cpu = (int)(long)arg;
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  pthread_setaffinity_np(pthread_self(), sizeof set, &set);
  struct sched_param param = {.sched_priority = sched_get_priority_min(SCHED_RR)};
  if (pthread_setschedparam(pthread_self(), SCHED_RR, &param) != 0) rt = 0;
  struct timespec next;
  clock_gettime(CLOCK_MONOTONIC, &next);
  while (!stop) {
    next.tv_nsec += 5000000;
    if (next.tv_nsec >= 1000000000) {
      next.tv_nsec -= 1000000000;
      next.tv_sec++;
    }
    if (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, NULL) != 0) continue;
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long late = ns_of(now) - ns_of(next);
    pthread_mutex_lock(&lock);
    wakes++;
    if (late > worst) worst = late;
    over20 += late > 20000000;
    over40 += late > 40000000;
    if (late > 20000000 && stall_count < kMaxStalls) {
      stalls[stall_count++] = (struct stall){ns_of(now), cpu, late};
    }
    pthread_mutex_unlock(&lock);
    /* A stall is made up for at once, not wake by wake. */
    if (late > 5000000) next = now;
  }
  return NULL;
}

int main(int argc, char** argv) {
  signal(SIGTERM, on_term);
  /* The probes never take the signal: it must end main's pause. */
  sigset_t term;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &term, NULL);
  const int cpus = (int)sysconf(_SC_NPROCESSORS_ONLN);
  pthread_t threads[256];
  int started = 0;
  for (int cpu = 0; cpu < cpus && cpu < 256; ++cpu) {
    if (pthread_create(&threads[started], NULL, probe, (void*)(long)cpu) == 0) started++;
  }
  pthread_sigmask(SIG_UNBLOCK, &term, NULL);
  while (!stop) pause();
  for (int k = 0; k < started; ++k) pthread_join(threads[k], NULL);
  printf("wake probe (%d processors, %s): %lld wakes, latest %.1f ms, %lld over 20 ms, %lld over 40 ms\n",
         started, rt ? "real-time" : "ordinary", wakes, worst / 1e6, over20, over40);
  if (argc > 1) {
    FILE* out = fopen(argv[1], "w");
    if (out == NULL) return 1;
    for (int k = 0; k < stall_count; ++k) {
      fprintf(out, "%lld %d %.1f\n", stalls[k].at_ns, stalls[k].cpu, stalls[k].late_ns / 1e6);
    }
    fclose(out);
  }
  return 0;
}
