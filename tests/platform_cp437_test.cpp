// UTF-8 in and out of code page 437: the one strict decoder, and the way back
// from Unicode to a code.
#include <gtest/gtest.h>

#include <string>

#include "platform/cp437.h"

namespace platform {
namespace {

TEST(Utf8, DecodesOnlyWholeValidSequences) {
  struct Case {
    std::string bytes;
    char32_t code_point;
    size_t length;  // 0: not a valid sequence
  };
  const Case cases[] = {
      {"A", U'A', 1},
      {"\xc3\xa9x", U'\u00e9', 2},       // é, then more text
      {"\xe2\x96\x88", U'\u2588', 3},    // █
      {"\xf0\x9f\x98\x80", 0x1F600, 4},  // an emoji
      {"\xf4\x8f\xbf\xbf", 0x10FFFF, 4},
      {"", 0, 0},
      {"\x80", 0, 0},              // a stray continuation byte
      {"\xc0\xaf", 0, 0},          // overlong '/'
      {"\xc1\xbf", 0, 0},          // overlong
      {"\xe0\x80\xaf", 0, 0},      // overlong in three bytes
      {"\xf0\x80\x80\xaf", 0, 0},  // overlong in four bytes
      {"\xed\xa0\x80", 0, 0},      // a surrogate
      {"\xf4\x90\x80\x80", 0, 0},  // past U+10FFFF
      {"\xf5\x80\x80\x80", 0, 0},  // F5h-FFh start nothing
      {"\xff", 0, 0},
      {"\xe2\x96", 0, 0},      // cut short
      {"\xe2\x41\x88", 0, 0},  // a continuation that is not one
  };
  for (const Case& c : cases) {
    const Utf8Sequence s = DecodeUtf8(c.bytes);
    EXPECT_EQ(s.length, c.length) << testing::PrintToString(c.bytes);
    if (c.length != 0) {
      EXPECT_EQ(s.code_point, c.code_point) << testing::PrintToString(c.bytes);
    }
  }
}

TEST(Utf8, EveryGlyphComesBackAsItsCode) {
  for (int code = 0x80; code < 0x100; ++code) {
    std::string utf8;
    AppendGlyphUtf8(utf8, static_cast<uint8_t>(code));
    const Utf8Sequence s = DecodeUtf8(utf8);
    ASSERT_EQ(s.length, utf8.size()) << code;
    EXPECT_EQ(UnicodeToCp437(s.code_point), code);
  }
  EXPECT_EQ(UnicodeToCp437(U'A'), -1);
  EXPECT_EQ(UnicodeToCp437(U'\u20ac'), -1);  // no euro sign in code page 437
}

}  // namespace
}  // namespace platform
