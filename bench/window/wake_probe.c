/* How long the machine keeps a waiting thread from running: wakes every 5 ms,
 * at real-time round-robin where the system allows it (as the game's sound
 * thread does), and on SIGTERM prints how late the wakes came. A sound path
 * with a queue of Q ms breaks wherever a wake here is later than Q: no thread
 * of the game or of a sound server runs then either. */
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <time.h>

static volatile sig_atomic_t stop;

static void on_term(int sig) { (void)sig; stop = 1; }

static long long ns_of(struct timespec t) { return t.tv_sec * 1000000000LL + t.tv_nsec; }

int main(void) {
  struct sched_param param = {.sched_priority = sched_get_priority_min(SCHED_RR)};
  const int rt = sched_setscheduler(0, SCHED_RR, &param) == 0;
  signal(SIGTERM, on_term);
  struct timespec next;
  clock_gettime(CLOCK_MONOTONIC, &next);
  long long wakes = 0, worst = 0, over20 = 0, over40 = 0;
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
    wakes++;
    if (late > worst) worst = late;
    over20 += late > 20000000;
    over40 += late > 40000000;
    /* A stall is made up for at once, not wake by wake. */
    if (late > 5000000) next = now;
  }
  printf("wake probe (%s): %lld wakes, latest %.1f ms, %lld over 20 ms, %lld over 40 ms\n",
         rt ? "real-time" : "ordinary", wakes, worst / 1e6, over20, over40);
  return 0;
}
