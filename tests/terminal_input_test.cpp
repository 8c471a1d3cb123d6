#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/terminal/input.h"

namespace host::terminal {
namespace {

using platform::kMillisecond;
using Action = TermEvent::Action;
using Kind = TermEvent::Kind;

std::vector<TermEvent> Decode(std::string_view bytes, bool at_end = true) {
  std::vector<TermEvent> out;
  EXPECT_EQ(DecodeInput(bytes, at_end, out), bytes.size()) << "all of " << ::testing::PrintToString(std::string(bytes));
  return out;
}

struct KeyCase {
  std::string bytes;
  uint8_t code;
  bool extended;
  uint8_t modifiers;
  Action action = Action::Press;
};

TEST(TerminalInput, SequencesBecomePcKeys) {
  const KeyCase cases[] = {
      // Cursor and editing keys are the grey keys of an enhanced keyboard.
      {"\x1b[A", 0x48, true, 0},
      {"\x1b[B", 0x50, true, 0},
      {"\x1b[C", 0x4D, true, 0},
      {"\x1b[D", 0x4B, true, 0},
      {"\x1bOA", 0x48, true, 0},
      {"\x1bOB", 0x50, true, 0},
      {"\x1b[H", 0x47, true, 0},
      {"\x1b[1~", 0x47, true, 0},
      {"\x1b[7~", 0x47, true, 0},
      {"\x1bOH", 0x47, true, 0},
      {"\x1b[F", 0x4F, true, 0},
      {"\x1b[4~", 0x4F, true, 0},
      {"\x1b[8~", 0x4F, true, 0},
      {"\x1b[5~", 0x49, true, 0},
      {"\x1b[6~", 0x51, true, 0},
      {"\x1b[2~", 0x52, true, 0},
      {"\x1b[3~", 0x53, true, 0},
      // Function keys in their xterm, VT220 and Linux console forms.
      {"\x1bOP", 0x3B, false, 0},
      {"\x1bOQ", 0x3C, false, 0},
      {"\x1bOR", 0x3D, false, 0},
      {"\x1bOS", 0x3E, false, 0},
      {"\x1b[11~", 0x3B, false, 0},
      {"\x1b[[A", 0x3B, false, 0},
      {"\x1b[[E", 0x3F, false, 0},
      {"\x1b[15~", 0x3F, false, 0},
      {"\x1b[17~", 0x40, false, 0},
      {"\x1b[21~", 0x44, false, 0},
      {"\x1b[23~", 0x57, false, 0},
      {"\x1b[24~", 0x58, false, 0},
      // Modifiers as xterm encodes them (parameter = 1 + bits).
      {"\x1b[1;5B", 0x50, true, kModCtrl},
      {"\x1b[1;2A", 0x48, true, kModShift},
      {"\x1b[5;3~", 0x49, true, kModAlt},
      {"\x1b[Z", 0x0F, false, kModShift},
      // SS3 keys with a modifier digit, as some terminals send them.
      {"\x1bO5A", 0x48, true, kModCtrl},
      {"\x1bO2P", 0x3B, false, kModShift},
      {"\x1bO3k", 0x4E, false, kModAlt},
      // The application keypad.
      {"\x1bOk", 0x4E, false, 0},
      {"\x1bOm", 0x4A, false, 0},
      {"\x1bOM", 0x1C, true, 0},
      {"\x1bOr", 0x50, false, 0},
      {"\x1bOw", 0x47, false, 0},
      // Plain characters on a US layout: shifted ones carry Shift.
      {"a", 0x1E, false, 0},
      {"A", 0x1E, false, kModShift},
      {"z", 0x2C, false, 0},
      {"1", 0x02, false, 0},
      {"9", 0x0A, false, 0},
      {"0", 0x0B, false, 0},
      {"-", 0x0C, false, 0},
      {"=", 0x0D, false, 0},
      {"+", 0x0D, false, kModShift},
      {"!", 0x02, false, kModShift},
      {"_", 0x0C, false, kModShift},
      {"?", 0x35, false, kModShift},
      {"\\", 0x2B, false, 0},
      {"`", 0x29, false, 0},
      {"\"", 0x28, false, kModShift},
      {" ", 0x39, false, 0},
      {"\r", 0x1C, false, 0},
      {"\n", 0x1C, false, 0},
      {"\t", 0x0F, false, 0},
      {"\x7f", 0x0E, false, 0},
      {"\x08", 0x0E, false, 0},
      {"\x01", 0x1E, false, kModCtrl},
      {"\x03", 0x2E, false, kModCtrl},
      {"\x1a", 0x2C, false, kModCtrl},
      // Alt as an ESC prefix; a lone ESC at the end is the Esc key.
      {"\x1bx", 0x2D, false, kModAlt},
      {"\x1b"
       "1",
       0x02, false, kModAlt},
      {"\x1b", 0x01, false, 0},
      // ESC [ that the timeout ends is Alt+[, not the start of a sequence.
      {"\x1b[", 0x1A, false, kModAlt},
      // The kitty keyboard protocol: press, repeat and release.
      {"\x1b[97u", 0x1E, false, 0},
      {"\x1b[97;1:2u", 0x1E, false, 0, Action::Repeat},
      {"\x1b[97;1:3u", 0x1E, false, 0, Action::Release},
      {"\x1b[1;1:3B", 0x50, true, 0, Action::Release},
      {"\x1b[6;1:2~", 0x51, true, 0, Action::Repeat},
      {"\x1b[27u", 0x01, false, 0},
      {"\x1b[13;1:3u", 0x1C, false, 0, Action::Release},
      {"\x1b[61;2u", 0x0D, false, kModShift},
      {"\x1b[57441;2u", 0x2A, false, kModShift},
      {"\x1b[57441;1:3u", 0x2A, false, 0, Action::Release},
      {"\x1b[57414u", 0x1C, true, 0},
      {"\x1b[57413u", 0x4E, false, 0},
      {"\x1b[57412u", 0x4A, false, 0},
      {"\x1b[57401u", 0x50, false, 0},
      {"\x1b[57448u", 0x1D, true, 0},
      // xterm's modifyOtherKeys form.
      {"\x1b[27;5;97~", 0x1E, false, kModCtrl},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    const std::vector<TermEvent> events = Decode(c.bytes);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, Kind::Key);
    EXPECT_EQ(events[0].key.make, c.code);
    EXPECT_EQ(events[0].key.extended, c.extended);
    EXPECT_EQ(events[0].modifiers, c.modifiers);
    EXPECT_EQ(events[0].action, c.action);
  }
}

TEST(TerminalInput, UnfinishedSequencesWaitForTheirRest) {
  std::vector<TermEvent> out;
  for (const std::string_view partial : {"\x1b", "\x1b[", "\x1b[1;", "\x1b[<0;10", "\x1bO", "\x1b[[", "\xe2\x96"}) {
    out.clear();
    EXPECT_EQ(DecodeInput(partial, false, out), 0u) << ::testing::PrintToString(std::string(partial));
    EXPECT_TRUE(out.empty());
  }
  out.clear();
  EXPECT_EQ(DecodeInput("a\x1b[", false, out), 1u);
  ASSERT_EQ(out.size(), 1u);
  // After the timeout an unfinished sequence is dropped, not typed.
  EXPECT_TRUE(Decode("\x1b[1;", true).empty());
}

TEST(TerminalInput, SeveralEventsAndNoiseInOneRead) {
  const std::vector<TermEvent> events = Decode("\x1b[A\x1b[Bq\xc3\xa9\x1b[999999999999999X\x1b[I\x1b\x1b[6~");
  ASSERT_EQ(events.size(), 7u);
  EXPECT_EQ(events[0].key.make, 0x48);
  EXPECT_EQ(events[1].key.make, 0x50);
  EXPECT_EQ(events[2].key.make, 0x10);  // q
  EXPECT_TRUE(events[2].from_text);
  EXPECT_EQ(events[3].typed, 0x82);  // é, as typed; the unknown sequence gives nothing
  EXPECT_EQ(events[4].kind, Kind::FocusIn);
  EXPECT_EQ(events[5].key.make, 0x01);  // ESC ESC [ 6 ~: Esc, then PgDn
  EXPECT_EQ(events[6].key.make, 0x51);
}

// Answers to the colour probe that come too late for it are dropped, never
// keys; Alt+] and Alt+P are still keys.
TEST(TerminalInput, LateColourAnswersAreNoKeys) {
  std::vector<TermEvent> events = Decode("\x1b]4;3;rgb:cd/cd/00\x1b\\\x1bP1$r0;48;5;130m\x1b\\\x1b]4;3;rgb:1/2/3\x07q");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].key.make, 0x10);  // q
  events = Decode("\x1b]");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].key.make, 0x1B);  // ]
  EXPECT_TRUE(events[0].modifiers & kModAlt);
}

