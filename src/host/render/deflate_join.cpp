// Walks a deflate stream's blocks (RFC 1951 section 3.2) without producing
// its data: stored blocks are skipped by their length, Huffman blocks are
// decoded symbol by symbol (canonical codes read a bit at a time, as in
// zlib's reference decoder puff.c) up to their end-of-block code. The stream
// is a band of our own compressed a moment before, a few kilobytes, so the
// simple decoding costs little beside the compressing.
#include "host/render/deflate_join.h"

#include <array>

namespace host {

namespace {

constexpr int kMaxCodeBits = 15;
constexpr int kLiteralLengthCodes = 288;
constexpr int kDistanceCodes = 30;
constexpr int kEndOfBlock = 256;

// Least significant bit first, as deflate packs its bits.
class BitReader {
 public:
  BitReader(const uint8_t* data, size_t size) : data_(data), bits_(size * 8) {}

  // n bits (n <= 16) as a number; past the end sets the error and gives 0.
  unsigned Bits(int n) {
    if (bits_ - position_ < static_cast<size_t>(n)) {
      failed_ = true;
      position_ = bits_;
      return 0;
    }
    unsigned value = 0;
    for (int i = 0; i < n; ++i, ++position_) value |= ((data_[position_ / 8] >> (position_ % 8)) & 1u) << i;
    return value;
  }
  void SkipToByte() { position_ = (position_ + 7) / 8 * 8; }
  void SkipBytes(size_t n) {
    if ((bits_ - position_) / 8 < n) {
      failed_ = true;
      position_ = bits_;
    } else {
      position_ += n * 8;
    }
  }
  size_t position() const { return position_; }
  bool failed() const { return failed_; }

