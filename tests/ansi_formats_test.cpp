// The picture decoders, on small files made from the formats' layouts:
// bytes in; cells, geometry, palette and font out. Each table holds the
// cases that matter of its format: colours and fonts of its own,
// compression, 512 characters, odd widths, a file cut short, a header that
// lies about its size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "ansi/formats.h"
#include "ansi/sauce.h"

namespace ansi {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Of(std::string_view s) { return Bytes(s.begin(), s.end()); }
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
Bytes Le16(int v) { return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}; }
Bytes Be32(uint32_t v) {
  return {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
          static_cast<uint8_t>(v)};
}
Bytes Repeat(uint8_t b, size_t n) { return Bytes(n, b); }

// The cells of a picture as "CCAA" hex words, row by row.
std::vector<std::string> Rows(const DecodedPicture& p) {
  std::vector<std::string> rows;
  for (int r = 0; r < p.rows; ++r) {
    std::string row;
    for (int c = 0; c < p.columns; ++c) {
      char buf[8];
      const auto at = static_cast<size_t>((r * p.columns + c) * 2);
      std::snprintf(buf, sizeof buf, "%02X%02X", p.cells[at], p.cells[at + 1]);
      row += buf;
    }
    rows.push_back(row);
  }
  return rows;
}

// A file and the cells it decodes to, and whether it was cut short.
struct CellsCase {
  const char* what;
  Bytes file;
  std::vector<std::string> rows;
  bool cut;
};

// A SAUCE record: DataType, FileType, TInfo1, flags.
Bytes Sauce(uint8_t data_type, uint8_t file_type, uint16_t tinfo1 = 0, uint8_t flags = 0) {
  Bytes r(kSauceRecordSize, ' ');
  const Bytes id = Of("SAUCE00");
  std::copy(id.begin(), id.end(), r.begin());
  for (size_t i = 90; i < 128; ++i) r[i] = 0;
  r[94] = data_type;
  r[95] = file_type;
  r[96] = static_cast<uint8_t>(tinfo1);
  r[97] = static_cast<uint8_t>(tinfo1 >> 8);
  r[105] = flags;
  return Bytes{0x1A} + r;
}

TEST(Formats, TheFormatComesFromSauceThenTheExtensionThenTheContent) {
  const auto record = [](const Bytes& file) { return ReadSauce(file.data(), file.size(), file.size()); };
  struct Case {
    const char* what;
    Bytes file;
    const char* name;
    PictureFormat format;
  };
  const Case cases[] = {
      {"SAUCE BinaryText over the extension", Of("ab") + Sauce(5, 40), "x.ans", PictureFormat::Bin},
      {"SAUCE XBin", Of("ab") + Sauce(6, 0), "x.txt", PictureFormat::XBin},
      {"SAUCE PCBoard", Of("ab") + Sauce(1, 4), "x.ans", PictureFormat::PcBoard},
      {"SAUCE Avatar", Of("ab") + Sauce(1, 5), "x.ans", PictureFormat::Avatar},
      {"SAUCE TundraDraw", Of("ab") + Sauce(1, 8), "x.ans", PictureFormat::Tundra},
      {"SAUCE ANSi leaves it to the extension", Of("ab") + Sauce(1, 1), "x.adf", PictureFormat::Adf},
      {"an extension in any case", Of("ab"), "DIR.X/pic.Idf", PictureFormat::Idf},
      {"XBin by its signature", Of("XBIN\x1A"), "noext", PictureFormat::XBin},
      {"TundraDraw by its header", Of("\x18TUNDRA24"), "pic.dat", PictureFormat::Tundra},
      {"IDF by its signature",
       Of("\x04"
          "1.4"),
       "pic", PictureFormat::Idf},
      {"a dot in a folder is no extension", Of("ab"), "art.bin/pic", PictureFormat::Ansi},
      {"else ANSI", Of("\x1B[0m"), "pic.ans", PictureFormat::Ansi},
  };
  for (const Case& c : cases) EXPECT_EQ(DetectPictureFormat(c.file, record(c.file), c.name), c.format) << c.what;
  // One list of formats and their extensions for every chooser of files.
  EXPECT_STREQ(FormatInfo(PictureFormat::XBin).extensions[0], ".XB");
}