// What the user's own layout types reaches the PC as that character in code
// page 437, not as a US keyboard would guess it from the key.
TEST(TerminalInput, CharactersOfOtherLayoutsArriveAsTyped) {
  const struct {
    std::string bytes;
    int typed;  // -1: nothing arrives
  } cases[] = {
      {"\xc3\xa9", 0x82},    // é
      {"\xc3\xbc", 0x81},    // ü
      {"\xc3\x9f", 0xE1},    // ß
      {"\xc2\xa3", 0x9C},    // £
      {"\xe2\x82\xac", -1},  // € is not in code page 437
      {"\x1b[252u", 0x81},   // ü from the kitty protocol
  };
  for (const auto& c : cases) {
    const std::vector<TermEvent> events = Decode(c.bytes);
    if (c.typed < 0) {
      EXPECT_TRUE(events.empty()) << ::testing::PrintToString(c.bytes);
      continue;
    }
    ASSERT_EQ(events.size(), 1u) << ::testing::PrintToString(c.bytes);
    EXPECT_EQ(events[0].typed, c.typed) << ::testing::PrintToString(c.bytes);
  }
  // Plain ASCII keeps its key: the US table gives the same character back.
  EXPECT_EQ(Decode("z")[0].typed, 0);
}

TEST(TerminalInput, MouseReportsAndAnswers) {
  std::vector<TermEvent> e = Decode("\x1b[<0;10;5M\x1b[<0;12;6m\x1b[<2;1;1M\x1b[<64;3;3M\x1b[M !!");
  ASSERT_EQ(e.size(), 5u);
  EXPECT_EQ(e[0].kind, Kind::Mouse);
  EXPECT_EQ(e[0].button, 0);
  EXPECT_TRUE(e[0].pressed);
  EXPECT_EQ(e[0].column, 10);
  EXPECT_EQ(e[0].row, 5);
  EXPECT_FALSE(e[1].pressed);
  EXPECT_EQ(e[1].column, 12);
  EXPECT_EQ(e[2].button, 2);
  EXPECT_EQ(e[3].button, 64);
  EXPECT_EQ(e[4].button, 0);  // X10 form: left press at 1,1
  EXPECT_TRUE(e[4].pressed);
  EXPECT_EQ(e[4].column, 1);

  // X10 releases (button bits 3: which button is not said); rows and
  // columns past 25 and 80, in both forms.
  e = Decode("\x1b[M#!!\x1b[<0;120;50M\x1b[M Z\x88");
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[0].button, 0);
  EXPECT_FALSE(e[0].pressed);
  EXPECT_EQ(e[1].column, 120);
  EXPECT_EQ(e[1].row, 50);
  EXPECT_EQ(e[2].column, 'Z' - 32);
  EXPECT_EQ(e[2].row, 0x88 - 32);

  e = Decode("\x1b[?1u\x1b[?62;22c");
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].kind, Kind::KittyFlags);
  EXPECT_EQ(e[0].flags, 1);
  EXPECT_EQ(e[1].kind, Kind::DeviceAttributes);
}

