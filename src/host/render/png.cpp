// PNG writing and reading with libpng; the image data is compressed by
// zlib.
//
// A PNG's image data is its scan lines, each behind a filter type byte, as
// one zlib stream (RFC 1950) in IDAT chunks. The lines are made and
// compressed in bands, on several threads at once, each band a raw deflate
// stream that zlib leaves open and byte-aligned (Z_SYNC_FLUSH) for the next
// but the last (Z_FINISH), so the bands simply follow one another behind
// the zlib header, and their Adler-32 sums combine into the stream's
// (adler32_combine). libpng writes the chunks around the stream.
//
// libpng reports errors by longjmp. The functions that set the jump point
// hold only plain C data, so no C++ object is skipped by the jump; the C++
// side (temporary file, buffers, messages) lives in their callers.
#include "host/render/png.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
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

// Bands of 320 lines (20 rows of text), taken one after another by up to
// eight threads: a band's time varies with what it shows, and several bands
// a thread even it out. A short picture is cut into as many bands as there
// are threads, of at least 64 lines, so that it too is compressed at once on
// several cores: zlib's level 6 takes about 1 ms for 300 lines. Each band
// is given the 32 KiB of lines before it as its dictionary, the window a
// single stream would have there, as parallel gzip tools do: a match may
// reach back into the band before, which the reader has already inflated,
// so a band costs only the block it ends. (Measured on the examples, 9 and 8 dots,
// against the binary of before: README.md, "PNG export".)
constexpr int kBandLines = 320;
constexpr int kShortBandLines = 64;
constexpr int kMaxThreads = 8;
constexpr size_t kWindowBytes = 32768;  // deflate's window (RFC 1951)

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

// zlib's level for each choice, by measurement on the examples (PNGs of 9
// and 8 dots, against zlib's level 1 as one stream before): 2 is a fifth
// smaller and as quick; 6 is 1.9 times smaller (5 only 1.6 times: its
// matches stop at 32 bytes, 6's run to 128, and these lines repeat at long
// distances); 9 is 2.3 times smaller for about twice the time of 6.
int DeflateLevel(PngLevel level) {
  switch (level) {
    case PngLevel::Fast:
      return 2;
    case PngLevel::Balanced:
      return 6;
    case PngLevel::Small:
      return 9;
  }
  return 6;
}

// One band of lines, compressed as raw deflate.
struct Band {
  int first = 0;
  int last = 0;
  std::vector<uint8_t> data;  // empty: it could not be compressed
  uint32_t adler = 1;         // the Adler-32 sum of its lines
};

// One thread's part: bands taken one after another, each filled into the
// same buffer of lines and compressed by the same zlib stream, reset for
// each, so a thread touches its memory once (fresh pages for every band
// cost a tenth of the whole run of the tallest example). A band is raw
// deflate (window bits -15: no header, no check); one that is not the last
// ends with Z_SYNC_FLUSH, which leaves the stream open and byte-aligned, so
// the next band's blocks follow it directly; the last ends with Z_FINISH.
// The lines that make a band's dictionary are filled ahead of the band's
// own, into the same buffer.
void CompressBands(std::vector<Band>& bands, std::atomic<size_t>& next, size_t stride, int level,
                   const ScanLinesFn& fill) {
  z_stream z{};
  if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return;
  const size_t most_lines = static_cast<size_t>(bands.front().last - bands.front().first) + 1;
  const size_t window_lines = (kWindowBytes + stride - 1) / stride;
  Bytes lines(stride * (most_lines + window_lines));
  // Room for the worst case and the empty stored block a sync flush adds.
  Bytes out(deflateBound(&z, static_cast<uLong>(stride * most_lines)) + 16);
  for (size_t b = next++; b < bands.size(); b = next++) {
    Band& band = bands[b];
    const size_t in_size = stride * static_cast<size_t>(band.last - band.first);
    if (in_size > out.size || out.size > std::numeric_limits<uInt>::max()) continue;  // left empty
    const int ahead = std::min(band.first, static_cast<int>(window_lines));
    fill(band.first - ahead, band.last, lines.data.get());
    const size_t ahead_bytes = stride * static_cast<size_t>(ahead);
    uint8_t* own = lines.data.get() + ahead_bytes;
    if (ahead_bytes > 0) {
      const size_t dictionary = std::min(ahead_bytes, kWindowBytes);
      deflateSetDictionary(&z, own - dictionary, static_cast<uInt>(dictionary));
    }
    band.adler = static_cast<uint32_t>(adler32(1, own, static_cast<uInt>(in_size)));
    z.next_in = own;
    z.avail_in = static_cast<uInt>(in_size);
    z.next_out = out.data.get();
    z.avail_out = static_cast<uInt>(out.size);
    const bool last = b + 1 == bands.size();
    const int status = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
    if (status == (last ? Z_STREAM_END : Z_OK) && z.avail_in == 0 && z.avail_out != 0)
      band.data.assign(out.data.get(), z.next_out);
    deflateReset(&z);
  }
  deflateEnd(&z);
}

}  // namespace

