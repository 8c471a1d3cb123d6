// The run-time's console layer (CRT): the current attribute, clearing the
// screen, writing text at the cursor and moving the cursor. Output goes
// straight into text memory of page 0, as with direct video writes.
#include "platform/machine.h"

namespace platform {

void Machine::ConsoleInit() {
  const uint8_t mode = VideoMode();
  if (!(mode == 0x07 || mode <= 0x03)) SetVideoMode(0x03);
  StartupTextMode = VideoMode();
  NormalAttr = static_cast<uint8_t>((ReadCharAttr() >> 8) & 0x7F);
  CurrentAttr = NormalAttr;
}

void Machine::ClrScr() {
  const int cells = TextRows() * BdaWord(bda::kColumns);
  uint8_t* text = TextMemory();
  for (int i = 0; i < cells && (i * 2 + 1) < static_cast<int>(kTextMemorySize); ++i) {
    text[i * 2] = ' ';
    text[i * 2 + 1] = CurrentAttr;
  }
  SetCursorPosition(0, 0);
}

void Machine::ConsoleScrollUp() {
  const size_t columns = BdaWord(bda::kColumns);
  const size_t rows = static_cast<size_t>(TextRows());
  uint8_t* text = TextMemory();
  const size_t row_bytes = columns * 2;
  for (size_t r = 1; r < rows; ++r) {
    for (size_t i = 0; i < row_bytes; ++i) text[(r - 1) * row_bytes + i] = text[r * row_bytes + i];
  }
  for (size_t c = 0; c < columns; ++c) {
    text[(rows - 1) * row_bytes + c * 2] = ' ';
    text[(rows - 1) * row_bytes + c * 2 + 1] = CurrentAttr;
  }
}

void Machine::ConsolePutChar(uint8_t ch) {
  auto [row, column] = CursorPosition();
  const int columns = BdaWord(bda::kColumns);
  const int rows = TextRows();
  switch (ch) {
    case 0x07:  // BEL
      Sound(800);
      Delay(50);
      NoSound();
      return;
    case 0x08:  // BS
      if (column > 0) --column;
      break;
    case 0x0D:  // CR
      column = 0;
      break;
    case 0x0A:  // LF
      ++row;
      break;
    default: {
      const size_t at = static_cast<size_t>(row * columns + column) * 2;
      if (at + 1 < kTextMemorySize) {
        TextMemory()[at] = ch;
        TextMemory()[at + 1] = CurrentAttr;
      }
      if (++column >= columns) {
        column = 0;
        ++row;
      }
      break;
    }
  }
  if (row >= rows) {
    ConsoleScrollUp();
    row = static_cast<uint8_t>(rows - 1);
  }
  SetCursorPosition(row, column);
}

void Machine::ConsoleWrite(std::string_view text) {
  for (const char ch : text) ConsolePutChar(static_cast<uint8_t>(ch));
}

void Machine::ConsoleWriteLn(std::string_view text) {
  ConsoleWrite(text);
  ConsoleWrite("\r\n");
}

void Machine::GotoXY(int column, int row) {
  if (column < 1 || row < 1 || column > BdaWord(bda::kColumns) || row > TextRows()) return;
  SetCursorPosition(static_cast<uint8_t>(row - 1), static_cast<uint8_t>(column - 1));
}

int Machine::WhereX() const { return CursorPosition().second + 1; }
int Machine::WhereY() const { return CursorPosition().first + 1; }

void Machine::TextModeSet(uint8_t mode) {
  SetVideoMode(mode);
  CurrentAttr = NormalAttr;
}

}  // namespace platform
