// The key-script grammar (scripts in, timed scan codes out) and the feeder
// that plays a script into a machine in virtual time.
#include <gtest/gtest.h>

#include <cstdio>

#include "host/key_script.h"

namespace host {
namespace {

using platform::InputEvent;
using platform::kMillisecond;
using platform::Ticks;

// "ms:XX" for a scan code, "ms:m(dx,dy)", "ms:b0+" / "ms:b0-" for buttons,
// "ms:snap"; times in whole milliseconds.
std::string Timeline(const KeyScript& script) {
  std::string out;
  for (const ScriptItem& item : script.items) {
    if (!out.empty()) out += ' ';
    char buf[48];
    const long ms = static_cast<long>(item.at / kMillisecond);
    if (item.kind == ScriptItem::Kind::Snap) {
      std::snprintf(buf, sizeof buf, "%ld:snap", ms);
    } else if (item.event.kind == InputEvent::Kind::ScanCode) {
      std::snprintf(buf, sizeof buf, "%ld:%02X", ms, item.event.a);
    } else if (item.event.kind == InputEvent::Kind::MouseMove) {
      std::snprintf(buf, sizeof buf, "%ld:m(%d,%d)", ms, item.event.a, item.event.b);
    } else {
      std::snprintf(buf, sizeof buf, "%ld:b%d%c", ms, item.event.a, item.event.b ? '+' : '-');
    }
    out += buf;
  }
  return out;
}

struct GoodScript {
  std::string script;
  std::string timeline;
  long length_ms;
};

void PrintTo(const GoodScript& s, std::ostream* os) { *os << "'" << s.script << "'"; }

class KeyScriptGrammar : public testing::TestWithParam<GoodScript> {};

TEST_P(KeyScriptGrammar, ScriptGivesTimedEvents) {
  std::string error;
  const auto script = ParseKeyScript(GetParam().script, error);
  ASSERT_TRUE(script) << error;
  EXPECT_EQ(Timeline(*script), GetParam().timeline);
  EXPECT_EQ(script->length, GetParam().length_ms * kMillisecond);
}

INSTANTIATE_TEST_SUITE_P(
    Table, KeyScriptGrammar,
    testing::Values(
        GoodScript{"", "", 0}, GoodScript{" \t\n ", "", 0},
        // A tap: press, 30 ms, release. Grey keys send E0h first.
        GoodScript{"esc", "0:01 30:81", 30}, GoodScript{"down", "0:E0 0:50 30:E0 30:D0", 30},
        GoodScript{"kp2", "0:50 30:D0", 30},
        // The next press comes no sooner than 30 ms after a release.
        GoodScript{"a b", "0:1E 30:9E 60:30 90:B0", 90},
        GoodScript{"  Enter\tEND ", "0:1C 30:9C 60:E0 60:4F 90:E0 90:CF", 90},  // blanks, any case
        GoodScript{"down*300", "0:E0 0:50 300:E0 300:D0", 300}, GoodScript{"wait:500 enter", "500:1C 530:9C", 530},
        GoodScript{"enter wait:500", "0:1C 30:9C", 530}, GoodScript{"wait:10 wait:0 x", "10:2D 40:AD", 40},
        // Held keys, and chords with the modifiers outside the key.
        GoodScript{"+shift a -shift", "0:2A 0:1E 30:9E 30:AA", 30},
        GoodScript{"+shift wait:40 -shift enter", "0:2A 40:AA 70:1C 100:9C", 100},
        GoodScript{"+shift shift+a -shift", "0:2A 0:1E 30:9E 30:AA", 30},  // a held modifier is not pressed again
        GoodScript{"ctrl+x", "0:1D 0:2D 30:AD 30:9D", 30}, GoodScript{"alt+f4*100", "0:38 0:3E 100:BE 100:B8", 100},
        GoodScript{"ctrl+alt+del", "0:1D 0:38 0:E0 0:53 30:E0 30:D3 30:B8 30:9D", 30},
        GoodScript{"+up -up", "0:E0 0:48 0:E0 0:C8", 0},
        // Typing: shifted characters with Shift around them.
        GoodScript{"type:c:\\A", "0:2E 30:AE 60:2A 60:27 90:A7 90:AA 120:2B 150:AB 180:2A 180:1E 210:9E 210:AA", 210},
        GoodScript{"type:*.ANS",
                   "0:37 30:B7 60:34 90:B4 120:2A 120:1E 150:9E 150:AA 180:2A 180:31 210:B1 210:AA "
                   "240:2A 240:1F 270:9F 270:AA",
                   270},
        // The mouse: moves take no time, clicks are taps of a button.
        GoodScript{"mouse:-8,16 lclick", "0:m(-8,16) 0:b0+ 30:b0-", 30},
        GoodScript{"rclick rclick", "0:b1+ 30:b1- 60:b1+ 90:b1-", 90},
        GoodScript{"mouse:+3,0 snap", "0:m(3,0) 0:snap", 0},
        GoodScript{"snap down snap", "0:snap 0:E0 0:50 30:E0 30:D0 30:snap", 30},
        // Every named key's make code.
        GoodScript{"+esc +1 +9 +0 +minus +equals +bksp +tab +q +p +enter +ctrl +a +l +shift +z +m +space "
                   "+capslock +f1 +f10 +numlock +kp7 +kp8 +kp9 +kpminus +kp4 +kp5 +kp6 +kpplus +kp1 +kp2 +kp3 "
                   "+kp0 +f11 +f12",
                   "0:01 0:02 0:0A 0:0B 0:0C 0:0D 0:0E 0:0F 0:10 0:19 0:1C 0:1D 0:1E 0:26 0:2A 0:2C 0:32 0:39 "
                   "0:3A 0:3B 0:44 0:45 0:47 0:48 0:49 0:4A 0:4B 0:4C 0:4D 0:4E 0:4F 0:50 0:51 0:52 0:57 0:58",
                   0},
        GoodScript{"+home +up +pgup +left +right +end +down +pgdn +ins +del",
                   "0:E0 0:47 0:E0 0:48 0:E0 0:49 0:E0 0:4B 0:E0 0:4D 0:E0 0:4F 0:E0 0:50 0:E0 0:51 0:E0 0:52 "
                   "0:E0 0:53",
                   0}));

// The keys of type: are text, which the machine holds while the BIOS key
// buffer is full; named keys are keys, which a full buffer drops.
TEST(KeyScript, TypedTextIsTextAndNamedKeysAreNot) {
  std::string error;
  const auto script = ParseKeyScript("type:A enter", error);
  ASSERT_TRUE(script) << error;
  ASSERT_EQ(script->items.size(), 6u);  // Shift, A, A up, Shift up; Enter, Enter up
  for (size_t i = 0; i < script->items.size(); ++i) {
    EXPECT_EQ((script->items[i].event.b & platform::InputEvent::kText) != 0, i < 4) << "item " << i;
  }
}

struct BadScript {
  std::string script;
  std::string names;  // the error names this
};

void PrintTo(const BadScript& s, std::ostream* os) { *os << "'" << s.script << "'"; }

class KeyScriptErrors : public testing::TestWithParam<BadScript> {};

TEST_P(KeyScriptErrors, MalformedScriptIsRefusedWithTheToken) {
  std::string error;
  EXPECT_FALSE(ParseKeyScript(GetParam().script, error));
  EXPECT_NE(error.find(GetParam().names), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Table, KeyScriptErrors,
    testing::Values(
        BadScript{"down foo", "'foo'"}, BadScript{"f13", "'f13'"}, BadScript{"f0", "'f0'"}, BadScript{"kp10", "'kp10'"},
        BadScript{"ctrl+", "'ctrl+'"}, BadScript{"+", "'+'"}, BadScript{"hyper+x", "'hyper'"},
        BadScript{"ctrl+foo", "'foo'"}, BadScript{"wait:", "'wait:'"}, BadScript{"wait:x", "'wait:x'"},
        BadScript{"wait:-5", "'wait:-5'"}, BadScript{"wait:+5", "'wait:+5'"},
        BadScript{"wait:3600001", "'wait:3600001'"}, BadScript{"wait:5ms", "'wait:5ms'"}, BadScript{"down*", "'down*'"},
        BadScript{"down*abc", "'down*abc'"}, BadScript{"down*1*2", "'down*1*2'"}, BadScript{"type:", "'type:'"},
        BadScript{"type:caf\xc3\xa9", "non-ASCII"}, BadScript{"mouse:1", "'mouse:1'"},
        BadScript{"mouse:a,b", "'mouse:a,b'"}, BadScript{"mouse:99999,0", "'mouse:99999,0'"},
        BadScript{"mouse:1,", "'mouse:1,'"}, BadScript{"beep:3", "'beep:3'"}, BadScript{"-shift", "not held"},
        BadScript{"+shift +shift", "already held"}, BadScript{"+down down", "held"}, BadScript{"+foo", "'foo'"},
        // A whole script lasts an hour at most.
        BadScript{"wait:3600000 x", "'x': the script runs longer"},
        BadScript{"down*1800000 up*1799970 wait:1", "'wait:1': the script runs longer"}));

// Typematic: a held key repeats its make code 500 ms after the press, then
// 10.9 times a second, until it is released; only the key pressed last repeats.
std::vector<Ticks> MakeTimes(const KeyScript& script, int code) {
  std::vector<Ticks> times;
  for (const ScriptItem& item : script.items) {
    if (item.kind == ScriptItem::Kind::Input && item.event.kind == InputEvent::Kind::ScanCode && item.event.a == code) {
      times.push_back(item.at);
    }
  }
  return times;
}

TEST(Typematic, HeldKeyRepeatsAfterTheDelayAtTheRate) {
  std::string error;
  const auto script = ParseKeyScript("down*1000", error);
  ASSERT_TRUE(script);
  std::vector<Ticks> expected = {0};
  for (Ticks t = kTypematicDelay; t < 1000 * kMillisecond; t += kTypematicPeriod) expected.push_back(t);
  EXPECT_EQ(MakeTimes(*script, 0x50), expected);
  EXPECT_EQ(expected.size(), 7u);  // 500, 592, 683, 775, 867, 959 ms
  EXPECT_EQ(MakeTimes(*script, 0xD0), std::vector<Ticks>{1000 * kMillisecond});
  // Every repeat of a grey key comes with its E0h.
  EXPECT_EQ(MakeTimes(*script, 0xE0).size(), expected.size() + 1);
}

TEST(Typematic, NoRepeatUpToTheDelay) {
  std::string error;
  EXPECT_EQ(MakeTimes(*ParseKeyScript("x*500", error), 0x2D).size(), 1u);
  EXPECT_EQ(MakeTimes(*ParseKeyScript("x*501", error), 0x2D).size(), 2u);
}

TEST(Typematic, OnlyTheKeyPressedLastRepeats) {
  std::string error;
  const auto script = ParseKeyScript("+a wait:600 b*600 wait:1000 -a", error);
  ASSERT_TRUE(script) << error;
  // a repeats at 500 and 592 ms; b goes down at 600 and takes the repeat
  // over; when b is released, a (still held) does not start again.
  EXPECT_EQ(MakeTimes(*script, 0x1E), (std::vector<Ticks>{0, kTypematicDelay, kTypematicDelay + kTypematicPeriod}));
  EXPECT_EQ(MakeTimes(*script, 0x30),
            (std::vector<Ticks>{600 * kMillisecond, 1100 * kMillisecond, 1100 * kMillisecond + kTypematicPeriod}));
  EXPECT_EQ(MakeTimes(*script, 0x9E), std::vector<Ticks>{2200 * kMillisecond});
}

TEST(Typematic, AHeldKeyRepeatsUntilTheScriptEnds) {
  std::string error;
  const auto script = ParseKeyScript("+shift wait:700", error);
  ASSERT_TRUE(script);
  EXPECT_EQ(MakeTimes(*script, 0x2A), (std::vector<Ticks>{0, kTypematicDelay, kTypematicDelay + kTypematicPeriod,
                                                          kTypematicDelay + 2 * kTypematicPeriod}));
  EXPECT_EQ(script->length, 700 * kMillisecond);
}

TEST(KeyNames, LookUp) {
  EXPECT_EQ(LookUpKey("PgDn")->make, 0x51);
  EXPECT_TRUE(LookUpKey("pgdn")->extended);
  EXPECT_FALSE(LookUpKey("kp3")->extended);
  EXPECT_EQ(LookUpKey("f10")->make, 0x44);
  EXPECT_EQ(LookUpKey("Z")->make, 0x2C);
  EXPECT_FALSE(LookUpKey("f01"));
  EXPECT_FALSE(LookUpKey(""));
  EXPECT_FALSE(LookUpKey("!"));
}

// --- The feeder in virtual time ---------------------------------------------------

// A host that only plays the script, and a keyboard handler that records
// when each scan code arrived and acknowledges it (unless told not to).
class FeederFixture : public testing::Test {
 protected:
  struct Host : platform::HostLink {
    KeyFeeder* feeder = nullptr;
    std::vector<std::pair<int, Ticks>> snaps;
    void Pump(platform::Machine& m, Ticks) override {
      while (const int n = feeder->Pump(m)) snaps.emplace_back(n, m.Now());
    }
  };

  void Play(const std::string& text) {
    std::string error;
    auto script = ParseKeyScript(text, error);
    ASSERT_TRUE(script) << error;
    feeder_.emplace(std::move(*script));
    host_.feeder = &*feeder_;
    m_.AttachHost(&host_);
    m_.SetIntVec(platform::kKeyboardVector, m_.RegisterHandler("recorder", [this] {
      const Ticks at = m_.Now();
      received_.emplace_back(m_.PortIn(platform::kKeyboardDataPort), at);
      if (acknowledge_) m_.PortOut(platform::kPicCommandPort, platform::kPicEndOfInterrupt);
    }));
  }

  platform::Machine m_;
  Host host_;
  std::optional<KeyFeeder> feeder_;
  std::vector<std::pair<int, Ticks>> received_;
  bool acknowledge_ = true;
};

TEST_F(FeederFixture, DeliversEachScanCodeWhenItIsDueAcrossLongWaits) {
  Play("wait:250 down*1000 enter");
  m_.Delay(3000);
  std::vector<std::pair<int, Ticks>> expected = {{0xE0, 250 * kMillisecond}, {0x50, 250 * kMillisecond}};
  for (Ticks t = 750 * kMillisecond; t < 1250 * kMillisecond; t += kTypematicPeriod) {
    expected.emplace_back(0xE0, t);
    expected.emplace_back(0x50, t);
  }
  expected.insert(expected.end(), {{0xE0, 1250 * kMillisecond},
                                   {0xD0, 1250 * kMillisecond},
                                   {0x1C, 1280 * kMillisecond},
                                   {0x9C, 1310 * kMillisecond}});
  // The handler reads port 60h a microsecond after it is entered, so the
  // second code of a pair arrives a hair later: compare to the microsecond.
  ASSERT_EQ(received_.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(received_[i].first, expected[i].first) << i;
    EXPECT_NEAR(static_cast<double>(received_[i].second), static_cast<double>(expected[i].second),
                2.0 * platform::kMicrosecond)
        << i;
  }
}

TEST_F(FeederFixture, UsedUpWhenTheLastWaitHasPassed) {
  Play("x wait:470");
  EXPECT_FALSE(feeder_->UsedUp(m_));  // not started before the first pump
  m_.Delay(499);
  EXPECT_FALSE(feeder_->UsedUp(m_));
  m_.Delay(1);
  EXPECT_TRUE(feeder_->UsedUp(m_));
  EXPECT_EQ(received_.size(), 2u);
}

TEST_F(FeederFixture, SnapshotsComeInOrderAfterTheKeysBeforeThem) {
  Play("snap a wait:100 snap snap");
  m_.Delay(500);
  ASSERT_EQ(host_.snaps.size(), 3u);
  EXPECT_EQ(host_.snaps[0], (std::pair<int, Ticks>{1, 0}));
  // A snapshot is taken at the first idle point at or after its time; in a
  // long wait those come at least once a frame.
  EXPECT_EQ(host_.snaps[1].first, 2);
  EXPECT_GE(host_.snaps[1].second, 130 * kMillisecond);
  EXPECT_LE(host_.snaps[1].second, 130 * kMillisecond + m_.FramePeriod());
  EXPECT_EQ(host_.snaps[2], (std::pair<int, Ticks>{3, host_.snaps[1].second}));
}

TEST_F(FeederFixture, AHandlerThatNeverAcknowledgesDoesNotHangTheScript) {
  acknowledge_ = false;
  Play("a b");
  m_.Delay(200);
  EXPECT_EQ(received_.size(), 1u);  // IRQ 1 stays in service: nothing more arrives
  EXPECT_FALSE(feeder_->UsedUp(m_));
  m_.Delay(1000);
  EXPECT_TRUE(feeder_->UsedUp(m_));
}

TEST_F(FeederFixture, KeysReachTheBiosBufferAsCharacters) {
  Play("type:Hi! enter");
  m_.SetIntVec(platform::kKeyboardVector, m_.BiosKeyboardHandler());
  EXPECT_EQ(m_.BiosReadKey(), 0x2348);  // H
  EXPECT_EQ(m_.BiosReadKey(), 0x1769);  // i
  EXPECT_EQ(m_.BiosReadKey(), 0x0221);  // !
  EXPECT_EQ(m_.BiosReadKey(), 0x1C0D);  // Enter
}

TEST(FeederRealTime, QueuesOnlyWhatIsDueSoon) {
  platform::MachineOptions options;
  options.virtual_time = false;
  platform::Machine m(options);
  std::string error;
  KeyFeeder feeder(*ParseKeyScript("a wait:60000 b", error));
  feeder.Pump(m);
  EXPECT_TRUE(m.InputPending());  // a's press, due now
  const auto next = feeder.NextDue();
  ASSERT_TRUE(next);
  // a's release at 30 ms is not queued yet; the feeder wants to be pumped
  // a little before it is due.
  EXPECT_GE(*next - feeder.Origin(), 25 * kMillisecond);
  EXPECT_LT(*next - feeder.Origin(), 30 * kMillisecond);
}

}  // namespace
}  // namespace host
