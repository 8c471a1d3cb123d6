// The text-window toolkit over the emulated PC: cells go straight into
// colour text memory, the cursor through the video BIOS (INT 10h AH=01h,
// 02h) and its data-area fields.
#include "platform/toolkit.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/machine.h"

namespace platform::toolkit {

thread_local constinit uint8_t ScreenLines = 25;

namespace {

// A saved screen: the cells live in a heap block of the machine that was
// running when it was taken.
struct SavedPage {
  uint64_t machine = 0;  // Machine::Id()
  uint8_t* cells = nullptr;
  size_t bytes = 0;
  CursorState cursor;
};
thread_local std::array<SavedPage, kSaveSlots> g_slots{};

// INT 10h AH=01h: CH bits 5-6 = 01b switch the cursor off.
constexpr uint8_t kCursorOffBits = 0x20;
constexpr uint8_t kCursorOffMask = 0x60;

size_t CellOffset(int column, int row) {
  return (static_cast<size_t>(row - 1) * kScreenColumns + static_cast<size_t>(column - 1)) * 2;
}

void PutCell(int column, int row, uint8_t ch, uint8_t attr) {
  if (column < 1 || column > kScreenColumns || row < 1) return;
  const size_t at = CellOffset(column, row);
  if (at + 1 >= kTextMemorySize) return;
  uint8_t* text = pc().TextMemory();
  text[at] = ch;
  text[at + 1] = attr;
}

// The machine now running, or none.
Machine* Running() {
  try {
    return &Machine::Current();
  } catch (...) {
    return nullptr;
  }
}

void ReleaseSlot(SavedPage& page) {
  // Only the machine that lent the block can take it back; a machine that
  // is gone took its heap with it.
  Machine* m = Running();
  if (page.cells != nullptr && m != nullptr && m->Id() == page.machine) m->FreeMem(page.cells);
  page = SavedPage{};
}

size_t ScreenBytes() { return static_cast<size_t>(ScreenLines) * kScreenColumns * 2; }

}  // namespace

void InitToolkit() {
  ResetToolkit();
  ScreenLines = static_cast<uint8_t>(pc().TextRows());
}

void ResetToolkit() {
  for (SavedPage& page : g_slots) ReleaseSlot(page);
  ScreenLines = 25;
}

void PutText(int column, int row, uint8_t attr, std::string_view text) {
  if (text.size() > 80) text = text.substr(0, 80);
  if (column < 1 || row < 1) return;
  // Linear from the first cell: past column 80 the text goes on in the next row.
  size_t at = CellOffset(column, row);
  uint8_t* memory = pc().TextMemory();
  for (const char ch : text) {
    if (at + 1 >= kTextMemorySize) break;
    memory[at] = static_cast<uint8_t>(ch);
    memory[at + 1] = attr;
    at += 2;
  }
}

void FillArea(int x1, int y1, int x2, int y2, int foreground, int background) {
  const uint8_t attr = MakeAttr(foreground, background);
  const int last = std::min(x2, kScreenColumns);
  for (int row = y1; row <= y2; ++row) {
    for (int column = x1; column <= last; ++column) PutCell(column, row, ' ', attr);
  }
}

void DrawFrame(int x1, int y1, int x2, int y2, int foreground, int background, int style) {
  struct Glyphs {
    uint8_t top_left, top_right, bottom_left, bottom_right, across, down;
  };
  constexpr Glyphs kSpaces{' ', ' ', ' ', ' ', ' ', ' '};
  constexpr Glyphs kSingle{0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3};
  constexpr Glyphs kDouble{0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xBA};
  const Glyphs& g = style == 0 ? kSpaces : style == 2 ? kDouble : kSingle;
  const uint8_t attr = MakeAttr(foreground, background);
  PutCell(x1, y1, g.top_left, attr);
  PutCell(x2, y1, g.top_right, attr);
  PutCell(x1, y2, g.bottom_left, attr);
  PutCell(x2, y2, g.bottom_right, attr);
  for (int column = x1 + 1; column < x2; ++column) {
    PutCell(column, y1, g.across, attr);
    PutCell(column, y2, g.across, attr);
  }
  for (int row = y1 + 1; row < y2; ++row) {
    PutCell(x1, row, g.down, attr);
    PutCell(x2, row, g.down, attr);
  }
}

void DrawFilledFrame(int x1, int y1, int x2, int y2, int foreground, int background, int style) {
  DrawFrame(x1, y1, x2, y2, foreground, background, style);
  if (x2 - x1 >= 2 && y2 - y1 >= 2) FillArea(x1 + 1, y1 + 1, x2 - 1, y2 - 1, foreground, background);
}

void PutTextCentred(int x1, int x2, int y, int foreground, int background, std::string_view text) {
  const int length = static_cast<int>(std::min<size_t>(text.size(), 80));
  const int room = x2 - x1 + 1;
  const int column = length <= room ? x1 + (room - length) / 2 : x1;
  PutText(column, y, MakeAttr(foreground, background), text);
}

void MoveTextCursor(int column, int row) { pc().GotoXY(column, row); }

CursorState GetCursorState() {
  Machine& m = pc();
  const auto [row, column] = m.CursorPosition();
  const uint16_t shape = m.BdaWord(bda::kCursorShape);
  const auto top = static_cast<uint8_t>(shape >> 8);
  const auto bottom = static_cast<uint8_t>(shape);
  CursorState state;
  state.column = column + 1;
  state.row = row + 1;
  if ((top & kCursorOffMask) != kCursorOffBits) {
    state.top = top & 0x1F;
    state.bottom = bottom & 0x1F;
  }
  return state;
}

void SetCursorPos(int column, int row) {
  if (column < 1 || row < 1 || column > 255 || row > 255) return;
  pc().SetCursorPosition(static_cast<uint8_t>(row - 1), static_cast<uint8_t>(column - 1));
}

void SetCursorShape(int top, int bottom) {
  if (top == 0 && bottom == 0) {
    CursorOff();
    return;
  }
  pc().SetCursorShape(static_cast<uint8_t>(top & 0x1F), static_cast<uint8_t>(bottom & 0x1F));
}

void CursorOff() { pc().SetCursorShape(kCursorOffBits, 0x00); }

void SaveScreenPage(int slot) {
  if (slot < 0 || slot >= kSaveSlots) return;
  Machine& m = pc();
  SavedPage& page = g_slots[static_cast<size_t>(slot)];
  const size_t bytes = std::min(ScreenBytes(), kTextMemorySize);
  if (page.cells != nullptr && (page.machine != m.Id() || page.bytes != bytes)) ReleaseSlot(page);
  if (page.cells == nullptr) {
    if (m.MaxAvail() < bytes) return;  // no memory: nothing is saved
    page.machine = m.Id();
    page.cells = m.GetMem(bytes);
    page.bytes = bytes;
  }
  std::memcpy(page.cells, m.TextMemory(), bytes);
  page.cursor = GetCursorState();
}

void RestoreScreenPage(int slot) {
  if (slot < 0 || slot >= kSaveSlots) return;
  Machine& m = pc();
  const SavedPage& page = g_slots[static_cast<size_t>(slot)];
  if (page.cells == nullptr || page.machine != m.Id()) return;
  std::memcpy(m.TextMemory(), page.cells, page.bytes);
  SetCursorPos(page.cursor.column, page.cursor.row);
  SetCursorShape(page.cursor.top, page.cursor.bottom);
}

bool ScreenPageSaved(int slot) {
  if (slot < 0 || slot >= kSaveSlots) return false;
  const SavedPage& page = g_slots[static_cast<size_t>(slot)];
  return page.cells != nullptr && page.machine == pc().Id();
}

void CopyFromScreen(int first_cell, uint8_t* destination, size_t cells) {
  if (first_cell < 0 || destination == nullptr) return;
  const size_t from = static_cast<size_t>(first_cell) * 2;
  if (from >= kTextMemorySize) return;
  std::memcpy(destination, pc().TextMemory() + from, std::min(cells * 2, kTextMemorySize - from));
}

void CopyToScreen(const uint8_t* source, int first_cell, size_t cells) {
  if (first_cell < 0 || source == nullptr) return;
  const size_t to = static_cast<size_t>(first_cell) * 2;
  if (to >= kTextMemorySize) return;
  std::memcpy(pc().TextMemory() + to, source, std::min(cells * 2, kTextMemorySize - to));
}

}  // namespace platform::toolkit