 private:
  const uint8_t* data_;
  size_t bits_;
  size_t position_ = 0;
  bool failed_ = false;
};

// A canonical Huffman code: how many codes of each length, and the symbols
// in code order.
struct Huffman {
  std::array<uint16_t, kMaxCodeBits + 1> count{};
  std::array<uint16_t, kLiteralLengthCodes> symbol{};
};

// False when the lengths over-subscribe the code. (An incomplete code is
// allowed: a stream of one distance has a single code of one bit.)
bool Build(Huffman& h, const uint8_t* lengths, int n) {
  h.count.fill(0);
  for (int s = 0; s < n; ++s) ++h.count[lengths[s]];
  int left = 1;
  for (int len = 1; len <= kMaxCodeBits; ++len) {
    left = left * 2 - h.count[len];
    if (left < 0) return false;
  }
  std::array<uint16_t, kMaxCodeBits + 2> offset{};
  for (int len = 1; len <= kMaxCodeBits; ++len) offset[len + 1] = offset[len] + h.count[len];
  for (int s = 0; s < n; ++s)
    if (lengths[s] != 0) h.symbol[offset[lengths[s]]++] = static_cast<uint16_t>(s);
  return true;
}

// The next symbol, or -1 for a code the table does not hold.
int Decode(BitReader& in, const Huffman& h) {
  int code = 0;   // the bits read so far
  int first = 0;  // the first code of the current length
  int index = 0;  // the index of that first code in `symbol`
  for (int len = 1; len <= kMaxCodeBits; ++len) {
    code |= static_cast<int>(in.Bits(1));
    const int count = h.count[len];
    if (code - first < count) return h.symbol[index + code - first];
    index += count;
    first = (first + count) << 1;
    code <<= 1;
  }
  return -1;
}

// Extra bits of the length codes 257-285 and of the distance codes 0-29.
constexpr std::array<uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<uint8_t, kDistanceCodes> kDistanceExtra = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                                6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// The symbols of one Huffman block, up to its end-of-block code.
bool SkipCodes(BitReader& in, const Huffman& literal_length, const Huffman& distance) {
  for (;;) {
    const int symbol = Decode(in, literal_length);
    if (symbol < 0 || in.failed()) return false;
    if (symbol == kEndOfBlock) return true;
    if (symbol < kEndOfBlock) continue;
    const int length = symbol - 257;
    if (length >= static_cast<int>(kLengthExtra.size())) return false;
    in.Bits(kLengthExtra[length]);
    const int d = Decode(in, distance);
    if (d < 0 || d >= kDistanceCodes) return false;
    in.Bits(kDistanceExtra[d]);
  }
}

bool SkipFixedBlock(BitReader& in) {
  std::array<uint8_t, kLiteralLengthCodes + kDistanceCodes> lengths{};
  for (int s = 0; s < kLiteralLengthCodes; ++s) lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
  for (int s = 0; s < kDistanceCodes; ++s) lengths[kLiteralLengthCodes + s] = 5;
  Huffman literal_length;
  Huffman distance;
  Build(literal_length, lengths.data(), kLiteralLengthCodes);
  Build(distance, lengths.data() + kLiteralLengthCodes, kDistanceCodes);
  return SkipCodes(in, literal_length, distance);
}

bool SkipDynamicBlock(BitReader& in) {
  const int literal_lengths = static_cast<int>(in.Bits(5)) + 257;
  const int distances = static_cast<int>(in.Bits(5)) + 1;
  const int code_lengths = static_cast<int>(in.Bits(4)) + 4;
  if (literal_lengths > 286 || distances > kDistanceCodes) return false;
  constexpr std::array<uint8_t, 19> kOrder = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  std::array<uint8_t, 19> code_length_lengths{};
  for (int i = 0; i < code_lengths; ++i) code_length_lengths[kOrder[i]] = static_cast<uint8_t>(in.Bits(3));
  Huffman code_length_code;
  if (!Build(code_length_code, code_length_lengths.data(), 19)) return false;

  std::array<uint8_t, 286 + kDistanceCodes> lengths{};
  const int total = literal_lengths + distances;
  for (int i = 0; i < total;) {
    const int symbol = Decode(in, code_length_code);
    if (symbol < 0 || in.failed()) return false;
    if (symbol < 16) {
      lengths[i++] = static_cast<uint8_t>(symbol);
      continue;
    }
    uint8_t value = 0;
    int repeat = 0;
    if (symbol == 16) {  // the previous length 3-6 times
      if (i == 0) return false;
      value = lengths[i - 1];
      repeat = 3 + static_cast<int>(in.Bits(2));
    } else if (symbol == 17) {  // zero 3-10 times
      repeat = 3 + static_cast<int>(in.Bits(3));
    } else {  // zero 11-138 times
      repeat = 11 + static_cast<int>(in.Bits(7));
    }
    if (i + repeat > total) return false;
    while (repeat-- > 0) lengths[i++] = value;
  }
  if (lengths[kEndOfBlock] == 0) return false;
  Huffman literal_length;
  Huffman distance;
  if (!Build(literal_length, lengths.data(), literal_lengths)) return false;
  if (!Build(distance, lengths.data() + literal_lengths, distances)) return false;
  return SkipCodes(in, literal_length, distance);
}

}  // namespace

size_t OpenDeflateStream(uint8_t* data, size_t size) {
  BitReader in(data, size);
  for (;;) {
    const size_t header = in.position();
    const bool final_block = in.Bits(1) != 0;
    bool ok = false;
    switch (in.Bits(2)) {
      case 0: {  // stored: LEN and NLEN on the next byte boundary, then LEN bytes
        in.SkipToByte();
        const unsigned length = in.Bits(16);
        ok = !in.failed() && (length ^ in.Bits(16)) == 0xFFFF;
        in.SkipBytes(length);
        break;
      }
      case 1:
        ok = SkipFixedBlock(in);
        break;
      case 2:
        ok = SkipDynamicBlock(in);
        break;
      default:
        break;
    }
    if (!ok || in.failed()) return 0;
    if (!final_block) continue;
    // The stream must end in the byte of the final block's last bit.
    const size_t end = in.position();
    if ((end + 7) / 8 != size) return 0;
    data[header / 8] = static_cast<uint8_t>(data[header / 8] & ~(1u << (header % 8)));
    // An empty stored block that is not final: its three header bits are
    // zero (the bits above `end` in the last byte are cleared for them),
    // then the padding to the byte and LEN, NLEN.
    if (end % 8 != 0) data[end / 8] = static_cast<uint8_t>(data[end / 8] & ((1u << (end % 8)) - 1));
    size_t out = (end + 3 + 7) / 8;
    if (out > size) data[size] = 0;
    data[out++] = 0x00;
    data[out++] = 0x00;
    data[out++] = 0xFF;
    data[out++] = 0xFF;
    return out;
  }
}

}  // namespace host