TEST(Formats, BinIsPairsInRowsOfTheGivenWidth) {
  struct Case {
    const char* what;
    Bytes file;
    int columns;
    int rows, width;
    bool cut;
  };
  const Bytes four =
      Of("A\x01"
         "B\x02"
         "C\x03"
         "D\x04");
  const Case cases[] = {
      {"two columns from SAUCE's FileType", four + Sauce(5, 1), 0, 2, 2, false},
      {"an odd width from --columns", four, 3, 2, 3, true},
      {"160 columns when nothing says", four, 0, 1, 160, true},
      {"80 when rows of 160 do not fit and rows of 80 do", Repeat(0x41, 80 * 3 * 2), 0, 3, 80, false},
      {"160 when rows of both fit", Repeat(0x41, 160 * 3 * 2), 0, 3, 160, false},
      {"a lone last byte is a file cut short", four + Of("E"), 2, 2, 2, true},
  };
  for (const Case& c : cases) {
    const DecodeResult r = DecodePictureFile(c.file, "x.bin", c.columns);
    ASSERT_TRUE(r.picture) << c.what << ": " << r.error;
    EXPECT_EQ(r.picture->rows, c.rows) << c.what;
    EXPECT_EQ(r.picture->columns, c.width) << c.what;
    EXPECT_EQ(r.picture->cut, c.cut) << c.what;
    EXPECT_EQ(r.picture->cells.size(), static_cast<size_t>(c.rows * c.width * 2)) << c.what;
  }
  EXPECT_EQ(Rows(*DecodePictureFile(four + Sauce(5, 1), "x.bin").picture),
            (std::vector<std::string>{"41014202", "43034404"}));
  EXPECT_TRUE(DecodePictureFile(four + Sauce(5, 1, 0, 1), "x.bin").picture->ice);  // SAUCE non-blink
  EXPECT_FALSE(DecodeBin({}, 80).picture);
}

Bytes XBinHeader(int width, int height, int font_height, uint8_t flags) {
  return Of("XBIN\x1A") + Le16(width) + Le16(height) + Bytes{static_cast<uint8_t>(font_height), flags};
}

TEST(Formats, XBinReadsItsPaletteFontAndCellsRawOrInRuns) {
  Bytes palette;
  for (int i = 0; i < 16; ++i)
    palette = palette + Bytes{static_cast<uint8_t>(i * 4), 0x3F, static_cast<uint8_t>(0xC0 | i)};
  const Bytes font8 = Repeat(0x81, 256 * 8);
  const CellsCase cases[] = {
      {"raw cells, 3 wide",
       XBinHeader(3, 1, 16, 0) + Of("a\x01"
                                    "b\x02"
                                    "c\x03"),
       {"610162026303"},
       false},
      // 02h: 3 pairs as they are; 41h: 'x' then 2 attributes; 81h: attribute
      // 07h then 2 characters; C2h: one pair 3 times.
      {"every kind of run",
       XBinHeader(4, 3, 16, 0x04) + Bytes{0x02} +
           Of("a\x01"
              "b\x02"
              "c\x03") +
           Bytes{0x41, 'x', 0x10, 0x20} + Bytes{0x81, 0x07} + Of("yz") + Bytes{0xC2, 'q', 0x4F} +
           Bytes{0xC0, 'r', 0x1E},
       {"6101620263037810", "782079077A07714F", "714F714F721E0000"},
       true},
      {"a run longer than the picture stops at its end",
       XBinHeader(2, 1, 16, 0x04) + Bytes{0xFF, 'q', 0x4F},
       {"714F714F"},
       false},
      {"a header that claims 65535 rows gets the rows its data holds",
       XBinHeader(2, 65535, 16, 0) + Of("a\x01"
                                        "b\x02"
                                        "c\x03"),
       {"61016202", "63030000"},
       true},
      {"a run cut short", XBinHeader(2, 2, 16, 0x04) + Bytes{0x43, 'x', 0x01}, {"78010000"}, true},
  };
  for (const CellsCase& c : cases) {
    const DecodeResult r = DecodeXBin(c.file);
    ASSERT_TRUE(r.picture) << c.what << ": " << r.error;
    EXPECT_EQ(Rows(*r.picture), c.rows) << c.what;
    EXPECT_EQ(r.picture->cut, c.cut) << c.what;
  }
  // A palette, an 8-line font of 512 characters, non-blink.
  const DecodeResult full =
      DecodeXBin(XBinHeader(1, 1, 8, 0x01 | 0x02 | 0x08 | 0x10) + palette + Repeat(0x81, 512 * 8) + Of("A\x0F"));
  ASSERT_TRUE(full.picture) << full.error;
  EXPECT_EQ(full.picture->font_height, 8);
  EXPECT_EQ(full.picture->font.size(), 512u * 8);
  EXPECT_TRUE(full.picture->fonts_512);
  EXPECT_TRUE(full.picture->ice);
  ASSERT_TRUE(full.picture->palette);
  EXPECT_EQ((*full.picture->palette)[5], (platform::DacColour{20, 0x3F, 5}));  // 6 bits kept of C5h
  const DecodeResult font = DecodeXBin(XBinHeader(1, 1, 8, 0x02) + font8 + Of("A\x0F"));
  ASSERT_TRUE(font.picture);
  EXPECT_FALSE(font.picture->fonts_512);
  EXPECT_EQ(font.picture->font, font8);

  struct Bad {
    const char* what;
    Bytes file;
  };
  const Bad bad[] = {
      {"no signature", Of("XBIN ") + Le16(1) + Le16(1) + Bytes{16, 0}},
      {"a header cut short", Of("XBIN\x1A") + Le16(1)},
      {"0 columns", XBinHeader(0, 1, 16, 0) + Of("a\x01")},
      {"65535 columns", XBinHeader(65535, 65535, 16, 0) + Of("a\x01")},
      {"a font 0 lines tall", XBinHeader(1, 1, 0, 0x02) + Of("a\x01")},
      {"a font 33 lines tall", XBinHeader(1, 1, 33, 0x02) + Repeat(0, 33 * 256)},
      {"a palette cut short", XBinHeader(1, 1, 16, 0x01) + Repeat(0, 47)},
      {"a font cut short", XBinHeader(1, 1, 8, 0x02) + Repeat(0, 256 * 8 - 1)},
      {"no cells", XBinHeader(4, 4, 16, 0)},
  };
  for (const Bad& b : bad) {
    const DecodeResult r = DecodeXBin(b.file);
    EXPECT_FALSE(r.picture) << b.what;
    EXPECT_FALSE(r.error.empty()) << b.what;
  }
}

