// The speaker rendered to a WAV file with libsndfile, loaded for it.
#include "record/wav_recorder.h"

#include <algorithm>
#include <cstring>

namespace {

// 10 ms is a whole number of samples (441) and of nanoseconds, so every block
// starts where the synthesis's clock and the sample count agree exactly, and a
// tone from t1 to t2 ms lasts exactly round(t2 * 44.1) - round(t1 * 44.1) samples.
constexpr int kBlockMs = 10;
constexpr int kBlockSamples = kWavSampleRate * kBlockMs / 1000;
constexpr int64_t kNsPerMs = 1000000;

// The synthesis looks one event ahead (a stop followed at once by a new tone
// is no stop), so the samples of a moment are rendered only once the events
// of the next block are known.
constexpr uint64_t kLookAheadMs = kBlockMs;

sf_count_t FileLength(void* user) {
  WavSink& sink = *static_cast<WavSink*>(user);
  if (sink.inMemory) return static_cast<sf_count_t>(sink.bytes.size());
  const long at = std::ftell(sink.file);
  if (at < 0 || std::fseek(sink.file, 0, SEEK_END) != 0) return -1;
  const long end = std::ftell(sink.file);
  std::fseek(sink.file, at, SEEK_SET);
  return end;
}

sf_count_t Seek(sf_count_t offset, int whence, void* user) {
  WavSink& sink = *static_cast<WavSink*>(user);
  if (!sink.inMemory) {
    if (std::fseek(sink.file, static_cast<long>(offset), whence) != 0) return -1;
    return std::ftell(sink.file);
  }
  const sf_count_t base = whence == SEEK_SET   ? 0
                          : whence == SEEK_CUR ? static_cast<sf_count_t>(sink.pos)
                                               : static_cast<sf_count_t>(sink.bytes.size());
  if (base + offset < 0) return -1;
  sink.pos = static_cast<std::size_t>(base + offset);
  return base + offset;
}

sf_count_t Read(void* data, sf_count_t count, void* user) {
  WavSink& sink = *static_cast<WavSink*>(user);
  if (!sink.inMemory) {
    return static_cast<sf_count_t>(std::fread(data, 1, static_cast<std::size_t>(count), sink.file));
  }
  const std::size_t n = std::min(static_cast<std::size_t>(count),
                                 sink.pos < sink.bytes.size() ? sink.bytes.size() - sink.pos : 0);
  std::memcpy(data, sink.bytes.data() + sink.pos, n);
  sink.pos += n;
  return static_cast<sf_count_t>(n);
}

sf_count_t Write(const void* data, sf_count_t count, void* user) {
  WavSink& sink = *static_cast<WavSink*>(user);
  if (!sink.inMemory) {
    return static_cast<sf_count_t>(
        std::fwrite(data, 1, static_cast<std::size_t>(count), sink.file));
  }
  const std::size_t n = static_cast<std::size_t>(count);
  if (sink.bytes.size() < sink.pos + n) sink.bytes.resize(sink.pos + n);
  std::memcpy(sink.bytes.data() + sink.pos, data, n);
  sink.pos += n;
  return count;
}

sf_count_t Tell(void* user) {
  WavSink& sink = *static_cast<WavSink*>(user);
  return sink.inMemory ? static_cast<sf_count_t>(sink.pos) : std::ftell(sink.file);
}

}  // namespace

// No buffering delay inside the synthesis: every event is handed over before
// the samples it falls in are rendered. The synthesis's defaults (its volume
// among them) make the file's sound, whatever the window's settings are.
WavRecorder::WavRecorder(std::FILE* file) : synth_(kWavSampleRate, 0), buffer_(kBlockSamples) {
  sink_.file = file;
  // The header's sizes are written last, at the start of the file: a pipe,
  // which cannot go back, gets the whole file at the end from memory instead.
  sink_.inMemory = file != nullptr && std::fseek(file, 0, SEEK_CUR) != 0;
  SF_VIRTUAL_IO io{FileLength, Seek, Read, Write, Tell};
  SF_INFO info{};
  info.samplerate = kWavSampleRate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  sound_ = file != nullptr && sndfile_.Loaded()
               ? sndfile_.openVirtual(&io, SFM_WRITE, &info, &sink_)
               : nullptr;
  failed_ = sound_ == nullptr;
}

WavRecorder::~WavRecorder() {
  if (sound_ != nullptr) sndfile_.close(sound_);
}

void WavRecorder::RenderBlock(int samples) {
  synth_.Render(buffer_.data(), samples, blocks_ * kBlockMs * kNsPerMs);
  if (sndfile_.writeShort(sound_, buffer_.data(), samples) != samples) failed_ = true;
  ++blocks_;
}

void WavRecorder::RenderUntil(uint64_t ms) {
  while (!failed_ && static_cast<uint64_t>(blocks_ + 1) * kBlockMs <= ms)
    RenderBlock(kBlockSamples);
}

void WavRecorder::Speaker(SpeakerEvent event, int hz, uint64_t nowMs) {
  if (failed_) return;
  if (nowMs > kLookAheadMs) RenderUntil(nowMs - kLookAheadMs);
  const int64_t ns = static_cast<int64_t>(nowMs) * kNsPerMs;
  switch (event) {
    case SpeakerEvent::ToneOn: synth_.ToneOn(ns, hz); break;
    case SpeakerEvent::ToneOff: synth_.ToneOff(ns); break;
    case SpeakerEvent::Beep: synth_.Beep(ns); break;
  }
}

bool WavRecorder::Finish(uint64_t endMs) {
  RenderUntil(endMs);
  // The last part block: the file ends on the sample where the run ended.
  const int64_t endSample = static_cast<int64_t>((endMs * kWavSampleRate + 500) / 1000);
  const int rest = static_cast<int>(endSample - blocks_ * kBlockSamples);
  if (!failed_ && rest > 0) RenderBlock(rest);
  if (sound_ != nullptr) {
    if (sndfile_.close(sound_) != 0) failed_ = true;
    sound_ = nullptr;
  }
  if (!failed_ && sink_.inMemory) {
    failed_ =
        std::fwrite(sink_.bytes.data(), 1, sink_.bytes.size(), sink_.file) != sink_.bytes.size();
  }
  return !failed_;
}
