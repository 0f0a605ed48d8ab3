// Decoding the GIF and WAV files a run leaves behind.
#include "support/media_files.h"

#include <gif_lib.h>
#include <sndfile.h>

#include <cstring>
#include <fstream>
#include <sstream>

// Turns the files a run writes into plain values that tests can compare. The GIF and WAV readers
// start from a result whose ok is false and set it only at the end, so an early return means
// failure and callers must look at ok first. ReadGif replays the frames on one canvas, so each
// frame carries the full picture of its moment, and TotalCs adds up their delays in hundredths of
// a second. The raw and log readers have no such flag: with nothing to read they give an empty
// vector or 0.
int GifAnimation::TotalCs() const {
  int total = 0;
  for (const GifFrame& frame : frames) total += frame.delayCs;
  return total;
}

GifAnimation ReadGif(const std::string& path) {
  GifAnimation result;
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (gif == nullptr) return result;
  // The palette comes from the global colour map alone, so a file without one is refused even when
  // it decodes.
  if (DGifSlurp(gif) != GIF_OK || gif->SColorMap == nullptr) {
    DGifCloseFile(gif, &error);
    return result;
  }
  result.width = gif->SWidth;
  result.height = gif->SHeight;
  for (int i = 0; i < gif->SColorMap->ColorCount; ++i) {
    const GifColorType& c = gif->SColorMap->Colors[i];
    result.palette.push_back((uint32_t{c.Red} << 16) | (uint32_t{c.Green} << 8) | c.Blue);
  }
  // The sizes, offsets and counts a GIF file holds are never negative.
  const auto canvasWidth = static_cast<std::size_t>(result.width);
  std::vector<uint8_t> canvas(canvasWidth * static_cast<std::size_t>(result.height),
                              static_cast<uint8_t>(gif->SBackGroundColor));
  // The canvas carries over between frames: where a smaller frame does not reach, the picture of
  // the frames before it stays.
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& image = gif->SavedImages[i];
    for (int e = 0; e < image.ExtensionBlockCount; ++e) {
      const ExtensionBlock& block = image.ExtensionBlocks[e];
      if (block.Function == APPLICATION_EXT_FUNC_CODE) result.loops = true;
    }
    GifFrame frame;
    frame.left = image.ImageDesc.Left;
    frame.top = image.ImageDesc.Top;
    frame.width = image.ImageDesc.Width;
    frame.height = image.ImageDesc.Height;
    GraphicsControlBlock control{};
    if (DGifSavedExtensionToGCB(gif, i, &control) == GIF_OK) {
      frame.delayCs = control.DelayTime;
      frame.disposal = control.DisposalMode;
    }
    for (int y = 0; y < frame.height; ++y) {
      for (int x = 0; x < frame.width; ++x) {
        const int cx = frame.left + x;
        const int cy = frame.top + y;
        // Parts of a frame beyond the canvas are cut off: on a canvas 640 wide, a frame 20 wide at
        // left 630 draws only columns 630 to 639.
        if (cx >= result.width || cy >= result.height) continue;
        canvas[static_cast<std::size_t>(cy) * canvasWidth + static_cast<std::size_t>(cx)] =
            image.RasterBits[static_cast<std::size_t>(y * frame.width + x)];
      }
    }
    frame.composed = canvas;
    result.frames.push_back(std::move(frame));
  }
  // Trailing extensions (a loop block may come before the first image).
  for (int e = 0; e < gif->ExtensionBlockCount; ++e) {
    if (gif->ExtensionBlocks[e].Function == APPLICATION_EXT_FUNC_CODE) result.loops = true;
  }
  DGifCloseFile(gif, &error);
  result.ok = true;
  return result;
}

WavSound ReadWav(const std::string& path) {
  WavSound result;
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) return result;
  result.rate = info.samplerate;
  result.channels = info.channels;
  result.format = info.format;
  // A libsndfile frame is one sample for each channel: 100 stereo frames need 200 places.
  // sf_read_short counts single samples too.
  result.samples.resize(static_cast<std::size_t>(info.frames) *
                        static_cast<std::size_t>(info.channels));
  const sf_count_t read =
      sf_read_short(file, result.samples.data(), static_cast<sf_count_t>(result.samples.size()));
  sf_close(file);
  result.ok = read == static_cast<sf_count_t>(result.samples.size());
  return result;
}

std::vector<int16_t> ReadRawSamples(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  const std::string data = bytes.str();
  // An odd last byte is dropped: 7 bytes give 3 samples.
  std::vector<int16_t> samples(data.size() / 2);
  // An empty vector has no buffer to copy into.
  if (!samples.empty()) std::memcpy(samples.data(), data.data(), samples.size() * 2);
  return samples;
}

uint64_t SoundLogEndMs(const std::string& log) {
  std::istringstream lines(log);
  std::string line;
  uint64_t end = 0;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    uint64_t ms = 0;
    std::string what;
    // Lines that do not begin with a number and a word are passed over. "1500 end" gives 1500, and
    // a later end line would replace it.
    if (words >> ms >> what && what == "end") end = ms;
  }
  return end;
}
