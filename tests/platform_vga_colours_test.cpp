// The VGA state a picture may program: the DAC through its ports and INT
// 10h, the attribute controller's palette registers and Color Plane Enable,
// fonts of any height, two fonts of 256 characters, and pel panning; and
// every picture of the display (the frame, the snapshot, the terminal's
// view) drawn from that state.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "host/render/render.h"
#include "host/snapshot.h"
#include "host/terminal/view.h"
#include "platform/machine.h"
#include "platform/rom_fonts.h"
#include "platform/vga.h"
#include "support/mini_json.h"

namespace platform {
namespace {

void WriteAttribute(Machine& m, AttributeRegister reg, uint8_t value) {
  m.PortIn(kInputStatus1Port);  // the flip-flop to "index"
  m.PortOut(kAttributeAddressDataPort, static_cast<uint8_t>(0x20 | static_cast<uint8_t>(reg)));
  m.PortOut(kAttributeAddressDataPort, value);
}

TEST(VgaColours, AMachineThatNothingProgrammedShowsTheDefaultPalette) {
  for (const uint8_t mode : {uint8_t{0x03}, uint8_t{0x12}}) {
    Machine m;
    m.SetVideoMode(mode);
    EXPECT_EQ(ShownColours(m), kVgaPalette) << int{mode};
  }
}

TEST(VgaColours, TheDacPortsTakeThreeSixBitValuesARegisterAndMoveOn) {
  Machine m;
  m.PortOut(kDacWriteIndexPort, 0x3E);
  for (const uint8_t v : {uint8_t{0x3F}, uint8_t{0x00}, uint8_t{0x10}, uint8_t{0x01}, uint8_t{0x02}, uint8_t{0xFF}})
    m.PortOut(kDacDataPort, v);  // 3Eh and, advanced, 3Fh; FFh keeps its six bits
  EXPECT_EQ(m.GetDacRegister(0x3E), (DacColour{0x3F, 0x00, 0x10}));
  EXPECT_EQ(m.GetDacRegister(0x3F), (DacColour{0x01, 0x02, 0x3F}));
  EXPECT_EQ(m.PortIn(kDacWriteIndexPort), 0x40);
  EXPECT_EQ(m.PortIn(kDacReadIndexPort) & 3, 0);  // DAC State: writing

  m.PortOut(kDacReadIndexPort, 0x3F);
  EXPECT_EQ(m.PortIn(kDacReadIndexPort) & 3, 3);  // reading
  std::vector<int> read;
  for (int i = 0; i < 6; ++i) read.push_back(m.PortIn(kDacDataPort));
  EXPECT_EQ(read, (std::vector<int>{0x01, 0x02, 0x3F, 0x00, 0x00, 0x00}));  // 3Fh, then 40h (black)

  // Entry 3Fh is bright white's: colour 15 shows it, scaled to 8 bits.
  EXPECT_EQ(ShownColours(m)[15], (Rgb{0x04, 0x08, 0xFF}));
}

TEST(VgaColours, TheBiosDacServicesSetAndReadRegistersAndBlocks) {
  Machine m;
  m.SetDacRegister(0x01, {0x2A, 0x15, 0x00});  // AX=1010h
  const uint8_t block[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  m.SetDacBlock(0x02, 3, block);  // AX=1012h: 02h, 03h, 04h
  uint8_t back[9] = {};
  m.GetDacBlock(0x02, 3, back);  // AX=1017h
  EXPECT_EQ(std::vector<uint8_t>(back, back + 9), std::vector<uint8_t>(block, block + 9));
  EXPECT_EQ(m.GetDacRegister(0x01), (DacColour{0x2A, 0x15, 0x00}));  // AX=1015h
  m.SetDacBlock(0xFF, 3, block);                                     // past the end: only FFh
  EXPECT_EQ(m.GetDacRegister(0xFF), (DacColour{1, 2, 3}));
  EXPECT_EQ(m.GetDacRegister(0x00), (DacColour{0, 0, 0}));
  const auto colours = ShownColours(m);
  EXPECT_EQ(colours[1], (Rgb{0xAA, 0x55, 0x00}));
  EXPECT_EQ(colours[2], (Rgb{0x04, 0x08, 0x0C}));
  m.SetVideoMode(0x03);  // a mode set loads the default colours again
  EXPECT_EQ(ShownColours(m), kVgaPalette);
}

// Colour number -> Color Plane Enable -> palette register -> Color Select
// -> DAC (FreeVGA, "Attribute Controller Registers").
TEST(VgaColours, PaletteRegistersPlaneEnableAndColorSelectPickTheDacEntry) {
  struct Case {
    const char* what;
    AttributeRegister reg;
    uint8_t value;
    int colour;   // a colour number
    uint8_t dac;  // the DAC index it shows
  };
  const Case cases[] = {
      {"palette 1 to 3Fh", AttributeRegister::Palette0, 0, 0, 0x00},
      {"palette 1 to 3Fh", static_cast<AttributeRegister>(1), 0x3F, 1, 0x3F},
      {"palette 6 as loaded", static_cast<AttributeRegister>(6), 0x14, 6, 0x14},
      {"plane enable 7 drops bit 3", AttributeRegister::ColorPlaneEnable, 0x07, 9, 0x01},
      {"plane enable 0 makes all colour 0", AttributeRegister::ColorPlaneEnable, 0x00, 15, 0x00},
      {"color select bits 2-3 are DAC bits 6-7", AttributeRegister::ColorSelect, 0x0C, 2, 0xC2},
  };
  for (const Case& c : cases) {
    Machine m;
    WriteAttribute(m, c.reg, c.value);
    EXPECT_EQ(m.Attribute().DacIndex(static_cast<uint8_t>(c.colour)), c.dac) << c.what;
  }
  // The BIOS services write and read the same registers (AX=1000h/1002h/1007h/1009h).
  Machine m;
  m.SetPaletteRegister(4, 0x3E);
  EXPECT_EQ(m.GetPaletteRegister(4), 0x3E);
  uint8_t table[17] = {};
  m.GetAllPaletteRegisters(table);
  EXPECT_EQ(table[4], 0x3E);
  EXPECT_EQ(table[6], 0x14);
  for (int i = 0; i < 16; ++i) table[i] = kAttributeMode03[static_cast<size_t>(15 - i)];  // DAC indexes, reversed
  m.SetAllPaletteRegisters(table);
  EXPECT_EQ(ShownColours(m)[0], kVgaPalette[15]);
  EXPECT_EQ(ShownColours(m)[15], kVgaPalette[0]);
  // A second write of a pair without a read of 3DAh between is an index.
  Machine flip;
  WriteAttribute(flip, static_cast<AttributeRegister>(2), 0x3F);
  flip.PortOut(kAttributeAddressDataPort, 0x23);  // an index: register 3
  flip.PortOut(kAttributeAddressDataPort, 0x00);
  EXPECT_EQ(flip.GetPaletteRegister(2), 0x3F);
  EXPECT_EQ(flip.GetPaletteRegister(3), 0x00);
}

// Every picture of the display shows the programmed colours.
TEST(VgaColours, TheFrameTheSnapshotAndTheTerminalShowTheProgrammedColours) {
  Machine m;
  m.TextMemory()[0] = 0xDB;  // a full block in colour 1 on 0
  m.TextMemory()[1] = 0x01;
  m.SetDacRegister(0x01, {0x3F, 0x20, 0x00});
  m.SetDacRegister(0x00, {0x00, 0x00, 0x10});
  const host::Frame frame = host::RenderFrame(m, 0);
  EXPECT_EQ(frame.At(0, 0), 0xFFFF8200u);
  EXPECT_EQ(frame.At(700, 399), 0xFF000041u);

  const auto snapshot = testjson::Parse(host::SnapshotJson(m, std::nullopt));
  EXPECT_EQ(snapshot["palette"][1].Str(), "#FF8200");
  EXPECT_EQ(snapshot["palette"][0].Str(), "#000041");
  EXPECT_EQ(snapshot["font_height"].Int(), 16);

  host::terminal::CellGrid grid(80, 25);
  host::terminal::CursorSpot cursor;
  host::terminal::ComposeText(m, grid, cursor);
  EXPECT_EQ(grid.at(0, 0).fg, (Rgb{0xFF, 0x82, 0x00}));
  EXPECT_EQ(grid.at(0, 0).bg, (Rgb{0x00, 0x00, 0x41}));

  host::DisplayState state;
  EXPECT_TRUE(state.Update(m, 0));
  EXPECT_FALSE(state.Update(m, 0));
  m.SetDacRegister(0x07, {1, 1, 1});  // a colour no cell shows, yet a change of the palette
  EXPECT_TRUE(state.Update(m, 0));
}

std::vector<uint8_t> StripedFont(int height) {
  std::vector<uint8_t> glyphs(static_cast<size_t>(256 * height), 0x00);
  for (int c = 0; c < 256; ++c) glyphs[static_cast<size_t>(c * height)] = 0xFF;  // only the top line
  return glyphs;
}

TEST(VgaFonts, AUserFontOfAnyHeightSetsTheCellAndTheRows) {
  struct Case {
    int height, rows;
  };
  for (const Case c : {Case{16, 25}, Case{14, 28}, Case{8, 50}, Case{10, 40}, Case{32, 12}, Case{1, 256}}) {
    Machine m;
    const std::vector<uint8_t> font = StripedFont(c.height);
    m.LoadUserFont(font.data(), 256, 0, 0, c.height, true);  // AX=1110h
    EXPECT_EQ(m.CharHeight(), c.height);
    EXPECT_EQ(m.TextRows(), c.rows);
    EXPECT_EQ(ReadTextScanOut(m).char_height, c.height);
    // Each row's top line is lit, the others background (cells are 20h 07h).
    const host::Frame frame = host::RenderFrame(m, 0);
    const int y = c.height > 1 ? c.height + 1 : 0;  // line 1 of row 1, or row 0's only line
    EXPECT_EQ(frame.At(0, c.height), host::kVgaPalette[7]) << c.height;
    if (c.height > 1) {
      EXPECT_EQ(frame.At(0, y), host::kVgaPalette[0]) << c.height;
    }
  }
  // AX=1100h: the glyphs only, the mode as it was.
  Machine m;
  const std::vector<uint8_t> font = StripedFont(8);
  m.LoadUserFont(font.data() + 'A' * 8, 1, 'A', 0, 8, false);
  EXPECT_EQ(m.CharHeight(), 16);
  EXPECT_EQ(m.FontMemory()['A' * 32], 0xFF);
  EXPECT_EQ(m.FontMemory()['A' * 32 + 1], 0x00);
  EXPECT_EQ(m.FontMemory()['B' * 32 + 1], kRomFont8x16['B' * 16 + 1]);
}

// Two fonts: attribute bit 3 picks font A (Character Map Select bits 2-3,
// 5), clear font B (bits 0-1, 4); with Color Plane Enable 7 the bit no
// longer brightens the foreground (the XBin description's 512 characters).
TEST(VgaFonts, CharacterMapSelectGivesAttributeBitThreeASecondFont) {
  Machine m;
  std::vector<uint8_t> solid(256 * 16, 0xFF);
  m.LoadUserFont(solid.data(), 256, 0, 1, 16, false);  // font 1, at 4000h in plane 2
  m.SetCharacterMapSelect(0x04);                       // A = font 1, B = font 0
  EXPECT_EQ(ReadTextScanOut(m).font_offset[1], 0x4000u);
  m.PortIn(kInputStatus1Port);
  m.PortOut(kAttributeAddressDataPort, 0x32);  // Color Plane Enable
  m.PortOut(kAttributeAddressDataPort, 0x07);
  uint8_t* text = m.TextMemory();
  text[0] = ' ';
  text[1] = 0x0C;  // bit 3 set: font 1's solid glyph, in colour 4 (not 12)
  text[2] = ' ';
  text[3] = 0x04;  // bit 3 clear: font 0's blank space
  const host::Frame frame = host::RenderFrame(m, 0);
  EXPECT_EQ(frame.At(3, 5), host::kVgaPalette[4]);
  EXPECT_EQ(frame.At(9 + 3, 5), host::kVgaPalette[0]);
  EXPECT_TRUE(testjson::Parse(host::SnapshotJson(m, std::nullopt))["fonts_512"].Bool());
  // The sequencer's port sets the same register.
  Machine ports;
  ports.PortOut(kSequencerIndexPort, static_cast<uint8_t>(SequencerRegister::CharacterMapSelect));
  ports.PortOut(kSequencerDataPort, 0x2C);  // A = font 7 (bits 2-3 = 3, bit 5), B = 0
  EXPECT_EQ(ReadTextScanOut(ports).font_offset[1], 0xE000u);
  EXPECT_EQ(ReadTextScanOut(ports).font_offset[0], 0x0000u);
}

// Rows further apart than 80 characters: a terminal wider than 80 columns
// shows as many of each row as it has columns, up to the row's width.
TEST(VgaPanning, AWideTerminalShowsTheColumnsOfWideRows) {
  Machine m;
  m.PortOutW(kCrtcIndexPort, static_cast<uint16_t>(60 << 8 | static_cast<uint8_t>(CrtcRegister::Offset)));
  m.TextMemory()[100 * 2] = 'W';          // row 0, column 100
  m.TextMemory()[(120 + 119) * 2] = 'E';  // row 1, column 119: the row's last
  host::terminal::CellGrid grid(120, 25);
  host::terminal::CursorSpot cursor;
  host::terminal::ComposeText(m, grid, cursor);
  EXPECT_EQ(grid.at(0, 100).glyph, U'W');
  EXPECT_EQ(grid.at(1, 119).glyph, U'E');
  EXPECT_EQ(host::terminal::ShownText(m, 200, 30).columns, 120);
  EXPECT_EQ(host::terminal::ShownText(Machine(), 200, 30).columns, 80);  // 80-column rows as before
}

// Horizontal Pel Panning in 9-dot text: 8 is no shift, 0-7 move the
// picture one to eight dots left, into the 81st cell of a wide row.
TEST(VgaPanning, PelPanningMovesTheTextLeftByDots) {
  Machine m;
  m.PortOutW(kCrtcIndexPort, static_cast<uint16_t>(41 << 8 | static_cast<uint8_t>(CrtcRegister::Offset)));
  uint8_t* text = m.TextMemory();
  for (int c = 0; c < 82; ++c) {
    text[c * 2] = 0xDB;
    text[c * 2 + 1] = static_cast<uint8_t>(c % 15 + 1);
  }
  const host::Frame still = host::RenderFrame(m, 0);
  for (const int value : {8, 0, 3, 7}) {
    WriteAttribute(m, AttributeRegister::HorizontalPelPanning, static_cast<uint8_t>(value));
    const int dots = value == 8 ? 0 : value + 1;
    EXPECT_EQ(ReadTextScanOut(m).pel_panning, dots);
    const host::Frame panned = host::RenderFrame(m, 0);
    for (int x = 0; x + dots < host::kTextWidth; x += 7) ASSERT_EQ(panned.At(x, 3), still.At(x + dots, 3)) << value;
    // The 81st cell (colour 81 % 15 + 1 = 7) comes in at the right.
    if (dots > 0) {
      EXPECT_EQ(panned.At(host::kTextWidth - 1, 3), host::kVgaPalette[80 % 15 + 1]);
    }
  }
}

}  // namespace
}  // namespace platform
