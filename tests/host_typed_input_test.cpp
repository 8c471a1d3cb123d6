// Pasted text as the hosts hand it to the machine (host/typed_input.h):
// what the BIOS key buffer gives the program for each piece of clipboard
// text, read as the program reads it, so that text longer than the buffer
// must wait for room to arrive whole.
#include <gtest/gtest.h>

#include <string>

#include "host/typed_input.h"
#include "platform/machine.h"

namespace host {
namespace {

// The characters (INT 16h AL) the program reads after `text` is pasted.
std::string PasteAndRead(platform::Machine& m, std::string_view text) {
  QueueText(m, text, m.Now());
  std::string read;
  for (int i = 0; i < 100000 && (m.InputPending() || m.BiosKeyAvailable()); ++i) {
    if (m.BiosKeyAvailable()) {
      read += static_cast<char>(m.BiosReadKey() & 0xFF);
    } else {
      m.Idle();
    }
  }
  return read;
}

TEST(PastedText, ReachesTheProgramAsTypedCharactersWithLineEndsAsEnterAndControlsDropped) {
  struct Case {
    const char* what;
    std::string pasted;
    std::string read;
  };
  const Case cases[] = {
      {"a path of 60 characters, shifted ones too: four times what the buffer holds",
       "C:\\Art\\Pictures of {2026}\\long_path\\to-the\\LOGO*ANSI!art.ANS", ""},
      {"each line end one Enter: CR LF, CR, LF", "a\r\nb\rc\nd\n\n", "a\rb\rc\rd\r\r"},
      {"Tab is Tab", "x\ty", "x\ty"},
      {"ESC, other controls and DEL dropped: no sequence acts as keys", "\x1b[1mz\x01\x7f\x08!", "[1mz!"},
      {"characters of other layouts as their CP437 codes", "\xC3\xA4\xC3\xA9\xE2\x96\x91", "\x84\x82\xB0"},
      {"malformed UTF-8 and characters CP437 lacks dropped",
       "a\xFF\xE2\x82"
       "b\xE4\xB8\xAD"
       "c",
       "abc"},
  };
  for (const Case& c : cases) {
    platform::Machine m;
    const std::string want = c.read.empty() ? c.pasted : c.read;
    EXPECT_EQ(PasteAndRead(m, c.pasted), want) << c.what;
  }
}

TEST(PastedText, EnterIsTheEnterKeyNotCtrlM) {
  platform::Machine m;
  QueueText(m, "\n", m.Now());
  EXPECT_EQ(m.BiosReadKey(), 0x1C0D);
}

}  // namespace
}  // namespace host
