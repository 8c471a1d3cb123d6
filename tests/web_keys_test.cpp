// The web page's keys and wheel (host/web/dom_keys.h): the browser's names
// of physical keys as set-1 scan codes, and wheel deltas as notches.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "host/key_script.h"
#include "host/web/dom_keys.h"

namespace host {
namespace {

// Every key a script can name has a browser name that sends the same codes:
// a key pressed on the page reaches the machine as the script's does.
TEST(WebKeys, EachBrowserKeyNameSendsTheScanCodesOfTheSameScriptKey) {
  struct Pair {
    std::string dom;
    std::string script;
  };
  std::vector<Pair> pairs = {
      {"Escape", "esc"},       {"Enter", "enter"},       {"Space", "space"},
      {"Tab", "tab"},          {"Backspace", "bksp"},    {"ArrowUp", "up"},
      {"ArrowDown", "down"},   {"ArrowLeft", "left"},    {"ArrowRight", "right"},
      {"Home", "home"},        {"End", "end"},           {"PageUp", "pgup"},
      {"PageDown", "pgdn"},    {"Insert", "ins"},        {"Delete", "del"},
      {"Minus", "minus"},      {"Equal", "equals"},      {"NumpadSubtract", "kpminus"},
      {"NumpadAdd", "kpplus"}, {"ShiftLeft", "shift"},   {"ControlLeft", "ctrl"},
      {"AltLeft", "alt"},      {"CapsLock", "capslock"}, {"NumLock", "numlock"},
  };
  for (char c = 'a'; c <= 'z'; ++c) pairs.push_back({std::string("Key") + static_cast<char>(c - 'a' + 'A'), {c}});
  for (char c = '0'; c <= '9'; ++c) pairs.push_back({std::string("Digit") + c, {c}});
  for (int n = 0; n <= 9; ++n) pairs.push_back({"Numpad" + std::to_string(n), "kp" + std::to_string(n)});
  for (int n = 1; n <= 12; ++n) pairs.push_back({"F" + std::to_string(n), "f" + std::to_string(n)});
  for (const Pair& p : pairs) {
    const auto page = Set1FromDomCode(p.dom);
    const auto script = LookUpKey(p.script);
    ASSERT_TRUE(page.has_value()) << p.dom;
    ASSERT_TRUE(script.has_value()) << p.script;
    EXPECT_EQ(page->make, script->make) << p.dom;
    EXPECT_EQ(page->extended, script->extended) << p.dom;
  }
}

TEST(WebKeys, TheGreyKeysOfTheKeypadAndTheRightModifiersSendE0First) {
  for (const char* grey : {"NumpadEnter", "NumpadDivide", "ControlRight", "AltRight"}) {
    ASSERT_TRUE(Set1FromDomCode(grey).has_value()) << grey;
    EXPECT_TRUE(Set1FromDomCode(grey)->extended) << grey;
  }
  EXPECT_EQ(Set1FromDomCode("NumpadEnter")->make, 0x1C);
  EXPECT_EQ(Set1FromDomCode("ShiftRight")->make, 0x36);
  EXPECT_FALSE(Set1FromDomCode("ShiftRight")->extended);
}

TEST(WebKeys, KeysAPcKeyboardDoesNotHaveSendNothing) {
  for (const char* none : {"", "Fn", "F13", "MediaPlayPause", "Lang1", "keya", "KeyA "}) {
    EXPECT_FALSE(Set1FromDomCode(none).has_value()) << none;
  }
}

TEST(WebWheel, NotchesOfEachDeltaModeAndTheTouchpadsSmallSteps) {
  struct Case {
    std::vector<double> deltas;
    int mode;
    int notches;  // all the events together
  } cases[] = {
      {{100}, 0, 1},          {{-100}, 0, -1},    {{3}, 1, 1},
      {{-6}, 1, -2},          {{1}, 2, 1},        {{30, 30, 30, 30}, 0, 1},  // a touchpad's steps make one notch
      {{60, -60, 60}, 0, 0},                                                 // back and forth: not yet a notch
      {{100000}, 0, 20},  // a fling is a few notches, not a page of them
      {{std::nan("")}, 0, 0}, {{INFINITY}, 0, 0},
  };
  for (const Case& c : cases) {
    WheelNotches wheel;
    int notches = 0;
    for (double d : c.deltas) notches += wheel.Add(d, c.mode);
    EXPECT_EQ(notches, c.notches) << c.deltas.front() << " mode " << c.mode;
  }
}

}  // namespace
}  // namespace host
