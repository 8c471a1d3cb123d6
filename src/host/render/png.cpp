// PNG writing and reading with libpng; the image data is compressed by
// zlib.
//
// A PNG's image data is its scan lines, each behind a filter type byte, as
// one zlib stream (RFC 1950) in IDAT chunks. The lines are made a few at a
// time and handed to zlib as they come, so they never exist as a whole. A
// picture of fewer than two bands' worth of lines is one raw deflate stream,
// exactly as zlib makes it in one call. A taller one is cut into bands
// compressed on several threads at once, each band a raw deflate stream
// given the 32 KiB before it as its dictionary and ended by Z_BLOCK: its
// blocks end on a bit, not a byte, and the next band's bits are shifted in
// right behind them, so a band costs only the one block it ends, not the
// stored block a byte-aligned flush adds; an empty last block ends them.
// At the default level the bands look a little harder for long matches
// than one stream of it, which gains back more than the blocks they end.
// The bands follow one another behind the zlib header, and their Adler-32
// sums combine into the stream's (adler32_combine). libpng writes the
// chunks around the stream.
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

// Bands: a picture of fewer than two bands' worth of lines (at 720 dots,
// about 1 450 lines, 90 rows of text), which threads would make no quicker,
// is one stream on one thread, byte for byte zlib's own. A taller one is
// cut into as many bands of at least kPngBandBytes as there are threads to
// take them (at most eight, however many cores: the same bytes on any
// machine), no more, since each band costs the one block it ends, some tens
// of bytes where the lines repeat evenly; where they change, the bands'
// blocks fit their own lines and gain more than that (measured over the
// examples and real art: README.md, "PNG export"). The slow level 9 has
// bands of a quarter that.
constexpr int kMaxThreads = 8;

// How hard the default level's bands look for matches: as level 6 does
// (along at most 128 earlier places, a quarter of that once a match of 8
// is held), but a match is good enough only at deflate's longest, 258
// bytes (level 6 stops at 128), and one of up to 32 (level 6: 16) is held
// back a byte for a longer one. Each band ends a block that one stream
// would not, some tens of bytes; the longer matches gain that back and
// more: of the 56 pictures in bands among the examples and 1 105 of real
// art, none is larger than one stream of level 6 (each 0.27% to 4.7%
// smaller, all together 0.6%), for about 2% more processor time
// (README.md, "PNG export").
struct DeflateTune {
  int good_length;
  int max_lazy;
  int nice_length;
  int max_chain;
};
constexpr DeflateTune kBandTune{8, 32, 258, 128};
constexpr size_t kWindowBytes = 32768;  // deflate's window (RFC 1951)
constexpr size_t kChunkBytes = 32768;   // lines made at a time, then compressed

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
  int last_bits = 8;          // the bits of data's last byte that are its own (the low ones)
  uint32_t adler = 1;         // the Adler-32 sum of its lines
};

// Runs deflate on what `z` holds until it has taken all its input and
// given all its output (`flush` done), appending the output to `data`.
bool Deflate(z_stream& z, int flush, std::vector<uint8_t>& data) {
  constexpr size_t kRoom = 16384;
  for (;;) {
    const size_t used = data.size();
    data.resize(used + kRoom);
    z.next_out = data.data() + used;
    z.avail_out = static_cast<uInt>(kRoom);
    const int status = deflate(&z, flush);
    data.resize(used + kRoom - z.avail_out);
    if (status == Z_STREAM_END) return true;
    if (status != Z_OK && status != Z_BUF_ERROR) return false;
    if (z.avail_out != 0 && z.avail_in == 0) return flush != Z_FINISH;
  }
}

