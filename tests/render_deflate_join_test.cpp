// Deflate streams opened for the next (host/render/deflate_join.h): streams
// of every block type, from libdeflate at the PNG levels and from zlib,
// joined and wrapped as one zlib stream, inflate back to the joined data.
#include <gtest/gtest.h>
#include <libdeflate.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "host/render/deflate_join.h"

namespace host {
namespace {

using Data = std::vector<uint8_t>;

// What a band can hold: nothing, one byte, runs (long matches), scan lines
// of text cells, noise (stored blocks), and enough mixed data for several
// blocks.
Data Sample(int kind) {
  Data d;
  std::mt19937 rng(static_cast<unsigned>(kind));
  switch (kind) {
    case 0:
      break;
    case 1:
      d = {0x42};
      break;
    case 2:
      d.assign(70000, 0);
      break;
    case 3:
      for (int y = 0; y < 400; ++y) {
        d.push_back(0);
        for (int x = 0; x < 360; ++x)
          d.push_back(static_cast<uint8_t>((x / 9 + y / 16) % 5 == 0 ? 0x71 : 0x07 + y % 3));
      }
      break;
    case 4:
      for (int i = 0; i < 20000; ++i) d.push_back(static_cast<uint8_t>(rng()));
      break;
    default:
      for (int i = 0; i < 200000; ++i) d.push_back(static_cast<uint8_t>(i % 997 < 500 ? rng() % 4 : i % 251));
      break;
  }
  return d;
}
constexpr int kSamples = 6;

Data Libdeflate(const Data& in, int level) {
  libdeflate_compressor* c = libdeflate_alloc_compressor(level);
  Data out(libdeflate_deflate_compress_bound(c, in.size()) + kDeflateOpenExtraBytes);
  out.resize(libdeflate_deflate_compress(c, in.data(), in.size(), out.data(), out.size()));
  libdeflate_free_compressor(c);
  return out;
}

// zlib's raw deflate: level 0 writes stored blocks, Z_FIXED fixed Huffman
// codes, the default dynamic ones.
Data Zlib(const Data& in, int level, int strategy) {
  z_stream zs{};
  EXPECT_EQ(deflateInit2(&zs, level, Z_DEFLATED, -15, 8, strategy), Z_OK);
  Data out(deflateBound(&zs, static_cast<uLong>(in.size())) + kDeflateOpenExtraBytes);
  zs.next_in = const_cast<Bytef*>(in.data());
  zs.avail_in = static_cast<uInt>(in.size());
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

// The bands' streams, each but the last opened, behind a zlib header and
// before the Adler-32 of all: inflated by zlib, it must give the bands'
// data one after another.
void ExpectJoinsBack(const std::vector<Data>& bands, const std::vector<Data>& streams, const std::string& what) {
  Data joined = {0x78, 0x9C};
  Data all;
  for (size_t b = 0; b < streams.size(); ++b) {
    Data s = streams[b];
    if (b + 1 < streams.size()) {
      const size_t size = s.size();
      s.resize(size + kDeflateOpenExtraBytes);
      const size_t opened = OpenDeflateStream(s.data(), size);
      ASSERT_GT(opened, size) << what << " band " << b;
      ASSERT_LE(opened, size + kDeflateOpenExtraBytes) << what;
      s.resize(opened);
    }
    joined.insert(joined.end(), s.begin(), s.end());
    all.insert(all.end(), bands[b].begin(), bands[b].end());
  }
  const uLong adler = adler32(1, all.data(), static_cast<uInt>(all.size()));
  for (int shift = 24; shift >= 0; shift -= 8) joined.push_back(static_cast<uint8_t>(adler >> shift));
  Data back(all.size() + 1);
  uLongf back_size = static_cast<uLongf>(back.size());
  ASSERT_EQ(uncompress(back.data(), &back_size, joined.data(), static_cast<uLong>(joined.size())), Z_OK) << what;
  back.resize(back_size);
  EXPECT_TRUE(back == all) << what;
}

TEST(DeflateJoin, StreamsOfEveryKindJoinIntoOne) {
  struct Compressor {
    const char* name;
    Data (*compress)(const Data&);
  };
  const Compressor compressors[] = {
      {"libdeflate 1", [](const Data& d) { return Libdeflate(d, 1); }},
      {"libdeflate 6", [](const Data& d) { return Libdeflate(d, 6); }},
      {"libdeflate 12", [](const Data& d) { return Libdeflate(d, 12); }},
      {"zlib stored", [](const Data& d) { return Zlib(d, 0, Z_DEFAULT_STRATEGY); }},
      {"zlib fixed", [](const Data& d) { return Zlib(d, 6, Z_FIXED); }},
      {"zlib dynamic", [](const Data& d) { return Zlib(d, 9, Z_DEFAULT_STRATEGY); }},
  };
  std::vector<Data> samples;
  for (int k = 0; k < kSamples; ++k) samples.push_back(Sample(k));
  for (const Compressor& c : compressors) {
    std::vector<Data> streams;
    for (const Data& sample : samples) streams.push_back(c.compress(sample));
    // Every sample before every other, so each kind of stream is opened
    // and each is followed by each.
    for (int first = 0; first < kSamples; ++first) {
      for (int second = 0; second < kSamples; ++second) {
        ExpectJoinsBack({samples[first], samples[second], samples[3]}, {streams[first], streams[second], streams[3]},
                        std::string(c.name) + ", samples " + std::to_string(first) + " and " + std::to_string(second));
      }
    }
  }
}

TEST(DeflateJoin, AStreamCutShortOrFollowedByMoreIsRefused) {
  const Data band = Sample(3);
  const Data whole = Libdeflate(band, 6);
  for (const size_t cut : {size_t{0}, size_t{1}, whole.size() / 2, whole.size() - 1}) {
    Data s(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
    s.resize(cut + kDeflateOpenExtraBytes);
    EXPECT_EQ(OpenDeflateStream(s.data(), cut), 0u) << cut;
  }
  Data longer = whole;
  longer.push_back(0);
  const size_t size = longer.size();
  longer.resize(size + kDeflateOpenExtraBytes);
  EXPECT_EQ(OpenDeflateStream(longer.data(), size), 0u);
  // A reserved block type (11b).
  Data reserved = {0x07, 0, 0, 0, 0, 0};
  EXPECT_EQ(OpenDeflateStream(reserved.data(), 1), 0u);
}

}  // namespace
}  // namespace host
