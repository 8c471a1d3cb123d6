// The BIOS keyboard handler: set-1 scan codes in, INT 16h function 00h
// words out.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/scan_codes.h"

namespace platform {
namespace {

// What every host sends for a key: the make code on press, make | 80h on
// release, E0h before both for a grey key.
TEST(ScanCodes, MakeBreakAndThePrefixOfTheGreyKeys) {
  struct Case {
    ScanKey key;
    bool release;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {{0x1E, false}, false, {0x1E}},            // A down
      {{0x1E, false}, true, {0x9E}},             // A up
      {{scan::kUp, true}, false, {0xE0, 0x48}},  // the grey Up
      {{scan::kUp, true}, true, {0xE0, 0xC8}},   // and up
      {{scan::kUp, false}, true, {0xC8}},        // keypad 8 up
      {{scan::kF12, false}, true, {0xD8}},       // F12 up
  };
  for (const Case& c : cases) {
    const ScanBytes bytes = ScanCodeBytes(c.key, c.release);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), c.bytes) << int{c.key.make} << " " << c.release;
  }
}

// Feeds scan codes through vector 09h as IRQ 1 delivers them and collects
// every word the BIOS buffer then holds.
std::vector<uint16_t> Type(Machine& m, std::initializer_list<int> codes) {
  for (const int code : codes) m.QueueInput({m.Now(), InputEvent::Kind::ScanCode, code, 0});
  for (int i = 0; i < 1000 && m.InputPending(); ++i) m.Idle();
  std::vector<uint16_t> words;
  while (m.BiosKeyAvailable()) words.push_back(m.BiosReadKey());
  return words;
}

std::string Hex(const std::vector<uint16_t>& words) {
  std::string s;
  for (const uint16_t w : words) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%s%04X", s.empty() ? "" : " ", w);
    s += buf;
  }
  return s;
}

constexpr int kNumLock = 0x45, kNumLockUp = 0xC5;

struct Case {
  const char* what;
  bool numlock_off;  // NumLock pressed once first (the machine starts with it on)
  std::initializer_list<int> codes;
  const char* words;
};