// One thread's part: bands taken one after another, their lines made a
// chunk at a time into one small buffer and compressed by the same zlib
// stream, reset for each band, so a thread touches little memory and what
// it draws is still in the cache when zlib reads it. A band is raw deflate
// (window bits -15: no header, no check). The lines that make a band's
// dictionary are made first, into the same buffer. One band alone ends
// with Z_FINISH. Of several, each ends with Z_BLOCK, which ends its last
// block but leaves up to seven bits of it unwritten; zeros complete the
// byte (deflatePrime), and `last_bits` says how many of that byte's bits
// are the band's. The joined bands are then ended by an empty last block.
void CompressBands(std::vector<Band>& bands, std::atomic<size_t>& next, size_t stride, int level,
                   const ScanLinesFn& fill) {
  z_stream z{};
  if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return;
  if (bands.size() > 1 && level == 6) {
    deflateTune(&z, kBandTune.good_length, kBandTune.max_lazy, kBandTune.nice_length, kBandTune.max_chain);
  }
  const int window_lines = static_cast<int>((kWindowBytes + stride - 1) / stride);
  const int chunk_lines = static_cast<int>(std::max<size_t>(kChunkBytes / stride, 1));
  Bytes lines(stride * static_cast<size_t>(std::max(window_lines, chunk_lines)));
  const bool chunk_fits = stride * static_cast<size_t>(chunk_lines) <= std::numeric_limits<uInt>::max();
  for (size_t b = next++; b < bands.size(); b = next++) {
    Band& band = bands[b];
    const bool alone = bands.size() == 1;
    bool ok = chunk_fits;
    if (ok && band.first > 0) {
      const int ahead = std::min(band.first, window_lines);
      fill(band.first - ahead, band.first, lines.data.get());
      const size_t dictionary = std::min(stride * static_cast<size_t>(ahead), kWindowBytes);
      ok = deflateSetDictionary(&z, lines.data.get() + stride * static_cast<size_t>(ahead) - dictionary,
                                static_cast<uInt>(dictionary)) == Z_OK;
    }
    for (int y = band.first; ok && y < band.last; y += chunk_lines) {
      const int to = std::min(y + chunk_lines, band.last);
      fill(y, to, lines.data.get());
      const auto size = static_cast<uInt>(stride * static_cast<size_t>(to - y));
      band.adler = static_cast<uint32_t>(adler32(band.adler, lines.data.get(), size));
      z.next_in = lines.data.get();
      z.avail_in = size;
      ok = Deflate(z, Z_NO_FLUSH, band.data);
    }
    if (ok && alone) {
      ok = Deflate(z, Z_FINISH, band.data);
    } else if (ok) {
      unsigned pending = 0;
      int bits = 0;
      ok = Deflate(z, Z_BLOCK, band.data) && deflatePending(&z, &pending, &bits) == Z_OK && pending == 0;
      if (ok && bits > 0) {
        ok = deflatePrime(&z, 8 - bits, 0) == Z_OK && Deflate(z, Z_BLOCK, band.data);
        band.last_bits = bits;
      }
    }
    if (!ok || band.data.empty()) band.data.clear();
    deflateReset(&z);
  }
  deflateEnd(&z);
}

// Appends raw deflate bands to a stream bit by bit (deflate fills a byte
// from its low bit up): `last_bits` of the last byte of each are its own.
class BitJoin {
 public:
  explicit BitJoin(std::vector<uint8_t>& out) : out_(out) {}
  void Append(const std::vector<uint8_t>& data, int last_bits) {
    const size_t whole = data.size() - 1;
    if (bits_ == 0) {
      out_.insert(out_.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(whole));
    } else {
      for (size_t i = 0; i < whole; ++i) {
        out_.push_back(static_cast<uint8_t>(held_ | data[i] << bits_));
        held_ = static_cast<uint8_t>(data[i] >> (8 - bits_));
      }
    }
    // The last byte's own bits join what is held.
    const unsigned own = data.back() & ((1u << last_bits) - 1);
    const unsigned joined = held_ | own << bits_;
    bits_ += last_bits;
    if (bits_ >= 8) {
      out_.push_back(static_cast<uint8_t>(joined));
      bits_ -= 8;
      held_ = static_cast<uint8_t>(joined >> 8);
    } else {
      held_ = static_cast<uint8_t>(joined);
    }
  }
  // Ends the stream with an empty last block (BFINAL 1, fixed codes: the
  // bits 1, 1 0 and the end-of-block code of seven 0 bits), its last byte
  // filled with 0 bits: ten bits more than a single stream, which marks its
  // own last block as last.
  void Finish() {
    const std::vector<uint8_t> last = {0x03, 0x00};
    Append(last, 2);
    if (bits_ > 0) out_.push_back(held_);
    bits_ = 0;
  }

 private:
  std::vector<uint8_t>& out_;
  uint8_t held_ = 0;
  int bits_ = 0;
};

}  // namespace