// A bracketed paste is text: its characters marked pasted, line ends as one
// Enter each, controls and ESC dropped, and its markers never reach the
// program, also when a read ends inside one.
TEST(TerminalInput, ABracketedPasteIsTextAndItsMarkersNeverKeys) {
  DecodeState state;
  std::vector<TermEvent> out;
  std::string bytes = "\x1b[200~c:\\A\x1b\x07\r\n\xc3\xa9x\x1b[20";
  EXPECT_EQ(DecodeInput(bytes, false, state, out), bytes.size() - 4) << "the cut end marker waits";
  EXPECT_TRUE(state.in_paste);
  EXPECT_EQ(DecodeInput("\x1b[201~q", false, state, out), 7u);
  EXPECT_FALSE(state.in_paste);
  const struct {
    uint8_t code, modifiers, typed;
  } expected[] = {{0x2E, 0, 0}, {0x27, kModShift, 0}, {0x2B, 0, 0}, {0x1E, kModShift, 0},
                  {0x1C, 0, 0}, {0x29, 0, 0x82},      {0x2D, 0, 0}, {0x10, 0, 0}};
  ASSERT_EQ(out.size(), std::size(expected));
  for (size_t i = 0; i < out.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(out[i].key.make, expected[i].code);
    EXPECT_EQ(out[i].modifiers, expected[i].modifiers);
    EXPECT_EQ(out[i].typed, expected[i].typed);
    EXPECT_EQ(out[i].pasted, i + 1 < out.size()) << "only the q after the paste is typed";
  }
}

