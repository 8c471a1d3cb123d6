// PNG writing and reading with libpng.
//
// libpng reports errors by longjmp. The functions that set the jump point
// hold only plain C data, so no C++ object is skipped by the jump; the C++
// side (temporary file, buffers, messages) lives in their callers.
#include "host/render/png.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "host/files/output_file.h"

namespace host {

static_assert(std::endian::native == std::endian::little, "frames are read as BGRA bytes");

namespace {

constexpr size_t kMessageSize = 256;

struct PngErrorSink {
  char message[kMessageSize];
};

void OnPngError(png_structp png, png_const_charp message) {
  auto* sink = static_cast<PngErrorSink*>(png_get_error_ptr(png));
  std::snprintf(sink->message, kMessageSize, "%s", message);
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// What a writer needs to produce its rows.
struct RowSource {
  int width;
  int height;
  bool indexed;  // palette of 16, rows already packed to 4 bits
  const png_color* palette;
  // Line y, ready to write: in `scratch` or in memory of the source's own.
  const uint8_t* (*line)(const void* context, int y, uint8_t* scratch);
  const void* context;
  uint8_t* scratch;  // width * 3 bytes (RGB)
  // Or the image data already compressed, as the contents of IDAT chunks.
  const std::vector<std::vector<uint8_t>>* idat;
};

constexpr png_byte kIdat[5] = "IDAT";
constexpr png_byte kIend[5] = "IEND";

// Writes the whole PNG stream to `file`. Plain C data only (see above).
bool WriteStream(FILE* file, const RowSource& source, PngErrorSink& sink) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, OnPngError, OnPngWarning);
  if (png == nullptr) {
    std::snprintf(sink.message, kMessageSize, "out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    std::snprintf(sink.message, kMessageSize, "out of memory");
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  // zlib's fastest level: on pictures of text cells it compresses to within
  // a few per cent of the default level at a third of the time, and unlike
  // the RLE strategy it stays fast on busy pictures. Palette lines gain
  // nothing from a filter; RGB lines of flat colour gain from Sub.
  png_set_compression_level(png, 1);
  png_set_filter(png, 0, source.indexed ? PNG_FILTER_NONE : PNG_FILTER_SUB);
  if (source.indexed) {
    png_set_IHDR(png, info, static_cast<png_uint_32>(source.width), static_cast<png_uint_32>(source.height), 4,
                 PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, source.palette, 16);
  } else {
    png_set_IHDR(png, info, static_cast<png_uint_32>(source.width), static_cast<png_uint_32>(source.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  }
  png_write_info(png, info);
  if (source.idat != nullptr) {
    for (const auto& chunk : *source.idat) png_write_chunk(png, kIdat, chunk.data(), chunk.size());
    png_write_chunk(png, kIend, nullptr, 0);
    png_destroy_write_struct(&png, &info);
    return true;
  }
  for (int y = 0; y < source.height; ++y) png_write_row(png, source.line(source.context, y, source.scratch));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

// Writes the PNG through the host's output file writer: whole, beside its
// target, then renamed into place (host/files/output_file.h).
bool WriteFileAtomically(const std::string& path, const RowSource& source, std::string& error) {
  if (source.width <= 0 || source.height <= 0 || source.width > 0x7FFFFF || source.height > 0x7FFFFF) {
    error = "cannot write an empty picture to " + path;
    return false;
  }
  const ProduceFn produce = [&source](std::FILE* stream, std::string& reason) {
    PngErrorSink sink{};
    if (WriteStream(stream, source, sink)) return true;
    reason = sink.message;
    return false;
  };
  return WriteOutputFile(path, produce, error) == OutputStatus::Written;
}

const uint8_t* RgbLine(const void* context, int y, uint8_t* row) {
  const auto& frame = *static_cast<const Frame*>(context);
  const uint32_t* in = &frame.pixels[static_cast<size_t>(y) * frame.width];
  for (int x = 0; x < frame.width; ++x) {
    const uint32_t p = in[x];
    row[3 * x + 0] = static_cast<uint8_t>(p >> 16);
    row[3 * x + 1] = static_cast<uint8_t>(p >> 8);
    row[3 * x + 2] = static_cast<uint8_t>(p);
  }
  return row;
}

// Eight colour numbers (bytes 0-15, little-endian word) to four bytes of
// two nibbles each, the left pixel in the high nibble (PNG bit depth 4).
uint32_t PackEightPixels(uint64_t v) {
  v &= 0x0F0F0F0F0F0F0F0Full;
  v = ((v << 4) | (v >> 8)) & 0x00FF00FF00FF00FFull;  // pairs in 16-bit lanes
  v = (v | (v >> 8)) & 0x0000FFFF0000FFFFull;         // pairs of pairs in 32-bit lanes
  return static_cast<uint32_t>(v | (v >> 16));
}

void PackLine(const uint8_t* pixels, int width, uint8_t* row) {
  int x = 0;
  for (; x + 8 <= width; x += 8) {
    uint64_t eight;
    std::memcpy(&eight, pixels + x, 8);
    const uint32_t four = PackEightPixels(eight);
    std::memcpy(row + x / 2, &four, 4);
  }
  for (; x < width; ++x) {
    const uint8_t p = pixels[x] & 0x0F;
    row[x / 2] = (x % 2) ? static_cast<uint8_t>(row[x / 2] | p) : static_cast<uint8_t>(p << 4);
  }
}

// The image data of a palette picture, drawn, packed and compressed in
// bands of lines by several threads at once, as one zlib stream (RFC 1950):
// each band is raw deflate ending on a byte boundary (a sync flush, the last
// a final block), so the bands join into one stream, and their Adler-32
// sums combine into the stream's. Drawing and compressing a tall picture
// is most of an export's time, and this divides it among the cores.
class BandCompressor {
 public:
  BandCompressor(const IndexedLineFn& line, int width, int height)
      : line_(line), width_(width), height_(height), row_bytes_(static_cast<size_t>(width + 1) / 2) {}

  // The contents of the IDAT chunks, one a band; false if zlib fails.
  bool Compress(std::vector<std::vector<uint8_t>>& chunks) {
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    const int bands = std::clamp(height_ / kMinBandLines, 1, std::min(cores, kMaxBands));
    bands_.assign(static_cast<size_t>(bands), Band{});
    std::vector<std::thread> threads;
    for (int b = 1; b < bands; ++b) threads.emplace_back([this, b, bands] { Work(b, bands); });
    Work(0, bands);
    for (auto& t : threads) t.join();
    chunks.clear();
    uLong adler = 0;
    for (int b = 0; b < bands; ++b) {
      Band& band = bands_[static_cast<size_t>(b)];
      if (!band.ok) return false;
      adler = b == 0 ? band.adler : adler32_combine(adler, band.adler, static_cast<z_off_t>(band.raw_bytes));
      chunks.push_back(std::move(band.data));
    }
    // CMF 78h: deflate with a 32 KiB window; FLG 01h: fastest level, check bits.
    chunks.front().insert(chunks.front().begin(), {0x78, 0x01});
    for (int shift = 24; shift >= 0; shift -= 8) chunks.back().push_back(static_cast<uint8_t>(adler >> shift));
    return true;
  }

 private:
  static constexpr int kMinBandLines = 256;
  static constexpr int kLinesAtATime = 16;
  static constexpr int kMaxBands = 4;  // more cost more in start-up than they save

  struct Band {
    std::vector<uint8_t> data;
    uLong adler = 1;
    size_t raw_bytes = 0;
    bool ok = false;
  };

  void Work(int b, int bands) {
    Band& band = bands_[static_cast<size_t>(b)];
    const int first = static_cast<int>(static_cast<int64_t>(height_) * b / bands);
    const int last = static_cast<int>(static_cast<int64_t>(height_) * (b + 1) / bands);
    // Each line: filter type 0 (None), then two pixels a byte. The lines go
    // to zlib a few at a time through a buffer that stays in the cache.
    const size_t stride = row_bytes_ + 1;
    band.raw_bytes = stride * static_cast<size_t>(last - first);
    std::unique_ptr<uint8_t[]> lines(new uint8_t[stride * kLinesAtATime]);
    std::unique_ptr<uint8_t[]> pixels(new uint8_t[static_cast<size_t>(width_) + 8]);  // a cell line may store a word

    // zlib's fastest level: on pictures of text cells it compresses to
    // within a few per cent of the default level at a third of the time.
    z_stream zs{};
    if (deflateInit2(&zs, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return;
    // Room for the worst case, never written to beyond what zlib produces.
    const size_t room = deflateBound(&zs, static_cast<uLong>(band.raw_bytes)) + 64;
    std::unique_ptr<uint8_t[]> out(new uint8_t[room]);
    zs.next_out = out.get();
    zs.avail_out = static_cast<uInt>(room);
    const bool final_band = b == bands - 1;
    bool ok = true;
    for (int y = first; y < last && ok;) {
      const int n = std::min(kLinesAtATime, last - y);
      for (int i = 0; i < n; ++i) {
        uint8_t* row = lines.get() + stride * static_cast<size_t>(i);
        row[0] = 0;
        line_(y + i, pixels.get());
        PackLine(pixels.get(), width_, row + 1);
      }
      y += n;
      const uInt size = static_cast<uInt>(stride * static_cast<size_t>(n));
      band.adler = adler32(band.adler, lines.get(), size);
      zs.next_in = lines.get();
      zs.avail_in = size;
      const int flush = y < last ? Z_NO_FLUSH : final_band ? Z_FINISH : Z_SYNC_FLUSH;
      const int rc = deflate(&zs, flush);
      ok = zs.avail_in == 0 && (flush == Z_FINISH ? rc == Z_STREAM_END : rc == Z_OK);
    }
    band.ok = ok;
    band.data.assign(out.get(), out.get() + zs.total_out);
    deflateEnd(&zs);
  }

  const IndexedLineFn& line_;
  int width_;
  int height_;
  size_t row_bytes_;
  std::vector<Band> bands_;
};

}  // namespace

bool WritePng(const std::string& path, const Frame& frame, std::string& error) {
  if (frame.pixels.size() != static_cast<size_t>(frame.width) * static_cast<size_t>(std::max(frame.height, 0))) {
    error = "cannot write " + path + ": frame size does not match its pixels";
    return false;
  }
  std::vector<uint8_t> row(static_cast<size_t>(std::max(frame.width, 0)) * 3);
  const RowSource source{frame.width, frame.height, false, nullptr, RgbLine, &frame, row.data(), nullptr};
  return WriteFileAtomically(path, source, error);
}

bool WriteIndexedPng(const std::string& path, int width, int height, const std::array<uint32_t, 16>& palette,
                     const IndexedLineFn& line, std::string& error) {
  std::array<png_color, 16> plte{};
  for (size_t i = 0; i < 16; ++i) {
    plte[i].red = static_cast<png_byte>(palette[i] >> 16);
    plte[i].green = static_cast<png_byte>(palette[i] >> 8);
    plte[i].blue = static_cast<png_byte>(palette[i]);
  }
  if (width <= 0 || height <= 0) {
    error = "cannot write an empty picture to " + path;
    return false;
  }
  if (width > 0x7FFFFF || height > 0x7FFFFF) {
    error = "cannot write " + path + ": the picture is too large";
    return false;
  }
  std::vector<std::vector<uint8_t>> idat;
  if (!BandCompressor(line, width, height).Compress(idat)) {
    error = "cannot write " + path + ": the picture cannot be compressed";
    return false;
  }
  const RowSource source{width, height, true, plte.data(), nullptr, nullptr, nullptr, &idat};
  return WriteFileAtomically(path, source, error);
}

bool ReadPng(const std::string& path, Frame& frame, std::string& error) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    error = "cannot read " + path + ": " + image.message;
    return false;
  }
  // BGRA bytes are 0xAARRGGBB words on a little-endian host.
  image.format = PNG_FORMAT_BGRA;
  frame.width = static_cast<int>(image.width);
  frame.height = static_cast<int>(image.height);
  frame.pixels.assign(static_cast<size_t>(image.width) * image.height, 0);
  if (!png_image_finish_read(&image, nullptr, frame.pixels.data(), 0, nullptr)) {
    error = "cannot read " + path + ": " + image.message;
    png_image_free(&image);
    return false;
  }
  for (auto& p : frame.pixels) p |= 0xFF000000u;
  return true;
}

bool WriteSnapshotPng(const platform::Machine& machine, const std::string& path, std::string& error) {
  return WritePng(path, RenderFrame(machine, machine.Now()), error);
}

bool WriteSnapshotPng(const platform::Machine& machine, const std::string& path) {
  std::string error;
  return WriteSnapshotPng(machine, path, error);
}

}  // namespace host
