// EditField: a one-line entry field with insert and overwrite modes. The
// field is drawn as its text followed by middle dots, and the hardware
// cursor shows the mode: an underline when typing overwrites, a half block
// when it inserts.
#include "picker/edit_field.h"

#include <algorithm>

#include "picker/key_codes.h"
#include "platform/machine.h"
#include "platform/toolkit.h"

namespace picker {

thread_local uint8_t FieldForeground = 0;
thread_local uint8_t FieldBackground = 7;
thread_local uint8_t EditExitKey = 0;

namespace tk = platform::toolkit;

namespace {

// Cursor shapes in the CGA scan lines of 8-line cells, which the VGA BIOS
// scales to the 16-line font.
constexpr uint8_t kUnderlineTop = 6;
constexpr uint8_t kUnderlineBottom = 7;
constexpr uint8_t kHalfBlockTop = 4;
constexpr uint8_t kHalfBlockBottom = 7;

constexpr unsigned kBeepHz = 500;
constexpr unsigned kBeepMs = 50;

uint8_t Upper(uint8_t c) { return (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - 32) : c; }

void UpperCase(std::string& text) {
  for (char& c : text) c = static_cast<char>(Upper(static_cast<uint8_t>(c)));
}

void Beep() {
  auto& pc = platform::pc();
  pc.Sound(kBeepHz);
  pc.Delay(kBeepMs);
  pc.NoSound();
}

void DrawField(int column, int row, int length, const std::string& text) {
  std::string cells = text.substr(0, static_cast<size_t>(length));
  cells.resize(static_cast<size_t>(length), static_cast<char>(kFieldFill));
  tk::PutText(column, row, tk::MakeAttr(FieldForeground, FieldBackground), cells);
}

}  // namespace

void EditField(int column, int row, int length, std::string& text) {
  if (length < 1) length = 1;
  if (length > kMaxFieldText) length = kMaxFieldText;
  // 1. The caller's text is upper-cased and cut at once.
  if (text.size() > kMaxFieldText) text.resize(kMaxFieldText);
  UpperCase(text);
  std::string work = text.substr(0, static_cast<size_t>(length));
  const auto size = [&work] { return static_cast<int>(work.size()); };
  // 2. A field that would run past column 80 is moved left.
  if (column + length - 1 > 80) column = 81 - length;
  // 3. Cursor saved; overwrite mode with the underline cursor.
  const tk::CursorState saved = tk::GetCursorState();
  bool insert = false;
  tk::SetCursorShape(kUnderlineTop, kUnderlineBottom);
  // 4. The field and the cursor.
  int p = size() < length ? size() + 1 : length;
  DrawField(column, row, length, work);
  tk::SetCursorPos(column + p - 1, row);

  uint8_t code = 0;
  bool done = false;
  while (!done) {
    code = Upper(ReadKeyCode());
    if (code == kKeyEnter || code == kMouseLeftButton) {
      text = work;
      done = true;
    } else if (KeyWasExtended) {
      switch (code) {
        case kMouseRightButton:
          done = true;
          break;
        case kKeyRight:
        case kMouseRight:
          if (p < length && p <= size()) ++p;
          break;
        case kKeyLeft:
        case kMouseLeft:
          if (p > 1) --p;
          break;
        case kKeyHome:
          p = 1;
          break;
        case kKeyEnd:
          if (p < length) p = size() < length ? size() + 1 : length;
          break;
        case kKeyIns:
          insert = !insert;
          if (insert) {
            tk::SetCursorShape(kHalfBlockTop, kHalfBlockBottom);
          } else {
            tk::SetCursorShape(kUnderlineTop, kUnderlineBottom);
          }
          break;
        case kKeyDel:
          if (p <= size()) work.erase(static_cast<size_t>(p - 1), 1);
          break;
        case kKeyAltD:
          work.clear();
          p = 1;
          break;
        case kMouseUp:
        case kMouseDown:
          break;
        default:
          Beep();
          break;
      }
    } else if (code == kKeyEsc) {
      done = true;
    } else if (code == kKeyBackspace) {
      if (p > 1 && p - 2 < size()) {
        work.erase(static_cast<size_t>(p - 2), 1);
        --p;
      }
    } else if (code >= 32) {
      const char c = static_cast<char>(code);
      if (!insert) {
        if (p <= size()) {
          work[static_cast<size_t>(p - 1)] = c;
        } else {
          work.push_back(c);
        }
        if (p != length) ++p;
      } else if (size() < length) {
        work.insert(static_cast<size_t>(p - 1), 1, c);
        if (p != length) ++p;
      }
    }
    if (!done) {
      DrawField(column, row, length, work);
      tk::SetCursorPos(column + p - 1, row);
    }
  }
  // 6. How it ended, the field drawn from the resulting text, the cursor back.
  EditExitKey = code;
  DrawField(column, row, length, text);
  tk::SetCursorPos(saved.column, saved.row);
  tk::SetCursorShape(saved.top, saved.bottom);
}

void ResetEditField() {
  FieldForeground = 0;
  FieldBackground = 7;
  EditExitKey = 0;
}

}  // namespace picker