// A stream decoded as reads cut it, at every point: the events are those of
// the stream in one read (the decoder's state carries a paste, and its CR,
// from one read to the next; what a read leaves unfinished waits).
TEST(TerminalInput, AStreamCutAtAnyPointGivesTheSameEvents) {
  const std::string streams[] = {
      "\x1b[200~line one\r\nline two\r\n\r\n\x1b[201~q\r\n",
      "\x1b[A\x1b[1;5B\x1bOP\x1b[15~\xc3\xa9\x1b[<0;10;5M\x1b[<0;10;5m\x1b[97;1:3u\x1b[?62;22c",
      "\x1b[200~\r\r\n\n\t\x1b\xe2\x82\xac\x1b[201~\x1bx",
      // Sequences too long to be keys, dropped to their ends: a final, a control.
      "\x1b[" + std::string(80, '<') + "uA\x1b[" + std::string(70, '1') + "\rB",
  };
  for (const std::string& stream : streams) {
    std::vector<TermEvent> whole;
    DecodeState whole_state;
    EXPECT_EQ(DecodeInput(stream, true, whole_state, whole), stream.size());
    for (size_t cut = 0; cut <= stream.size(); ++cut) {
      SCOPED_TRACE(cut);
      DecodeState state;
      std::vector<TermEvent> events;
      std::string pending = stream.substr(0, cut);
      pending.erase(0, DecodeInput(pending, false, state, events));
      pending += stream.substr(cut);
      EXPECT_EQ(DecodeInput(pending, true, state, events), pending.size());
      EXPECT_EQ(events, whole);
    }
  }
}

std::vector<uint8_t> Codes(std::initializer_list<int> codes) { return {codes.begin(), codes.end()}; }

// The Down key as the PC sees it through the tracker: when it was down.
struct DownSpans {
  std::vector<std::pair<platform::Ticks, platform::Ticks>> spans;  // make to break
  platform::Ticks Held() const {
    platform::Ticks total = 0;
    for (const auto& [from, to] : spans) total += to - from;
    return total;
  }
};

// Plays a terminal's key presses and repeats (times in ms from `origin`)
// into the tracker, expiring it every millisecond as the host's pump would,
// until `until`; the spans are counted from `origin` too.
DownSpans Play(KeyTracker& tracker, const std::vector<int>& sends, int until, int origin = 0) {
  DownSpans result;
  std::vector<uint8_t> out;
  bool down = false;
  platform::Ticks since = 0;
  size_t next = 0;
  for (int t = 0; t <= until; ++t) {
    out.clear();
    const platform::Ticks now = (origin + t) * kMillisecond;
    while (next < sends.size() && sends[next] == t) tracker.Typed({0x50, true}, 0, now, out), ++next;
    tracker.Expire(now, out);
    for (const uint8_t code : out) {
      if (code == 0x50 && !down) {
        down = true;
        since = t * kMillisecond;
      } else if (code == 0xD0 && down) {
        down = false;
        result.spans.emplace_back(since, t * kMillisecond);
      }
    }
  }
  return result;
}