TEST(Formats, AdfTakesTextColoursFromTheEgaEntriesOfItsPaletteAndItsFont) {
  Bytes palette;
  for (int i = 0; i < 64; ++i) palette = palette + Bytes{static_cast<uint8_t>(i), 0, 0};
  const Bytes font = Repeat(0x3C, 4096);
  const Bytes file = Bytes{1} + palette + font + Repeat(0, 160) + Of("Z\x4E");
  const DecodeResult r = DecodeAdf(file);
  ASSERT_TRUE(r.picture) << r.error;
  EXPECT_EQ(r.picture->columns, 80);
  EXPECT_EQ(r.picture->rows, 2);
  EXPECT_TRUE(r.picture->cut);  // the second row holds one cell of 80
  EXPECT_EQ(r.picture->cells[160], 'Z');
  EXPECT_EQ(r.picture->font, font);
  ASSERT_TRUE(r.picture->palette);
  const auto& p = *r.picture->palette;
  // Colours 0-5, 6 (entry 20), 7, 8-15 (entries 56-63).
  const int entries[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
  for (size_t n = 0; n < 16; ++n) EXPECT_EQ(p[n].r, entries[n]) << n;
  EXPECT_TRUE(r.picture->ice);
  EXPECT_FALSE(DecodeAdf(Bytes{1} + palette + Repeat(0, 100)).picture);  // cut in its font
}

TEST(Formats, IdfExpandsItsRunsAndReadsTheFontAndPaletteAtItsEnd) {
  const auto idf = [](int x1, int x2, const Bytes& cells) {
    Bytes palette;
    for (int i = 0; i < 16; ++i) palette = palette + Bytes{static_cast<uint8_t>(i), static_cast<uint8_t>(i), 0x3F};
    return Of("\x04"
              "1.4") +
           Le16(x1) + Le16(0) + Le16(x2) + Le16(0) + cells + Repeat(0x18, 4096) + palette;
  };
  const CellsCase cases[] = {
      {"plain pairs, 3 wide",
       idf(0, 2,
           Of("a\x01"
              "b\x02"
              "c\x03")),
       {"610162026303"},
       false},
      {"a run of 4", idf(0, 1, Bytes{0x01, 0x00} + Le16(4) + Of("r\x1F")), {"721F721F", "721F721F"}, false},
      {"x1 narrows the rows",
       idf(2, 3,
           Of("a\x01"
              "b\x02"
              "c\x03")),
       {"61016202", "63030000"},
       true},
      {"a run marker cut short is a pair", idf(0, 1, Bytes{0x01, 0x00}), {"01000000"}, true},
  };
  for (const CellsCase& c : cases) {
    const DecodeResult r = DecodeIdf(c.file);
    ASSERT_TRUE(r.picture) << c.what << ": " << r.error;
    EXPECT_EQ(Rows(*r.picture), c.rows) << c.what;
    EXPECT_EQ(r.picture->cut, c.cut) << c.what;
    EXPECT_EQ(r.picture->font, Repeat(0x18, 4096)) << c.what;
    EXPECT_EQ((*r.picture->palette)[9], (platform::DacColour{9, 9, 0x3F})) << c.what;
  }
  // A run may claim 65535 cells: the picture holds them, and no more than the limit.
  const DecodeResult big = DecodeIdf(idf(0, 0, Bytes{0x01, 0x00} + Le16(65535) + Of("r\x1F")));
  ASSERT_TRUE(big.picture);
  EXPECT_EQ(big.picture->rows, 65535);
  EXPECT_FALSE(DecodeIdf(Of("\x04"
                            "1.4") +
                         Le16(0) + Le16(0) + Le16(1) + Le16(0))
                   .picture);                               // no font
  EXPECT_FALSE(DecodeIdf(idf(5, 2, Of("a\x01"))).picture);  // x2 < x1
}

TEST(Formats, TundraDrawChoosesThePicturesSixteenColours) {
  const Bytes header = Of("\x18TUNDRA24");
  const auto fg = [](uint32_t rgb) { return Bytes{0x02, uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb)}; };
  const auto bg = [](uint32_t rgb) { return Bytes{0x04, uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb)}; };
  // Three colours: each exact, each its own colour number.
  const Bytes file = header + fg(0xFC0000) + bg(0x000040) + Of("ab") + Bytes{0x01} + Be32(3) + Be32(1) +
                     Bytes{0x06, 0x00, 0xFC, 0x00, 0xFC, 0x00, 0x00} + Of("c");
  const DecodeResult r = DecodeTundra(file, 0);
  ASSERT_TRUE(r.picture) << r.error;
  const DecodedPicture& p = *r.picture;
  EXPECT_EQ(p.rows, 2);
  EXPECT_EQ(p.columns, 80);
  ASSERT_TRUE(p.palette);
  const auto colour = [&](uint8_t number) { return (*p.palette)[number & 0x0F]; };
  EXPECT_EQ(p.cells[0], 'a');
  EXPECT_EQ(colour(p.cells[1]), (platform::DacColour{0x3F, 0, 0}));
  EXPECT_EQ(colour(p.cells[1] >> 4), (platform::DacColour{0, 0, 0x10}));
  const size_t c = (80 + 3) * 2;  // row 1, column 3
  EXPECT_EQ(p.cells[c], 'c');
  EXPECT_EQ(colour(p.cells[c + 1]), (platform::DacColour{0, 0x3F, 0}));
  EXPECT_EQ(colour(p.cells[c + 1] >> 4), (platform::DacColour{0x3F, 0, 0}));
  EXPECT_TRUE(p.ice);

  // 32 greys: 16 colours spread over the ramp, each cell shown in the
  // nearest, never further than a step of the ramp.
  Bytes greys = header;
  for (int i = 0; i < 32; ++i) greys = greys + fg(uint32_t(i * 8) * 0x010101) + bg(0) + Of("#");
  const DecodeResult g = DecodeTundra(greys, 0);
  ASSERT_TRUE(g.picture);
  for (int i = 0; i < 32; ++i) {
    const platform::DacColour shown = (*g.picture->palette)[g.picture->cells[static_cast<size_t>(i * 2 + 1)] & 0x0F];
    EXPECT_LE(std::abs(shown.r * 4 - i * 8), 8) << i;
  }
  // Cells written over count only as they end: red, all of it covered by
  // green, is none of the picture's colours.
  const DecodeResult over = DecodeTundra(
      header + fg(0xFC0000) + Of("aaaaa") + Bytes{0x01} + Be32(0) + Be32(0) + fg(0x00FC00) + Of("bbbbb"), 0);
  ASSERT_TRUE(over.picture);
  EXPECT_EQ(std::count(over.picture->palette->begin(), over.picture->palette->end(), platform::DacColour{0x3F, 0, 0}),
            0);
  EXPECT_EQ(over.picture->cells[8], 'b');
  EXPECT_EQ((*over.picture->palette)[over.picture->cells[9] & 0x0F], (platform::DacColour{0, 0x3F, 0}));
  EXPECT_FALSE(DecodeTundra(Of("\x18TUNDRA25a"), 0).picture);
  // A position far down is bounded by the cell limit.
  const DecodeResult far = DecodeTundra(header + Bytes{0x01} + Be32(0xFFFFFFFF) + Be32(0xFFFFFFFF) + Of("x"), 0);
  EXPECT_LE(far.picture ? far.picture->cells.size() : 0, kMaxPictureCells * 2);
}