const Case kCases[] = {
    {"a", false, {0x1E, 0x9E}, "1E61"},
    {"Shift a", false, {0x2A, 0x1E, 0x9E, 0xAA}, "1E41"},
    {"Right Shift 1", false, {0x36, 0x02, 0x82, 0xB6}, "0221"},
    {"CapsLock a", false, {0x3A, 0xBA, 0x1E, 0x9E}, "1E41"},
    {"CapsLock Shift a", false, {0x3A, 0xBA, 0x2A, 0x1E, 0x9E, 0xAA}, "1E61"},
    {"CapsLock leaves digits", false, {0x3A, 0xBA, 0x02, 0x82}, "0231"},
    {"CapsLock repeats toggle once", false, {0x3A, 0x3A, 0x3A, 0xBA, 0x1E, 0x9E}, "1E41"},
    {"Ctrl a", false, {0x1D, 0x1E, 0x9E, 0x9D}, "1E01"},
    {"Ctrl 2, 6, -", false, {0x1D, 0x03, 0x83, 0x07, 0x87, 0x0C, 0x8C, 0x9D}, "0300 071E 0C1F"},
    {"Ctrl 1 gives nothing", false, {0x1D, 0x02, 0x82, 0x9D}, ""},
    {"right Ctrl a", false, {0xE0, 0x1D, 0x1E, 0x9E, 0xE0, 0x9D}, "1E01"},
    {"one Ctrl let go, the other held", false, {0x1D, 0xE0, 0x1D, 0x9D, 0x1E, 0x9E, 0xE0, 0x9D, 0x1E}, "1E01 1E61"},
    {"Alt a, Alt z", false, {0x38, 0x1E, 0x9E, 0x2C, 0xAC, 0xB8}, "1E00 2C00"},
    {"Alt 1, Alt =", false, {0x38, 0x02, 0x82, 0x0D, 0x8D, 0xB8}, "7800 8300"},
    {"Esc Enter Backspace Tab Space", false, {0x01, 0x1C, 0x0E, 0x0F, 0x39}, "011B 1C0D 0E08 0F09 3920"},
    {"Shift Tab", false, {0x2A, 0x0F, 0x8F, 0xAA}, "0F00"},
    {"Ctrl Enter, Ctrl Backspace", false, {0x1D, 0x1C, 0x0E, 0x9D}, "1C0A 0E7F"},
    {"punctuation",
     false,
     {0x27, 0x28, 0x29, 0x2B, 0x33, 0x34, 0x35, 0x1A, 0x1B},
     "273B 2827 2960 2B5C 332C 342E 352F 1A5B 1B5D"},
    {"Shift punctuation", false, {0x2A, 0x27, 0x28, 0x29, 0x2B, 0x0D, 0xAA}, "273A 2822 297E 2B7C 0D2B"},
    {"F1 F10 F11 F12", false, {0x3B, 0x44, 0x57, 0x58}, "3B00 4400 8500 8600"},
    {"Shift F1 F10 F11 F12", false, {0x2A, 0x3B, 0x44, 0x57, 0x58, 0xAA}, "5400 5D00 8700 8800"},
    {"Ctrl F1 F10 F11 F12", false, {0x1D, 0x3B, 0x44, 0x57, 0x58, 0x9D}, "5E00 6700 8900 8A00"},
    {"Alt F1 F10 F11 F12", false, {0x38, 0x3B, 0x44, 0x57, 0x58, 0xB8}, "6800 7100 8B00 8C00"},
    // The keypad, NumLock on (as the machine starts).
    {"keypad digits",
     false,
     {0x47, 0x48, 0x49, 0x4B, 0x4C, 0x4D, 0x4F, 0x50, 0x51, 0x52, 0x53},
     "4737 4838 4939 4B34 4C35 4D36 4F31 5032 5133 5230 532E"},
    {"Shift keypad with NumLock", false, {0x2A, 0x47, 0x48, 0x4C, 0x53, 0xAA}, "4700 4800 5300"},
    {"keypad - + *", false, {0x4A, 0x4E, 0x37}, "4A2D 4E2B 372A"},
    // NumLock off.
    {"keypad cursor keys",
     true,
     {0x47, 0x48, 0x49, 0x4B, 0x4C, 0x4D, 0x4F, 0x50, 0x51, 0x53},
     "4700 4800 4900 4B00 4D00 4F00 5000 5100 5300"},
    {"Shift keypad without NumLock", true, {0x2A, 0x47, 0x4C, 0xAA}, "4737 4C35"},
    {"Ctrl keypad",
     true,
     {0x1D, 0x47, 0x48, 0x49, 0x4B, 0x4C, 0x4D, 0x4F, 0x50, 0x51, 0x52, 0x53, 0x4A, 0x4E, 0x37, 0x9D},
     "7700 8D00 8400 7300 8F00 7400 7500 9100 7600 9200 9300 8E00 9000 9600"},
    // The grey keys: cursor keys whatever NumLock says, AL = 0.
    {"grey cursor keys, NumLock on",
     false,
     {0xE0, 0x47, 0xE0, 0x48, 0xE0, 0x49, 0xE0, 0x4B, 0xE0, 0x4D, 0xE0, 0x4F, 0xE0, 0x50, 0xE0, 0x51, 0xE0, 0x53},
     "4700 4800 4900 4B00 4D00 4F00 5000 5100 5300"},
    {"grey Up inside fake shifts", false, {0xE0, 0x2A, 0xE0, 0x48, 0xE0, 0xC8, 0xE0, 0xAA, 0x1E}, "4800 1E61"},
    {"Shift grey Home is still Home", false, {0x2A, 0xE0, 0xAA, 0xE0, 0x47, 0xE0, 0xC7, 0xE0, 0x2A, 0xAA}, "4700"},
    {"Ctrl-Home Ctrl-End Ctrl-arrows Ctrl-PgUp Ctrl-PgDn",
     false,
     {0x1D, 0xE0, 0x47, 0xE0, 0x4F, 0xE0, 0x4B, 0xE0, 0x4D, 0xE0, 0x49, 0xE0, 0x51, 0xE0, 0x48, 0xE0, 0x50, 0x9D},
     "7700 7500 7300 7400 8400 7600 8D00 9100"},
    {"Alt grey cursor keys", false, {0x38, 0xE0, 0x47, 0xE0, 0x48, 0xE0, 0x53, 0xB8}, "9700 9800 A300"},
    {"grey Enter and /", false, {0xE0, 0x1C, 0xE0, 0x35, 0x2A, 0xE0, 0x35, 0xAA}, "1C0D 352F 352F"},
    {"Ctrl and Alt grey Enter and /",
     false,
     {0x1D, 0xE0, 0x1C, 0xE0, 0x35, 0x9D, 0x38, 0xE0, 0x1C, 0xE0, 0x35, 0xB8},
     "1C0A 9500 A600 A400"},
    // Alt and keypad digits: the code is stored when Alt is let go.
    {"Alt 2 0 0", false, {0x38, 0x50, 0xD0, 0x52, 0xD2, 0x52, 0xD2, 0xB8}, "00C8"},
    {"Alt 6 5, NumLock off", true, {0x38, 0x4D, 0xCD, 0x4C, 0xCC, 0xB8}, "0041"},
    {"right Alt 1", false, {0xE0, 0x38, 0x4F, 0xCF, 0xE0, 0xB8}, "0001"},
    {"Alt 0 gives nothing", false, {0x38, 0x52, 0xD2, 0xB8}, ""},
    {"Alt with a letter starts the code afresh", false, {0x38, 0x4F, 0x1E, 0x50, 0xB8}, "1E00 0002"},
    {"Alt with grey arrows composes nothing", false, {0x38, 0xE0, 0x50, 0xB8}, "A000"},
    {"nothing while Alt is held", false, {0x38, 0x4F, 0xCF}, ""},
    // Keys of their own with no word.
    {"Pause", false, {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5, 0x1E}, "1E61"},
    {"Print Screen", false, {0xE0, 0x2A, 0xE0, 0x37, 0xE0, 0xB7, 0xE0, 0xAA}, ""},
    {"ScrollLock", false, {0x46, 0xC6}, ""},
    {"media and Windows keys", false, {0xE0, 0x10, 0xE0, 0x90, 0xE0, 0x22, 0xE0, 0x5B, 0xE0, 0xDB}, ""},
    {"releases alone", false, {0x9E, 0xC8, 0xE0, 0xC8}, ""},
};

