/* Records a PulseAudio source (a null sink's monitor) as signed 16-bit mono at
 * 48 kHz, and says when each sample was heard on the steady clock, so that a
 * sound can be set against the game's event times. After every read it writes
 * a line to TIMES: the steady clock (CLOCK_MONOTONIC, ns) when the read
 * returned, the samples read so far, and the stream's latency then (us): the
 * last sample read was heard that latency before the read returned. A read that
 * ran late only makes its line's estimate later, so the earliest line is the
 * best tie; speaker_measure.py takes it.
 * Usage: monitor_record SOURCE SAMPLES.raw TIMES   (until SIGTERM or SIGINT) */
#include <pulse/error.h>
#include <pulse/simple.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <time.h>

static volatile sig_atomic_t stop;

static void on_signal(int sig) {
  (void)sig;
  stop = 1;
}

static int64_t steady_ns(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (int64_t)ts.tv_sec * 1000000000 + ts.tv_nsec;
}

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: monitor_record SOURCE SAMPLES.raw TIMES\n");
    return 2;
  }
  enum { kRate = 48000, kBlock = 240 }; /* 5 ms a read */
  const pa_sample_spec spec = {PA_SAMPLE_S16LE, kRate, 1};
  /* Small fragments, so that a read returns soon after its samples were heard,
     and a large buffer, so that a slow read loses nothing. */
  const pa_buffer_attr attr = {(uint32_t)-1, (uint32_t)-1, (uint32_t)-1, (uint32_t)-1, kBlock * 2};
  int error = 0;
  pa_simple* s = pa_simple_new(NULL, "monitor_record", PA_STREAM_RECORD, argv[1], "record", &spec,
                               NULL, &attr, &error);
  if (s == NULL) {
    fprintf(stderr, "monitor_record: %s\n", pa_strerror(error));
    return 1;
  }
  FILE* samples = fopen(argv[2], "wb");
  FILE* times = fopen(argv[3], "w");
  if (samples == NULL || times == NULL) {
    perror("monitor_record");
    return 1;
  }
  signal(SIGTERM, on_signal);
  signal(SIGINT, on_signal);
  int16_t block[kBlock];
  long long total = 0;
  while (!stop) {
    if (pa_simple_read(s, block, sizeof block, &error) < 0) break;
    const int64_t now = steady_ns();
    const pa_usec_t latency = pa_simple_get_latency(s, &error);
    total += kBlock;
    fwrite(block, sizeof block[0], kBlock, samples);
    fprintf(times, "%lld %lld %llu\n", (long long)now, total, (unsigned long long)latency);
  }
  fclose(samples);
  fclose(times);
  pa_simple_free(s);
  return 0;
}