TEST(Formats, PcBoardCodesSetColoursClearAndPlaceTheCursor) {
  struct Case {
    const char* what;
    std::string text;
    int columns;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {"@X background then foreground", "@X1Fa@x4eb", 3, {"611F624E0000"}},
      {"@CLS@ clears and homes", "abc@CLS@d", 3, {"640700000000"}},
      {"@POS:n@ to column n", "@POS:3@z", 3, {"000000007A07"}},
      {"other codes stand as they are", "@X1@A@", 6, {"400758073107400741074007"}},
      {"CR LF and the wrap", "abcd\r\ne", 3, {"610762076307", "640700000000", "650700000000"}},
      {"a bare LF is a line end too",
       "ab\nc\n\nd",
       3,
       {"610762070000", "630700000000", "000000000000", "640700000000"}},
      {"Ctrl-Z ends it",
       "a\x1A"
       "b",
       2,
       {"61070000"}},
  };
  for (const Case& c : cases) {
    const DecodeResult r = DecodePcBoard(Of(c.text), c.columns);
    ASSERT_TRUE(r.picture) << c.what;
    EXPECT_EQ(Rows(*r.picture), c.rows) << c.what;
  }
}

TEST(Formats, AvatarCodesAsFsc0025DefinesThem) {
  struct Case {
    const char* what;
    Bytes data;
    int columns;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {"^V^A sets the attribute, without blink", Bytes{0x16, 0x01, 0x9E} + Of("a"), 2, {"611E0000"}},
      {"^V^B turns blink on", Bytes{0x16, 0x01, 0x1E, 0x16, 0x02} + Of("a"), 2, {"619E0000"}},
      {"^Y repeats", Bytes{0x19, 'x', 3}, 4, {"7807780778070000"}},
      {"^L clears in attribute 3", Of("ab") + Bytes{0x0C} + Of("c"), 2, {"63030000"}},
      {"^V^H goes to row and column from 1", Bytes{0x16, 0x08, 2, 2} + Of("z"), 2, {"00000000", "00007A07"}},
      {"^V^C..^V^F move the cursor",
       Of("a") + Bytes{0x16, 0x04, 0x16, 0x06, 0x16, 0x03, 0x16, 0x05} + Of("b"),
       3,
       {"610762070000"}},
      {"^V^G clears to the line's end", Of("abc\r") + Bytes{0x16, 0x01, 0x20, 0x16, 0x07}, 3, {"202020202020"}},
      {"a command cut short", Bytes{'a', 0x16}, 2, {"61070000"}},
  };
  for (const Case& c : cases) {
    const DecodeResult r = DecodeAvatar(c.data, c.columns);
    ASSERT_TRUE(r.picture) << c.what;
    EXPECT_EQ(Rows(*r.picture), c.rows) << c.what;
  }
}

TEST(Formats, TheTextFormatsTakeTheirWidthFromSauce) {
  const DecodeResult r = DecodePictureFile(Of("@X1Fabc") + Sauce(1, 4, 2), "x.pcb");
  ASSERT_TRUE(r.picture);
  EXPECT_EQ(r.picture->columns, 2);
  EXPECT_EQ(r.picture->rows, 2);
  EXPECT_EQ(DecodePictureFile(Of("abc") + Sauce(1, 5, 5000), "x.avt").picture->columns, kMaxPictureColumns);
  EXPECT_FALSE(DecodePictureFile(Of("\x1B[0m"), "x.ans").picture);  // ANSI is the interpreters'
}

}  // namespace
}  // namespace ansi
