// PNG files of frames (libpng, the image data compressed by zlib). A
// file is written under a temporary name in the same directory and renamed
// into place when complete, so a failed write never leaves a partial or
// empty file under the name asked for.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/render/png_level.h"
#include "host/render/render.h"
#include "platform/machine.h"

namespace host {

// A frame as an 8-bit RGB PNG. False, with a message, on failure.
bool WritePng(const std::string& path, const Frame& frame, std::string& error);

// A palette PNG of 4 bits a pixel, its scan lines produced one at a time:
// `row(y, out)` fills line y as (width + 1) / 2 bytes, two colour numbers
// 0-15 a byte, the left one in the high nibble (DrawTextPictureRow's form),
// so a tall picture is never held in memory, nor a line at a byte a pixel.
// A tall picture's lines are made in bands on several threads at once (at
// most `threads`; 0: as many as help), so `row` is called from them
// concurrently.
using PackedRowFn = std::function<void(int y, uint8_t* out)>;
bool WriteIndexedPng(const std::string& path, int width, int height, const std::array<uint32_t, 16>& palette,
                     const PackedRowFn& row, std::string& error, PngLevel level = PngLevel::Balanced, int threads = 0);

// The image data of a PNG: `height` scan lines of `stride` bytes (filter
// type byte included), made by `fill(first, last, out)` for the lines
// [first, last), as one zlib stream (RFC 1950) at zlib's `level`. The lines
// are made a few at a time and compressed as they come. Scan lines of at
// least two bands' worth (`band_bytes`; 0: kPngBandBytes, a quarter of it
// from level 7 up) are made and compressed in up to eight bands of at least
// that on several threads at once (at most `threads`; 0: as many as help),
// so `fill` is called from them concurrently; fewer, or one thread, make
// one stream, as zlib makes it in one call. Empty when it cannot be
// compressed.
using ScanLinesFn = std::function<void(int first, int last, uint8_t* out)>;
std::vector<uint8_t> CompressScanLines(size_t stride, int height, int level, const ScanLinesFn& fill, int threads = 0,
                                       size_t band_bytes = 0);
constexpr size_t kPngBandBytes = size_t{256} * 1024;

// Reads any PNG into a frame (alpha forced to FFh). False, with a message,
// when the file is missing or not a PNG.
bool ReadPng(const std::string& path, Frame& frame, std::string& error);

// The display as it is shown now, at its own resolution (720x400 text,
// 640x480 in mode 12h), unscaled: the picture half of a snapshot.
bool WriteSnapshotPng(const platform::Machine& machine, const std::string& path, std::string& error);
bool WriteSnapshotPng(const platform::Machine& machine, const std::string& path);

}  // namespace host
