// PNG writing and reading with libpng; the image data is compressed by
// libdeflate.
//
// A PNG's image data is its scan lines, each behind a filter type byte, as
// one zlib stream (RFC 1950) in IDAT chunks. It is built in memory whole and
// compressed in one call. On these pictures of text cells libdeflate is the
// quicker of the two libraries at any size (measured on the examples, 9 and
// 8 dots: its level 6 makes the PNGs 1.85 times smaller than zlib's level 1,
// and zlib's level 6, about as small, takes two and a half times as long).
// libpng writes the chunks around it.
//
// libpng reports errors by longjmp. The functions that set the jump point
// hold only plain C data, so no C++ object is skipped by the jump; the C++
// side (temporary file, buffers, messages) lives in their callers.
#include "host/render/png.h"

#include <libdeflate.h>
#include <png.h>

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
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

// A PNG to write: its header fields and its image data, compressed.
struct PngSource {
  int width;
  int height;
  bool indexed;  // palette of 16, 4 bits a pixel; else 8-bit RGB
  const png_color* palette;
  const uint8_t* idat;  // the zlib stream of the scan lines
  size_t idat_size;
};

// Bytes left uninitialised: every byte of the scan lines is written once,
// and of the room for the compressed stream only what the compressor fills
// is touched (zeroing it first costs as much as compressing a short picture).
struct Bytes {
  explicit Bytes(size_t n) : data(new uint8_t[n]), size(n) {}
  std::unique_ptr<uint8_t[]> data;
  size_t size;
};

constexpr png_byte kIdat[5] = "IDAT";
constexpr png_byte kIend[5] = "IEND";

// Writes the whole PNG stream to `file`. Plain C data only (see above).
bool WriteStream(FILE* file, const PngSource& source, PngErrorSink& sink) {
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
  const auto width = static_cast<png_uint_32>(source.width);
  const auto height = static_cast<png_uint_32>(source.height);
  if (source.indexed) {
    png_set_IHDR(png, info, width, height, 4, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, source.palette, 16);
  } else {
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
  }
  png_write_info(png, info);
  png_write_chunk(png, kIdat, source.idat, source.idat_size);
  png_write_chunk(png, kIend, nullptr, 0);
  png_destroy_write_struct(&png, &info);
  return true;
}

// libdeflate's level for each choice, by measurement on the examples (PNGs
// of 9 and 8 dots, against zlib's level 1): 1 is as small and as quick; 6 is
// 1.85 times smaller for about 1.2 times the whole run of a 64000-byte
// picture; 12, its slow optimal parsing, is 2.6 times smaller for some forty
// times the compressing.
int DeflateLevel(PngLevel level) {
  switch (level) {
    case PngLevel::Fast:
      return 1;
    case PngLevel::Balanced:
      return 6;
    case PngLevel::Small:
      return 12;
  }
  return 6;
}

// `raw`, the scan lines each behind its filter byte, compressed as the image
// data of `source` and written to `path` through the host's output file
// writer: whole, beside its target, then renamed into place
// (host/files/output_file.h).
bool CompressAndWrite(const std::string& path, const Bytes& raw, PngLevel level, PngSource source, std::string& error) {
  libdeflate_compressor* compressor = libdeflate_alloc_compressor(DeflateLevel(level));
  if (compressor == nullptr) {
    error = "cannot write " + path + ": out of memory";
    return false;
  }
  Bytes out(libdeflate_zlib_compress_bound(compressor, raw.size));
  source.idat = out.data.get();
  source.idat_size = libdeflate_zlib_compress(compressor, raw.data.get(), raw.size, out.data.get(), out.size);
  libdeflate_free_compressor(compressor);
  if (source.idat_size == 0) {
    error = "cannot write " + path + ": the picture cannot be compressed";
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

// A picture no PNG can hold, or none at all: false with the message.
bool SizeFits(const std::string& path, int width, int height, std::string& error) {
  if (width <= 0 || height <= 0) {
    error = "cannot write an empty picture to " + path;
    return false;
  }
  if (width > 0x7FFFFF || height > 0x7FFFFF) {
    error = "cannot write " + path + ": the picture is too large";
    return false;
  }
  return true;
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

}  // namespace

bool WritePng(const std::string& path, const Frame& frame, std::string& error) {
  if (frame.pixels.size() != static_cast<size_t>(frame.width) * static_cast<size_t>(std::max(frame.height, 0))) {
    error = "cannot write " + path + ": frame size does not match its pixels";
    return false;
  }
  if (!SizeFits(path, frame.width, frame.height, error)) return false;
  // Each line behind filter type 1 (Sub: each byte less the same colour's
  // byte of the pixel to its left), which turns runs of one colour into
  // runs of zeros.
  const size_t width = static_cast<size_t>(frame.width);
  const size_t stride = width * 3 + 1;
  Bytes raw(stride * static_cast<size_t>(frame.height));
  for (size_t y = 0; y < static_cast<size_t>(frame.height); ++y) {
    uint8_t* row = raw.data.get() + stride * y;
    const uint32_t* in = &frame.pixels[y * width];
    row[0] = 1;
    uint32_t left = 0;
    for (size_t x = 0; x < width; ++x) {
      const uint32_t p = in[x];
      row[1 + 3 * x + 0] = static_cast<uint8_t>((p >> 16) - (left >> 16));
      row[1 + 3 * x + 1] = static_cast<uint8_t>((p >> 8) - (left >> 8));
      row[1 + 3 * x + 2] = static_cast<uint8_t>(p - left);
      left = p;
    }
  }
  return CompressAndWrite(path, raw, PngLevel::Fast, PngSource{frame.width, frame.height, false, nullptr, nullptr, 0},
                          error);
}

bool WriteIndexedPng(const std::string& path, int width, int height, const std::array<uint32_t, 16>& palette,
                     const IndexedLineFn& line, std::string& error, PngLevel level) {
  if (!SizeFits(path, width, height, error)) return false;
  std::array<png_color, 16> plte{};
  for (size_t i = 0; i < 16; ++i) {
    plte[i].red = static_cast<png_byte>(palette[i] >> 16);
    plte[i].green = static_cast<png_byte>(palette[i] >> 8);
    plte[i].blue = static_cast<png_byte>(palette[i]);
  }
  // Each line behind filter type 0 (None: palette lines gain nothing from a
  // filter), two pixels a byte.
  const size_t stride = static_cast<size_t>(width + 1) / 2 + 1;
  Bytes raw(stride * static_cast<size_t>(height));
  std::vector<uint8_t> pixels(static_cast<size_t>(width) + 8);  // a cell line may store a word
  for (int y = 0; y < height; ++y) {
    uint8_t* row = raw.data.get() + stride * static_cast<size_t>(y);
    row[0] = 0;
    line(y, pixels.data());
    PackLine(pixels.data(), width, row + 1);
  }
  return CompressAndWrite(path, raw, level, PngSource{width, height, true, plte.data(), nullptr, 0}, error);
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
