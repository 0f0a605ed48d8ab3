#!/usr/bin/env python3
"""Measures a recording of the speaker (signed 16-bit mono at 48 kHz, as SDL's
disk audio driver writes it) against the game's sound log: drop-outs inside a
sound, short pulses at a sound's edges or inside it, and how steadily each
sound follows its event. With the recorder's TIMES and the host's clock
ORIGIN (see speaker.sh), also each sound's start after its event on the steady
clock, and the breaks inside the sounds the log asks for; with the wake probe's
STALLS, what the machine did at each break.
Usage: speaker_measure.py SAMPLES.raw SOUND.log [TIMES ORIGIN [STALLS]]"""
import bisect
import struct
import sys

RATE = 48000
GAP = RATE // 1000  # zero runs shorter than 1 ms inside a sound are drop-outs


def edge_zero(samples, i, j):
    """A single 0 between samples of opposite sign: the band-limited wave
    passing zero exactly on a sample at its edge, no drop-out."""
    return (j - i == 1 and 0 < i and j < len(samples)
            and (samples[i - 1] > 0) != (samples[j] > 0) and samples[i - 1] != 0 and samples[j] != 0)


def main():
    raw = open(sys.argv[1], "rb").read()
    samples = struct.unpack("<%dh" % (len(raw) // 2), raw[: len(raw) // 2 * 2])
    events = []
    for line in open(sys.argv[2]):
        parts = line.split()
        if len(parts) >= 2 and parts[1] in ("tone", "off", "beep"):
            events.append((int(parts[0]), parts[1]))

    # Sounds: runs of non-zero samples, joined across zero runs shorter than GAP.
    sounds, dropouts = [], []
    i, n = 0, len(samples)
    while i < n:
        if samples[i] == 0:
            i += 1
            continue
        start = i
        while True:
            while i < n and samples[i] != 0:
                i += 1
            j = i
            while j < n and samples[j] == 0:
                j += 1
            if j < n and j - i < GAP:
                if not edge_zero(samples, i, j):
                    dropouts.append((i, j - i))
                i = j
                continue
            break
        sounds.append((start, i))
        i = j

    # Half-cycles: runs of one sign. Short ones (3 samples or fewer) louder than
    # an eighth of the peak are pulses that do not belong to any tone the game
    # plays (at most 4 kHz); the last wisp of a fade-out, where the wave ends
    # at a few percent of its height, is none.
    edge_pulses = inner_pulses = 0
    peak = max((abs(s) for s in samples), default=0)
    for start, end in sounds:
        runs = []
        k = start
        while k < end:
            if edge_zero(samples, k, k + 1):
                k += 1
                continue
            sign = samples[k] > 0
            m = k
            while m < end and (samples[m] > 0) == sign and samples[m] != 0:
                m += 1
            m = max(m, k + 1)
            runs.append((m - k, max(abs(v) for v in samples[k:m])))
            k = m
        for r, (length, height) in enumerate(runs):
            if length <= 3 and height > peak / 8:
                if r == 0 or r == len(runs) - 1:
                    edge_pulses += 1
                else:
                    inner_pulses += 1

    # The sounds the log asks for: each tone from its event to the next, each
    # bell for 125 ms, joined where they touch (the game's tone changes leave
    # microseconds between an off and the next tone).
    spans = []
    tone_from = None
    for ms, what in events:
        if what == "beep":
            spans.append((ms, ms + 125))
        if tone_from is not None and what in ("tone", "off"):
            spans.append((tone_from, ms))
            tone_from = None
        if what == "tone":
            tone_from = ms
    spans.sort()
    merged = []
    for begin, end in spans:
        if merged and begin <= merged[-1][1] + 1:
            merged[-1][1] = max(merged[-1][1], end)
        else:
            merged.append([begin, end])
    # The disk driver sleeps a buffer's time after writing each one, so its
    # stream runs a little slower than the clock and sounds drift apart; what a
    # sound is made of (its length, once it has started) is what can be compared.
    length_errors = [(end - start) * 1000.0 / RATE - (e - b)
                     for (start, end), (b, e) in zip(sounds, merged)]
    # Where the recording keeps the clock's pace (a sound server's monitor), each
    # sound's start after its event, against the first sound's.
    delays = [start * 1000.0 / RATE - b for (start, _), (b, _) in zip(sounds, merged)]
    delays = [d - delays[0] for d in delays] if delays else []

    print("recording: %.1f s, peak %d, %d sounds (%d in the log)"
          % (n / RATE, peak, len(sounds), len(merged)))
    print("drop-outs inside a sound: %d%s" % (len(dropouts), "" if not dropouts else
          " (lengths %s)" % sorted(set(d for _, d in dropouts))))
    print("pulses of 3 samples or fewer: %d at a sound's edges, %d inside" % (edge_pulses, inner_pulses))
    if length_errors:
        print("each sound's length against the log's (ms, the log's times are whole ms): "
              "min %+.2f, max %+.2f" % (min(length_errors), max(length_errors)))
        print("each sound's start after its event, against the first sound's (ms; meaningful "
              "only where the recording keeps the clock's pace): min %+.2f, max %+.2f"
              % (min(delays), max(delays)))
    # Breaks from the samples alone, whatever the clocks say: a sound broken by
    # a silence of GAP or more is two sounds in the recording. The timed breaks
    # below can miss one where a stalled server also moved the recording's tie
    # to the clock.
    print("sounds broken by a silence of 1 ms or more: %d (the recording's sounds less the log's)"
          % (len(sounds) - len(merged)))
    if len(sys.argv) >= 6:
        held(sounds)
    if len(sys.argv) >= 5:
        timed(samples, merged)


def held(sounds):
    """Each break (two pieces of the recording less than 300 ms apart: the
    log's sounds are further apart), with the wake probe's stalls (a file of
    "ns cpu ms" lines, the fifth argument) over the 120 ms before it, placed on
    the steady clock by the recorder's TIMES."""
    reads = [(int(t), int(total)) for t, total, _ in (line.split() for line in open(sys.argv[3]))]
    totals = [total for _, total in reads]
    stalls = [(int(end), cpu, float(ms)) for end, cpu, ms in (line.split() for line in open(sys.argv[5]))]
    for (_, end), (start, _) in zip(sounds, sounds[1:]):
        gap_ms = (start - end) * 1000.0 / RATE
        if gap_ms >= 300:
            continue
        read = reads[min(bisect.bisect_left(totals, end), len(reads) - 1)]
        at_ns = read[0] - (read[1] - end) * 1e9 / RATE
        near = ["processor %s held %.1f ms" % (cpu, ms) for stop, cpu, ms in stalls
                if stop - ms * 1e6 < at_ns + 30e6 and stop > at_ns - 120e6]
        print("  a break of %.1f ms; the machine meanwhile: %s"
              % (gap_ms, ", ".join(near) if near else "no processor held over 20 ms"))


def timed(samples, merged):
    """Each sound the log asks for, found in the recording on the steady clock:
    its start after its event, and its breaks (silences of 2 samples or more
    where the log says it still sounds: the wave's edges pass zero in one)."""
    origin_ns = int(open(sys.argv[4]).read())
    # A read returns once its last sample has come from the sink, or later when
    # the recorder was kept waiting: the earliest read of the second after a
    # sample ties it to the clock best. Not one tie for the whole recording: a
    # loaded sink can fall behind the clock, and a server that catches up on a
    # stream after an underrun rewinds it, so the monitor's samples can gain or
    # lose a few ms on the clock. (The stream's own latency figure is no help
    # on a monitor: it is 0 or, at the start, the stream's age.)
    reads = [(int(total), int(t) - int(total) * 1e9 / RATE)
             for t, total, _ in (line.split() for line in open(sys.argv[3]))]
    totals = [total for total, _ in reads]
    def first_ns(index):
        lo = bisect.bisect_left(totals, index)
        hi = bisect.bisect_right(totals, index + RATE)
        return min(first for _, first in reads[lo:max(hi, lo + 1)])
    def index_of(ms, near):  # the log's ms are whole, truncated: the event is half a ms later on average
        return int(round(((origin_ns + (ms + 0.5) * 1e6) - first_ns(near)) * RATE / 1e9))
    n = len(samples)
    cursor, delays, breaks, broken, where, late = 0, [], 0, 0, [], []
    for begin, end in merged:
        k = max(cursor, index_of(begin, cursor))
        while k < n and samples[k] == 0:
            k += 1
        if k >= n:
            break
        delays.append((k - index_of(begin, k)) * 1000.0 / RATE)
        if delays[-1] > 60:
            late.append("%.1f ms after its event: the sound at %d ms" % (delays[-1], begin))
        length = (end - begin) * RATE // 1000
        gaps, zeros = 0, 0
        for m in range(k, min(n, k + length)):
            if samples[m] == 0:
                zeros += 1
            else:
                if zeros >= 2:
                    gaps += 1
                    where.append("%.1f ms into the sound at %d ms, %d samples"
                                 % ((m - zeros - k) * 1000.0 / RATE, begin, zeros))
                zeros = 0
        breaks += gaps
        broken += gaps > 0
        # On past this sound's end (a break makes it end later), to its silence.
        m = min(n, k + length)
        while m < n and any(samples[m:m + GAP]):
            m += 1
        cursor = m
    delays.sort()
    if delays:
        print("each sound's start after its event (ms, %d sounds): median %.1f, min %.1f, max %.1f, "
              "over 60: %d" % (len(delays), delays[len(delays) // 2], delays[0], delays[-1],
                               sum(d > 60 for d in delays)) + "".join("\n  " + w for w in late))
    print("breaks inside a sound: %d, in %d of %d sounds%s" % (breaks, broken, len(delays),
          "".join("\n  " + w for w in where)))


main()