std::vector<uint8_t> CompressScanLines(size_t stride, int height, int level, const ScanLinesFn& fill, int threads_asked,
                                       size_t band_bytes) {
  if (band_bytes == 0) band_bytes = level > 6 ? kPngBandBytes / 4 : kPngBandBytes;
  const size_t bytes = stride * static_cast<size_t>(std::max(height, 0));
  const size_t count_most = std::clamp<size_t>(bytes / band_bytes, 1,
                                               std::min<size_t>(kMaxThreads, static_cast<size_t>(std::max(height, 1))));
  // One thread gains nothing from bands: one stream. (The cores are asked
  // only of a picture tall enough for bands: the system answers from a file.)
  const size_t threads_most =
      count_most < 2 ? 1
                     : std::min({static_cast<size_t>(std::max(1u, std::thread::hardware_concurrency())),
                                 static_cast<size_t>(kMaxThreads),
                                 threads_asked > 0 ? static_cast<size_t>(threads_asked) : size_t{kMaxThreads}});
  const size_t count = threads_most > 1 ? count_most : 1;
  std::vector<Band> bands(count);
  for (size_t b = 0; b < bands.size(); ++b) {
    bands[b].first =
        static_cast<int>(static_cast<int64_t>(height) * static_cast<int64_t>(b) / static_cast<int64_t>(bands.size()));
    bands[b].last = static_cast<int>(static_cast<int64_t>(height) * static_cast<int64_t>(b + 1) /
                                     static_cast<int64_t>(bands.size()));
  }
  std::atomic<size_t> next{0};
  auto work = [&] { CompressBands(bands, next, stride, level, fill); };
  std::vector<std::thread> threads;
  for (size_t w = 1; w < std::min(bands.size(), threads_most); ++w) threads.emplace_back(work);
  work();
  for (auto& t : threads) t.join();

  // CMF 78h: deflate with a 32 KiB window; FLG: the level (0 fastest, 2
  // default, 3 slowest) and the check bits that make CMF FLG a multiple of 31.
  const unsigned flevel = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
  const unsigned header = 0x7800u | (flevel << 6);
  const unsigned check = header + 31 - header % 31;
  std::vector<uint8_t> stream = {static_cast<uint8_t>(check >> 8), static_cast<uint8_t>(check)};
  uLong adler = 1;
  BitJoin join(stream);
  for (const Band& band : bands) {
    if (band.data.empty()) return {};
    join.Append(band.data, band.last_bits);  // a band alone: its whole last byte
    const auto band_bytes_in = static_cast<z_off_t>(stride * static_cast<size_t>(band.last - band.first));
    adler = &band == &bands.front() ? band.adler : adler32_combine(adler, band.adler, band_bytes_in);
  }
  if (bands.size() > 1) join.Finish();
  for (int shift = 24; shift >= 0; shift -= 8) stream.push_back(static_cast<uint8_t>(adler >> shift));
  return stream;
}

namespace {

// The image data of `source`, its lines made by `fill` and compressed,
// written to `path` through the host's output file writer: whole, beside
// its target, then renamed into place (host/files/output_file.h).
bool CompressAndWrite(const std::string& path, size_t stride, PngLevel level, int threads, PngSource source,
                      const ScanLinesFn& fill, std::string& error) {
  const std::vector<uint8_t> idat = CompressScanLines(stride, source.height, DeflateLevel(level), fill, threads);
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
                     const PackedRowFn& row, std::string& error, PngLevel level, int threads) {
  if (!SizeFits(path, width, height, error)) return false;
  std::array<png_color, 16> plte{};
  for (size_t i = 0; i < 16; ++i) {
    plte[i].red = static_cast<png_byte>(palette[i] >> 16);
    plte[i].green = static_cast<png_byte>(palette[i] >> 8);
    plte[i].blue = static_cast<png_byte>(palette[i]);
  }
  // Each line behind filter type 0 (None: palette lines gain nothing from a
  // filter), two pixels a byte, drawn in place.
  const size_t stride = static_cast<size_t>(width + 1) / 2 + 1;
  const ScanLinesFn fill = [&](int first, int last, uint8_t* out) {
    for (int y = first; y < last; ++y) {
      uint8_t* line = out + stride * static_cast<size_t>(y - first);
      line[0] = 0;
      row(y, line + 1);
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