// A key held as terminals repeat it, at typematic delays from 100 ms to 1 s
// and rates from 10 to 60 a second: held from the first repeat until the
// repeats stop, so that it is down as long as the same hold of a real
// keyboard less at most the delay, and let go within the margin after the
// repeat that did not come. The first hold of each, and one after the
// tracker has learnt the terminal's typematic.
TEST(KeyTracker, AKeyIsHeldFromItsFirstRepeatUntilTheRepeatsStop) {
  for (const int delay : {100, 250, 500, 660, 1000}) {
    for (const int rate : {10, 25, 30, 60}) {
      SCOPED_TRACE("delay " + std::to_string(delay) + " ms, " + std::to_string(rate) + " a second");
      KeyTracker tracker;
      const int hold = delay + 700;
      const int interval = 1000 / rate;
      for (int round = 0; round < 2; ++round) {
        std::vector<int> sends = {0};
        for (int t = delay; t < hold; t += interval) sends.push_back(t);
        const DownSpans down = Play(tracker, sends, hold + 1000, round * 10'000);
        ASSERT_EQ(down.spans.size(), 2u) << "a tap, then one hold without a gap";
        EXPECT_EQ(down.spans[0], std::make_pair(platform::Ticks{0}, KeyTracker::kTapLength));
        EXPECT_EQ(down.spans[1].first, delay * kMillisecond);
        EXPECT_GE(down.Held(), (hold - delay) * kMillisecond);
        EXPECT_LE(down.Held(), hold * kMillisecond);
        const platform::Ticks next_repeat_due = (sends.back() + interval) * kMillisecond;
        EXPECT_LE(down.spans[1].second - next_repeat_due,
                  std::max(KeyTracker::kJitter, interval * kMillisecond / 2) + 3 * kMillisecond);
      }
      EXPECT_NEAR(static_cast<double>(tracker.RepeatInterval()), interval * kMillisecond, kMillisecond);
      EXPECT_EQ(tracker.TypematicDelay(), delay * kMillisecond);
    }
  }
}

TEST(KeyTracker, ALonePressIsATapAndALateSecondTapStaysOne) {
  KeyTracker tracker;
  // Two taps 2 s apart: each down for one tap.
  DownSpans down = Play(tracker, {0, 2000}, 3000, 1000);
  ASSERT_EQ(down.spans.size(), 2u);
  EXPECT_EQ(down.spans[0].second - down.spans[0].first, KeyTracker::kTapLength);
  EXPECT_EQ(down.spans[1].second - down.spans[1].first, KeyTracker::kTapLength);
  // Once a hold has shown a 500 ms delay, a second tap 250 ms after the
  // first cannot be its repeat: a tap again.
  std::vector<int> hold = {0};
  for (int t = 500; t < 900; t += 33) hold.push_back(t);
  Play(tracker, hold, 1500, 5000);
  down = Play(tracker, {0, 250}, 1000, 10'000);
  ASSERT_EQ(down.spans.size(), 2u);
  EXPECT_EQ(down.spans[1], std::make_pair(250 * kMillisecond, 250 * kMillisecond + KeyTracker::kTapLength));
}

TEST(KeyTracker, TheSameKeyWhileItsTapIsDownIsASecondPressAfterAGap) {
  KeyTracker tracker;
  std::vector<uint8_t> out;
  const PcKey plus{0x0D, false};
  tracker.Typed(plus, kModShift, 0, out);
  tracker.Typed(plus, kModShift, 10 * kMillisecond, out);  // a very quick double tap
  EXPECT_EQ(out, Codes({0x2A, 0x0D, 0x8D, 0xAA}));
  EXPECT_EQ(tracker.Deadline(), 40 * kMillisecond);
  tracker.Expire(39 * kMillisecond, out);
  EXPECT_EQ(out.size(), 4u);
  tracker.Expire(40 * kMillisecond, out);
  EXPECT_EQ(out, Codes({0x2A, 0x0D, 0x8D, 0xAA, 0x2A, 0x0D}));
  out.clear();
  tracker.Expire(40 * kMillisecond + KeyTracker::kTapLength, out);
  EXPECT_EQ(out, Codes({0x8D, 0xAA}));
}

// Keys that come in one read (batched over SSH) all count: four presses at
// once are four presses, each after the one before, none a hold.
TEST(KeyTracker, PressesThatComeTogetherAreEachAPress) {
  for (const int presses : {2, 3, 4, 10}) {
    SCOPED_TRACE(presses);
    KeyTracker tracker;
    const DownSpans down = Play(tracker, std::vector<int>(static_cast<size_t>(presses), 0), 2000, 1000);
    EXPECT_EQ(down.spans.size(), static_cast<size_t>(presses));
    for (size_t i = 1; i < down.spans.size(); ++i) {
      EXPECT_EQ(down.spans[i].second - down.spans[i].first, KeyTracker::kTapLength) << i;
      EXPECT_GE(down.spans[i].first - down.spans[i - 1].second, KeyTracker::kReleaseGap) << i;
    }
  }
  // Another key after them in the same read: the presses still waiting go
  // in before it, each a make and its break.
  KeyTracker tracker;
  std::vector<uint8_t> out;
  const PcKey right{0x4D, true}, enter{0x1C, false};
  for (int i = 0; i < 3; ++i) tracker.Typed(right, 0, 0, out);
  tracker.Typed(enter, 0, 0, out);
  EXPECT_EQ(out, Codes({0xE0, 0x4D, 0xE0, 0xCD, 0xE0, 0x4D, 0xE0, 0xCD, 0xE0, 0x4D, 0xE0, 0xCD, 0x1C}));
}

TEST(KeyTracker, ModifiersArePressedAroundTheKeyAndAnotherKeyEndsTheLast) {
  KeyTracker tracker;
  std::vector<uint8_t> out;
  tracker.Typed({0x0D, false}, kModShift, 0, out);                 // '+'
  tracker.Typed({0x1E, false}, kModCtrl, 10 * kMillisecond, out);  // Ctrl+A ends it
  tracker.ReleaseAll(out);
  EXPECT_EQ(out, Codes({0x2A, 0x0D, 0x8D, 0xAA, 0x1D, 0x1E, 0x9E, 0x9D}));
}

TEST(KeyTracker, ExactEventsFollowTheTerminal) {
  KeyTracker tracker;
  std::vector<uint8_t> out;
  const platform::Ticks t = 5 * kMillisecond;
  EXPECT_EQ(tracker.Exact({0x50, true}, Action::Press, 0, out), 0);
  EXPECT_EQ(tracker.Exact({0x50, true}, Action::Repeat, t, out), t);
  EXPECT_EQ(tracker.Exact({0x2A, false}, Action::Press, t, out), t);
  EXPECT_EQ(tracker.Exact({0x50, true}, Action::Release, 100 * kMillisecond, out), 100 * kMillisecond);
  // Pressed before the protocol was on: ignored.
  EXPECT_EQ(tracker.Exact({0x1C, false}, Action::Release, 100 * kMillisecond, out), 100 * kMillisecond);
  EXPECT_EQ(out, Codes({0xE0, 0x50, 0xE0, 0x50, 0x2A, 0xE0, 0xD0}));
  out.clear();
  tracker.ReleaseAll(out);
  EXPECT_EQ(out, Codes({0xAA}));
}

TEST(KeyTracker, AnExactReleaseThatComesWithItsPressWaitsForATap) {
  KeyTracker tracker;
  std::vector<uint8_t> out;
  const platform::Ticks t = 7 * kMillisecond;
  EXPECT_EQ(tracker.Exact({0x01, false}, Action::Press, t, out), t);
  EXPECT_EQ(tracker.Exact({0x01, false}, Action::Release, t, out), t + KeyTracker::kTapLength);
  EXPECT_EQ(out, Codes({0x01, 0x81}));
}

}  // namespace
}  // namespace host::terminal

