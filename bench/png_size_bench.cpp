// The size of --render's PNGs against one zlib stream: every example (9
// and 8 dots, LONGHALL.ICE in the modern profile), and with
// VORN_BENCH_ART=DIR every picture under DIR (real art, not committed; the
// classic profile, else the modern one for a picture the classic refuses),
// rendered as --render renders it; of each PNG, the image data (its IDAT)
// against what zlib's compress2 at level 6 makes of the same scan lines in
// one call. Counters: the pictures, both totals, their ratio and the worst
// picture's ratio (named on standard error, with every picture's figures
// when VORN_BENCH_VERBOSE is set).
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/options.h"
#include "host/render/export.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

uint32_t Big32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

// The IDAT bytes of a PNG and the size of its scan lines (filter bytes
// included) from IHDR; false when it is not a PNG this writer makes.
bool ReadImageData(const std::string& path, Bytes& idat, size_t& lines_size) {
  std::ifstream in(path, std::ios::binary);
  const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  idat.clear();
  lines_size = 0;
  for (size_t at = 8; at + 12 <= file.size();) {
    const size_t length = Big32(&file[at]);
    if (at + 12 + length > file.size()) return false;
    const std::string type(reinterpret_cast<const char*>(&file[at + 4]), 4);
    const uint8_t* data = &file[at + 8];
    if (type == "IHDR") {
      const size_t width = Big32(data);
      const size_t height = Big32(data + 4);
      const size_t bits = size_t{data[8]} * (data[9] == 2 ? 3 : 1);  // palette or RGB
      lines_size = ((width * bits + 7) / 8 + 1) * height;
    } else if (type == "IDAT") {
      idat.insert(idat.end(), data, data + length);
    }
    at += 12 + length;
  }
  return lines_size > 0 && !idat.empty();
}

// What compress2 makes of the scan lines `idat` holds, in bytes; 0 when
// they do not inflate.
size_t OneStreamSize(const Bytes& idat, size_t lines_size, int level) {
  Bytes lines(lines_size);
  uLongf size = lines.size();
  if (uncompress(lines.data(), &size, idat.data(), idat.size()) != Z_OK || size != lines.size()) return 0;
  Bytes stream(compressBound(lines.size()));
  uLongf stream_size = stream.size();
  if (compress2(stream.data(), &stream_size, lines.data(), lines.size(), level) != Z_OK) return 0;
  return stream_size;
}

struct Picture {
  std::string path;
  std::vector<std::string> how;  // "--modern", "--dots=8"
};

bool IsPictureName(const fs::path& path) {
  std::string ext = path.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const char* known : {".ans", ".ice", ".bin", ".xb", ".adf", ".idf", ".tnd", ".pcb", ".avt"})
    if (ext == known) return true;
  return false;
}

std::vector<Picture> Pictures() {
  std::vector<Picture> pictures;
  const fs::path examples = fs::path(VORN_SOURCE_DIR) / "examples";
  for (const char* name : {"VORN.ANS", "TOWER.ANS", "COLOURS.ANS", "CURSOR.ANS", "WALTZ.ANS"}) {
    pictures.push_back({(examples / name).string(), {}});
    pictures.push_back({(examples / name).string(), {"--dots=8"}});
  }
  pictures.push_back({(examples / "LONGHALL.ICE").string(), {"--modern"}});
  pictures.push_back({(examples / "LONGHALL.ICE").string(), {"--modern", "--dots=8"}});
  if (const char* art = std::getenv("VORN_BENCH_ART")) {
    std::vector<std::string> found;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(art, ec), end; !ec && it != end; it.increment(ec))
      if (it->is_regular_file(ec) && IsPictureName(it->path())) found.push_back(it->path().string());
    std::sort(found.begin(), found.end());
    for (const std::string& path : found) pictures.push_back({path, {}});
  }
  return pictures;
}

// Renders `picture` to `png` as --render would; with no option given, a
// picture the classic profile refuses is rendered in the modern one.
bool Render(const Picture& picture, const std::string& png) {
  const auto run = [&](bool modern, int dots) {
    host::HostOptions options;
    options.render_png = png;
    options.program_args = {picture.path};
    options.modern = modern;
    options.dots = dots;
    options.dots_given = dots == 8;
    std::string message, error, notes;
    return host::RenderFileToPng(options, message, error, &notes) == 0;
  };
  const bool modern = std::find(picture.how.begin(), picture.how.end(), "--modern") != picture.how.end();
  const int dots = std::find(picture.how.begin(), picture.how.end(), "--dots=8") != picture.how.end() ? 8 : 9;
  return run(modern, dots) || (picture.how.empty() && run(true, dots));
}

void BM_PngSizeAgainstOneStream(benchmark::State& state) {
  const std::vector<Picture> pictures = Pictures();
  const std::string png = (fs::temp_directory_path() / ("vorn_size_" + std::to_string(getpid()) + ".png")).string();
  const bool verbose = std::getenv("VORN_BENCH_VERBOSE") != nullptr;
  double idat_total = 0, one_total = 0, worst = 0;
  int count = 0;
  std::string worst_name;
  for (auto _ : state) {
    idat_total = one_total = worst = 0;
    count = 0;
    for (const Picture& picture : pictures) {
      Bytes idat;
      size_t lines_size = 0;
      if (!Render(picture, png) || !ReadImageData(png, idat, lines_size)) continue;
      const size_t one = OneStreamSize(idat, lines_size, 6);
      if (one == 0) {
        state.SkipWithError(("the image data does not inflate: " + picture.path).c_str());
        return;
      }
      ++count;
      idat_total += static_cast<double>(idat.size());
      one_total += static_cast<double>(one);
      const double ratio = static_cast<double>(idat.size()) / static_cast<double>(one);
      std::string name = picture.path;
      for (const std::string& how : picture.how) name += " " + how;
      if (ratio > worst) {
        worst = ratio;
        worst_name = name;
      }
      if (verbose) std::fprintf(stderr, "%zu against %zu (%.4f): %s\n", idat.size(), one, ratio, name.c_str());
    }
  }
  std::remove(png.c_str());
  state.counters["pictures"] = count;
  state.counters["idat_bytes"] = idat_total;
  state.counters["one_stream_bytes"] = one_total;
  state.counters["ratio"] = one_total > 0 ? idat_total / one_total : 0;
  state.counters["worst_ratio"] = worst;
  std::fprintf(stderr, "worst: %.4f, %s\n", worst, worst_name.c_str());
}
BENCHMARK(BM_PngSizeAgainstOneStream)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
