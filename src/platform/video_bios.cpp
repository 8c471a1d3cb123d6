// The video BIOS (INT 10h) of a VGA: mode sets, ROM font loads, the cursor,
// reading a cell and writing a pixel. The CRTC values are those the IBM VGA
// BIOS programs for modes 03h and 12h (FreeVGA, "VGA register values").
#include <algorithm>
#include <cstring>

#include "platform/machine.h"
#include "platform/rom_fonts.h"
#include "platform/vga.h"

namespace platform {

namespace {

constexpr int kScanLinesOfText = 400;

}  // namespace

void Machine::SetVideoMode(uint8_t mode) {
  mode &= 0x7F;
  const bool graphics = mode == 0x12;
  // A mode set clears all of video memory: the text window and the planes.
  uint8_t* text = TextMemory();
  for (size_t i = 0; i < kTextMemorySize; i += 2) {
    text[i] = graphics ? 0x00 : 0x20;
    text[i + 1] = graphics ? 0x00 : 0x07;
  }
  if (pixels_written_) std::fill(pixels_.begin(), pixels_.end(), uint8_t{0});
  pixels_written_ = false;
  crtc_ = graphics ? kCrtcMode12 : kCrtcMode03;
  // The BIOS loads the mode's attribute controller, sequencer and DAC values
  // (so blinking comes back, the fonts are font 0, the colours the default).
  attribute_.Load(graphics ? kAttributeMode12 : kAttributeMode03);
  sequencer_ = graphics ? kSequencerMode12 : kSequencerMode03;
  dac_.LoadDefault();
  if (!graphics) {
    // Font 0 is the 8x16 ROM font (each glyph's lines below 16 clear); the
    // others were clear before unless a font was loaded into them.
    for (int font = 1; font < kFontCount; ++font) {
      if ((fonts_written_ >> font) & 1) std::memset(&font_plane_[FontOffset(font)], 0, kFontBytes);
    }
    fonts_written_ = 0;
    for (int c = 0; c < 256; ++c) {
      uint8_t* glyph = &font_plane_[static_cast<size_t>(c * kGlyphBytes)];
      std::memcpy(glyph, &kRomFont8x16[c * 16], 16);
      std::memset(glyph + 16, 0, kGlyphBytes - 16);
    }
  }
  SetBdaByte(bda::kVideoMode, mode);
  SetBdaWord(bda::kColumns, kTextColumns);
  SetBdaWord(bda::kRegenLength, graphics ? 0x0000 : 0x1000);
  SetBdaWord(bda::kRegenStart, 0);
  for (int page = 0; page < 8; ++page) SetBdaWord(static_cast<uint16_t>(bda::kCursorPosition + 2 * page), 0);
  SetBdaWord(bda::kCursorShape, 0x0607);
  SetBdaByte(bda::kActivePage, 0);
  SetBdaWord(bda::kCrtcPort, kCrtcIndexPort);
  SetBdaByte(bda::kRowsMinusOne, graphics ? 29 : 24);
  SetBdaWord(bda::kCharHeight, 16);
}

// The character height, the rows (of the 400 scan lines of the text mode),
// the cursor and the BIOS data area for a font `height` lines tall, as the
// BIOS sets them after a font load that recalculates; video memory keeps
// its cells.
static void FitTextToFont(Machine& m, int height, std::array<uint8_t, kCrtcRegisterCount>& registers) {
  // 400 rows of a 1-line font are more than the BIOS data area's byte holds.
  const int rows = std::min(kScanLinesOfText / height, 256);
  auto& max_scan = registers[static_cast<uint8_t>(CrtcRegister::MaximumScanLine)];
  max_scan = crtc::MaximumScanLine{max_scan}.WithCharHeight(height).value;
  // The BIOS sets the cursor to the two lines above the bottom of the cell.
  registers[static_cast<uint8_t>(CrtcRegister::CursorStart)] = crtc::CursorStart::Of(height - 2, false).value;
  registers[static_cast<uint8_t>(CrtcRegister::CursorEnd)] = crtc::CursorEnd::Of(height - 1).value;
  m.SetBdaWord(bda::kCharHeight, static_cast<uint16_t>(height));
  m.SetBdaByte(bda::kRowsMinusOne, static_cast<uint8_t>(rows - 1));
  m.SetBdaWord(bda::kRegenLength, static_cast<uint16_t>(std::min(rows * kTextColumns * 2, 0xFFFF)));
}

// AX=1114h / 1112h: load a ROM font into font 0 and recalculate.
static void LoadRomFont(Machine& m, std::vector<uint8_t, ZeroedAllocator<uint8_t>>& plane, const uint8_t* rom,
                        int height, std::array<uint8_t, kCrtcRegisterCount>& registers) {
  std::fill_n(plane.begin(), kFontBytes, uint8_t{0});
  for (int c = 0; c < 256; ++c)
    std::memcpy(&plane[static_cast<size_t>(c) * kGlyphBytes], &rom[c * height], static_cast<size_t>(height));
  FitTextToFont(m, height, registers);
}

void Machine::LoadRomFont8x16() {
  if (TextMode()) LoadRomFont(*this, font_plane_, kRomFont8x16, 16, crtc_);
}

void Machine::LoadRomFont8x8() {
  if (TextMode()) LoadRomFont(*this, font_plane_, kRomFont8x8, 8, crtc_);
}

void Machine::LoadUserFont(const uint8_t* glyphs, int count, int first, int font, int height, bool recalculate) {
  if (!TextMode() || glyphs == nullptr || height < 1 || height > kGlyphBytes) return;
  uint8_t* block = &font_plane_[FontOffset(font & (kFontCount - 1))];
  fonts_written_ = static_cast<uint8_t>(fonts_written_ | (1 << (font & (kFontCount - 1))));
  // A glyph keeps its 32-byte slot: lines below the font's height stay as
  // they were (a real VGA leaves them too).
  for (int i = 0; i < count && first + i < 256; ++i) {
    if (first + i < 0) continue;
    std::memcpy(block + static_cast<size_t>(first + i) * kGlyphBytes, glyphs + static_cast<size_t>(i * height),
                static_cast<size_t>(height));
  }
  if (recalculate) FitTextToFont(*this, height, crtc_);
}

void Machine::SetBlinkIntensity(uint8_t bl) {
  const uint8_t mode = attribute_.Register(AttributeRegister::ModeControl);
  const uint8_t blink = attribute::ModeControl::kBlink;
  attribute_.SetRegister(AttributeRegister::ModeControl, static_cast<uint8_t>(bl != 0 ? mode | blink : mode & ~blink));
}

void Machine::SetPaletteRegister(uint8_t reg, uint8_t value) {
  attribute_.SetRegister(static_cast<AttributeRegister>(reg), value);
}

void Machine::SetAllPaletteRegisters(const uint8_t* table) {
  for (int i = 0; i < kPaletteRegisterCount; ++i) attribute_.SetRegister(static_cast<AttributeRegister>(i), table[i]);
  attribute_.SetRegister(AttributeRegister::OverscanColor, table[kPaletteRegisterCount]);
}

uint8_t Machine::GetPaletteRegister(uint8_t reg) const {
  return reg < kAttributeRegisterCount ? attribute_.Register(static_cast<AttributeRegister>(reg)) : 0;
}

void Machine::GetAllPaletteRegisters(uint8_t* table) const {
  for (int i = 0; i < kPaletteRegisterCount; ++i) table[i] = attribute_.PaletteRegister(i);
  table[kPaletteRegisterCount] = attribute_.Register(AttributeRegister::OverscanColor);
}

void Machine::SetDacRegister(uint8_t index, DacColour colour) { dac_.Set(index, colour); }

void Machine::SetDacBlock(int first, int count, const uint8_t* rgb) {
  for (int i = 0; i < count && first + i < kDacEntries; ++i) {
    if (first + i < 0) continue;
    const uint8_t* c = rgb + static_cast<size_t>(i) * 3;
    dac_.Set(static_cast<uint8_t>(first + i), {c[0], c[1], c[2]});
  }
}

void Machine::GetDacBlock(int first, int count, uint8_t* rgb) const {
  for (int i = 0; i < count && first + i < kDacEntries; ++i) {
    if (first + i < 0) continue;
    const DacColour c = dac_.Get(static_cast<uint8_t>(first + i));
    uint8_t* out = rgb + static_cast<size_t>(i) * 3;
    out[0] = c.r;
    out[1] = c.g;
    out[2] = c.b;
  }
}

// AH=01h. CH bits 0-4 first line, bit 5 cursor off; CL last line. Like the
// VGA BIOS, shapes given for an 8-line cell are scaled to taller cells
// (cursor emulation), so 6-7 is an underline and 4-7 a half block in 8x16.
void Machine::SetCursorShape(uint8_t ch, uint8_t cl) {
  SetBdaWord(bda::kCursorShape, static_cast<uint16_t>((ch << 8) | cl));
  int first = ch & 0x1F;
  int last = cl & 0x1F;
  const bool disabled = (ch & 0x60) == 0x20;
  const int cheight = CharHeight() - 1;
  if (!disabled && (ch & 0xE0) == 0 && (cl & 0xE0) == 0 && cheight > 7) {
    if (last < first) {
      if (last != 0) {
        first = last;
        last = cheight;
      }
    } else if ((first | last) >= cheight || last != cheight - 1 || first != cheight) {
      if (last > 3) {
        if (first + 2 < last) {
          if (first > 2) first = (cheight + 1) / 2;
          last = cheight;
        } else {
          first = (first - last) + cheight;
          last = cheight;
          if (cheight > 0x0C) {
            --first;
            --last;
          }
        }
      }
    }
  }
  SetCrtc(CrtcRegister::CursorStart, crtc::CursorStart::Of(first, disabled).value);
  SetCrtc(CrtcRegister::CursorEnd, crtc::CursorEnd::Of(last).value);
}

void Machine::SetCursorPosition(uint8_t row, uint8_t column) {
  SetBdaWord(bda::kCursorPosition, static_cast<uint16_t>((row << 8) | column));
  const uint16_t location = static_cast<uint16_t>(row * BdaWord(bda::kColumns) + column);
  SetCrtc(CrtcRegister::CursorLocationHigh, static_cast<uint8_t>(location >> 8));
  SetCrtc(CrtcRegister::CursorLocationLow, static_cast<uint8_t>(location));
}

std::pair<uint8_t, uint8_t> Machine::CursorPosition() const {
  const uint16_t pos = BdaWord(bda::kCursorPosition);
  return {static_cast<uint8_t>(pos >> 8), static_cast<uint8_t>(pos)};
}

uint16_t Machine::ReadCharAttr() const {
  const auto [row, column] = CursorPosition();
  const size_t at = (static_cast<size_t>(row) * BdaWord(bda::kColumns) + column) * 2;
  if (at + 1 >= kTextMemorySize) return 0;
  return static_cast<uint16_t>((TextMemory()[at + 1] << 8) | TextMemory()[at]);
}

// AH=0Ch: AL colour, bit 7 set XORs the pixel with it.
void Machine::WritePixel(int x, int y, uint8_t colour) {
  if (TextMode() || x < 0 || y < 0 || x >= kGraphicsWidth || y >= kGraphicsHeight) return;
  uint8_t& pixel = pixels_[static_cast<size_t>(y * kGraphicsWidth + x)];
  pixels_written_ = true;
  pixel = (colour & 0x80) ? static_cast<uint8_t>((pixel ^ colour) & 0x0F) : static_cast<uint8_t>(colour & 0x0F);
}

}  // namespace platform
