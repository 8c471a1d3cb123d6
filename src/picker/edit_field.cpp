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

thread_local constinit uint8_t FieldForeground = 0;
thread_local constinit uint8_t FieldBackground = 7;
thread_local constinit uint8_t EditExitKey = 0;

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

// The text being edited and the cursor's place in it (1-based, at most one
// past the text and never past the field).
struct FieldEdit {
  std::string work;
  int length = 1;
  int p = 1;
  bool insert = false;

  int size() const { return static_cast<int>(work.size()); }
  // Just past the text, or the field's last place when the text fills it.
  int EndPlace() const { return size() < length ? size() + 1 : length; }
};

// A key with an extended code (cursor keys, Ins, Del, Alt+D, the mouse).
// Returns true when it ends the edit (the right button).
bool ExtendedKey(FieldEdit& e, uint8_t code) {
  switch (code) {
    case kMouseRightButton:
      return true;
    case kKeyRight:
    case kMouseRight:
      if (e.p < e.length && e.p <= e.size()) ++e.p;
      break;
    case kKeyLeft:
    case kMouseLeft:
      if (e.p > 1) --e.p;
      break;
    case kKeyHome:
      e.p = 1;
      break;
    case kKeyEnd:
      if (e.p < e.length) e.p = e.EndPlace();
      break;
    case kKeyIns:
      e.insert = !e.insert;
      if (e.insert) {
        tk::SetCursorShape(kHalfBlockTop, kHalfBlockBottom);
      } else {
        tk::SetCursorShape(kUnderlineTop, kUnderlineBottom);
      }
      break;
    case kKeyDel:
      if (e.p <= e.size()) e.work.erase(static_cast<size_t>(e.p - 1), 1);
      break;
    case kKeyAltD:
      e.work.clear();
      e.p = 1;
      break;
    case kMouseUp:
    case kMouseDown:
      break;
    default:
      Beep();
      break;
  }
  return false;
}

void Backspace(FieldEdit& e) {
  if (e.p > 1 && e.p - 2 < e.size()) {
    e.work.erase(static_cast<size_t>(e.p - 2), 1);
    --e.p;
  }
}

// A character typed: over the one at the cursor, or, in insert mode, before
// it while the field has room.
void TypeCharacter(FieldEdit& e, char c) {
  if (!e.insert) {
    if (e.p <= e.size()) {
      e.work[static_cast<size_t>(e.p - 1)] = c;
    } else {
      e.work.push_back(c);
    }
    if (e.p != e.length) ++e.p;
  } else if (e.size() < e.length) {
    e.work.insert(static_cast<size_t>(e.p - 1), 1, c);
    if (e.p != e.length) ++e.p;
  }
}

}  // namespace

void EditField(int column, int row, int length, std::string& text) {
  if (length < 1) length = 1;
  if (length > kMaxFieldText) length = kMaxFieldText;
  // 1. The caller's text is upper-cased and cut at once.
  if (text.size() > kMaxFieldText) text.resize(kMaxFieldText);
  UpperCase(text);
  FieldEdit e;
  e.work = text.substr(0, static_cast<size_t>(length));
  e.length = length;
  // 2. A field that would run past column 80 is moved left.
  if (column + length - 1 > 80) column = 81 - length;
  // 3. Cursor saved; overwrite mode with the underline cursor.
  const tk::CursorState saved = tk::GetCursorState();
  tk::SetCursorShape(kUnderlineTop, kUnderlineBottom);
  // 4. The field and the cursor.
  e.p = e.EndPlace();
  DrawField(column, row, length, e.work);
  tk::SetCursorPos(column + e.p - 1, row);

  // 5. Keys until Enter, Esc or a mouse button ends the edit.
  uint8_t code = 0;
  bool done = false;
  while (!done) {
    code = Upper(ReadKeyCode());
    if (code == kKeyEnter || code == kMouseLeftButton) {
      text = e.work;
      done = true;
    } else if (KeyWasExtended) {
      done = ExtendedKey(e, code);
    } else if (code == kKeyEsc) {
      done = true;
    } else if (code == kKeyBackspace) {
      Backspace(e);
    } else if (code >= 32) {
      TypeCharacter(e, static_cast<char>(code));
    }
    if (!done) {
      DrawField(column, row, length, e.work);
      tk::SetCursorPos(column + e.p - 1, row);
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