std::vector<uint8_t> CompressScanLines(size_t stride, int height, int band_lines, int level, const ScanLinesFn& fill,
                                       int threads_asked) {
  const size_t cores = std::max(1u, std::thread::hardware_concurrency());
  const size_t threads_most =
      std::min({cores, static_cast<size_t>(kMaxThreads),
                threads_asked > 0 ? static_cast<size_t>(threads_asked) : static_cast<size_t>(kMaxThreads)});
  const size_t by_long = static_cast<size_t>(height / std::max(band_lines, 1));
  const size_t by_short = std::min(threads_most, static_cast<size_t>(height / kShortBandLines));
  std::vector<Band> bands(std::max<size_t>({by_long, by_short, 1}));
  for (size_t b = 0; b < bands.size(); ++b) {
    bands[b].first =
        static_cast<int>(static_cast<int64_t>(height) * static_cast<int64_t>(b) / static_cast<int64_t>(bands.size()));
    bands[b].last = static_cast<int>(static_cast<int64_t>(height) * static_cast<int64_t>(b + 1) /
                                     static_cast<int64_t>(bands.size()));
  }
  std::atomic<size_t> next{0};
  auto work = [&] { CompressBands(bands, next, stride, level, fill); };
  std::vector<std::thread> threads;
  for (size_t w = 1; w < std::min({bands.size(), cores, threads_most}); ++w) threads.emplace_back(work);
  work();
  for (auto& t : threads) t.join();

  // CMF 78h: deflate with a 32 KiB window; FLG: the level (0 fastest, 2
  // default, 3 slowest) and the check bits that make CMF FLG a multiple of 31.
  const unsigned flevel = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
  const unsigned header = 0x7800u | (flevel << 6);
  const unsigned check = header + 31 - header % 31;
  std::vector<uint8_t> stream = {static_cast<uint8_t>(check >> 8), static_cast<uint8_t>(check)};
  uLong adler = 1;
  for (const Band& band : bands) {
    if (band.data.empty()) return {};
    stream.insert(stream.end(), band.data.begin(), band.data.end());
    const auto band_bytes = static_cast<z_off_t>(stride * static_cast<size_t>(band.last - band.first));
    adler = &band == &bands.front() ? band.adler : adler32_combine(adler, band.adler, band_bytes);
  }
  for (int shift = 24; shift >= 0; shift -= 8) stream.push_back(static_cast<uint8_t>(adler >> shift));
  return stream;
}

namespace {

// The image data of `source`, its lines made by `fill` and compressed,
// written to `path` through the host's output file writer: whole, beside
// its target, then renamed into place (host/files/output_file.h).
bool CompressAndWrite(const std::string& path, size_t stride, PngLevel level, int threads, PngSource source,
                      const ScanLinesFn& fill, std::string& error) {
  const std::vector<uint8_t> idat =
      CompressScanLines(stride, source.height, kBandLines, DeflateLevel(level), fill, threads);
  if (idat.empty()) {
    error = "cannot write " + path + ": the picture cannot be compressed";
    return false;
  }
  source.idat = idat.data();
  source.idat_size = idat.size();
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
  const ScanLinesFn fill = [&](int first, int last, uint8_t* out) {
    for (size_t y = static_cast<size_t>(first); y < static_cast<size_t>(last); ++y) {
      uint8_t* row = out + stride * (y - static_cast<size_t>(first));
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
  };
  return CompressAndWrite(path, stride, PngLevel::Fast, 0,
                          PngSource{frame.width, frame.height, false, nullptr, nullptr, 0}, fill, error);
}

bool WriteIndexedPng(const std::string& path, int width, int height, const std::array<uint32_t, 16>& palette,
                     const IndexedLineFn& line, std::string& error, PngLevel level, int threads) {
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
  const ScanLinesFn fill = [&](int first, int last, uint8_t* out) {
    std::vector<uint8_t> pixels(static_cast<size_t>(width) + 8);  // a cell line may store a word
    for (int y = first; y < last; ++y) {
      uint8_t* row = out + stride * static_cast<size_t>(y - first);
      row[0] = 0;
      line(y, pixels.data());
      PackLine(pixels.data(), width, row + 1);
    }
  };
  return CompressAndWrite(path, stride, level, threads, PngSource{width, height, true, plte.data(), nullptr, 0}, fill,
                          error);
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
