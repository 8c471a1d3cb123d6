// Joining raw deflate streams (RFC 1951) into one, so that bands of a
// picture compressed apart (on several threads) make one zlib stream.
//
// A compressor that works on whole buffers ends its stream with a final
// block. A stream followed by another must instead end with its last block
// marked not final and on a byte boundary: the final bit of its last block
// is cleared, and an empty stored block is written after it (the three
// header bits, padding to the byte, LEN 0000h, NLEN FFFFh), which is what
// zlib's sync flush writes. Finding the last block means walking the
// stream's blocks, decoding every Huffman code up to each end-of-block.
#pragma once

#include <cstddef>
#include <cstdint>

namespace host {

// The bytes an open stream grows by at most.
constexpr size_t kDeflateOpenExtraBytes = 5;

// Makes the complete stream `data[0, size)` one that another can follow;
// `data` has room for `size + kDeflateOpenExtraBytes` bytes. The new size,
// or 0 when the stream is not one complete deflate stream.
size_t OpenDeflateStream(uint8_t* data, size_t size);

}  // namespace host