TEST(BiosKeyboard, ScanCodesBecomeFunction00Words) {
  for (const Case& c : kCases) {
    Machine m;
    if (c.numlock_off) Type(m, {kNumLock, kNumLockUp});
    EXPECT_EQ(Hex(Type(m, c.codes)), c.words) << c.what;
  }
}

TEST(BiosKeyboard, LocksToggleOncePerPressAndShowInTheFlags) {
  Machine m;
  EXPECT_TRUE(m.BdaByte(bda::kKeyboardFlags) & kNumLockFlag);
  Type(m, {kNumLock, kNumLock, kNumLock, kNumLockUp});  // held, repeating
  EXPECT_FALSE(m.BdaByte(bda::kKeyboardFlags) & kNumLockFlag);
  Type(m, {kNumLock, kNumLockUp});
  EXPECT_TRUE(m.BdaByte(bda::kKeyboardFlags) & kNumLockFlag);

  Type(m, {0x3A, 0xBA});
  EXPECT_TRUE(m.BdaByte(bda::kKeyboardFlags) & 0x40);
  Type(m, {0x46, 0xC6});
  EXPECT_TRUE(m.BdaByte(bda::kKeyboardFlags) & 0x10);

  // Shift, Ctrl and Alt are bits 1, 2 and 3 while held.
  Type(m, {0x2A, 0x1D, 0x38});
  EXPECT_EQ(m.BdaByte(bda::kKeyboardFlags) & 0x0F, 0x0E);
  Type(m, {0xAA, 0x9D, 0xB8});
  EXPECT_EQ(m.BdaByte(bda::kKeyboardFlags) & 0x0F, 0x00);
}