namespace host::terminal {
namespace {

TEST(MouseTracker, CellsMovedBecomeDriverPixelsAndButtonsFollow) {
  MouseTracker mouse;
  std::vector<platform::InputEvent> out;
  std::vector<TermEvent> reports = Decode("\x1b[<0;41;12M\x1b[<0;41;12m\x1b[<2;44;14M");
  for (const TermEvent& r : reports) mouse.Report(r, 25, 0, out);
  // The wheel is no button and does not move the pointer, wherever it is
  // turned.
  for (const TermEvent& r : Decode("\x1b[<64;1;1M\x1b[<65;80;25M")) mouse.Report(r, 25, 0, out);
  ASSERT_EQ(out.size(), 5u);
  mouse.Report(Decode("\x1b[<1;1;1M")[0], 25, 0, out);
  using InputKind = platform::InputEvent::Kind;
  ASSERT_EQ(out.size(), 6u);
  // From the resting cell (40, 12) one row up (1-based 41;12 is column 40, row 11).
  EXPECT_EQ(out[0].kind, InputKind::MouseMove);
  EXPECT_EQ(out[0].a, 0);
  EXPECT_EQ(out[0].b, -8);
  EXPECT_EQ(out[1].kind, InputKind::MouseButton);
  EXPECT_EQ(out[1].a, 0);
  EXPECT_EQ(out[1].b, 1);
  EXPECT_EQ(out[2].b, 0);  // released
  EXPECT_EQ(out[3].a, 24);
  EXPECT_EQ(out[3].b, 16);
  EXPECT_EQ(out[4].kind, InputKind::MouseButton);
  EXPECT_EQ(out[4].a, 1);  // the right button
  // The middle button moves the pointer, from where the right button left
  // it, but is no button.
  EXPECT_EQ(out[5].kind, InputKind::MouseMove);
  EXPECT_EQ(out[5].a, -43 * 8);
  EXPECT_EQ(out[5].b, -13 * 8);

  // On a screen of 50 rows a row is 4 pixels of the driver's 200.
  MouseTracker tall;
  out.clear();
  tall.Report(Decode("\x1b[<0;80;50M")[0], 50, 0, out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].kind, InputKind::MouseMove);
  EXPECT_EQ(out[0].a, 39 * 8);
  EXPECT_EQ(out[0].b, 37 * 4);
}

}  // namespace
}  // namespace host::terminal