TEST(BiosKeyboard, InsertTogglesOnceAndIgnoresItsRepeats) {
  Machine m;
  EXPECT_EQ(Hex(Type(m, {0xE0, 0x52, 0xE0, 0x52, 0xE0, 0x52, 0xE0, 0xD2})), "5200");
  EXPECT_TRUE(m.BdaByte(bda::kKeyboardFlags) & 0x80);
  EXPECT_EQ(Hex(Type(m, {0xE0, 0x52, 0xE0, 0xD2})), "5200");
  EXPECT_FALSE(m.BdaByte(bda::kKeyboardFlags) & 0x80);
}

TEST(BiosKeyboard, AFullBufferDropsTheKey) {
  Machine m;
  std::vector<int> codes;
  for (int i = 0; i < 20; ++i) codes.push_back(0x1E);
  for (const int code : codes) m.QueueInput({m.Now(), InputEvent::Kind::ScanCode, code, 0});
  for (int i = 0; i < 1000 && m.InputPending(); ++i) m.Idle();
  int n = 0;
  while (m.BiosKeyAvailable()) {
    EXPECT_EQ(m.BiosReadKey(), 0x1E61);
    ++n;
  }
  EXPECT_EQ(n, 15);  // 16 words, one always free
}

// Text (InputEvent::kText) is held by the host side while the BIOS buffer is
// full, and goes in as the program reads: 40 characters arrive whole, in
// order, where 20 plain key presses lose 5. Under a keyboard handler of the
// program's own nothing waits.
TEST(BiosKeyboard, TextWaitsForRoomInTheBufferAndArrivesWhole) {
  Machine m;
  const std::string text = "c:\\art\\pictures\\of\\a\\long\\path\\LOGOS.ANS";  // 40 characters
  ASSERT_EQ(text.size(), 40u);
  for (const char ch : text) {
    const int typed = InputEvent::kText | InputEvent::kTypedCharacter | static_cast<uint8_t>(ch);
    m.QueueInput({m.Now(), InputEvent::Kind::ScanCode, 0x29, typed});
    m.QueueInput({m.Now(), InputEvent::Kind::ScanCode, 0xA9, InputEvent::kText});
  }
  for (int i = 0; i < 100; ++i) m.Idle();
  EXPECT_TRUE(m.InputPending()) << "the rest waits for room";
  std::string read;
  while (read.size() < text.size()) read += static_cast<char>(m.BiosReadKey() & 0xFF);
  EXPECT_EQ(read, text);
  EXPECT_FALSE(m.BiosKeyAvailable());

  int handled = 0;
  const FarPtr own = m.RegisterHandler("program keyboard", [&m, &handled] {
    m.PortIn(kKeyboardDataPort);
    ++handled;
    m.PortOut(kPicCommandPort, kPicEndOfInterrupt);
  });
  m.SetIntVec(kKeyboardVector, own);
  for (int i = 0; i < 20; ++i) m.QueueInput({m.Now(), InputEvent::Kind::ScanCode, 0x1E, InputEvent::kText});
  for (int i = 0; i < 100 && m.InputPending(); ++i) m.Idle();
  EXPECT_EQ(handled, 20);
}

}  // namespace
}  // namespace platform
