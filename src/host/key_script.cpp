// The key-script grammar and its feeder. Parsing turns the tokens into a
// list of key edges (press, release) and other items on the script's clock;
// a second pass adds the typematic repeats of the key held last and turns the
// edges into set-1 scan codes.
#include "host/key_script.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <utility>

namespace host {

using platform::InputEvent;
using platform::kMillisecond;
using platform::ScanKey;
namespace scan = platform::scan;
using platform::Ticks;

namespace {

// Events that cannot be delivered (a handler that never sends EOI) stop
// holding up a snapshot or the end of the script after this long.
constexpr Ticks kDeliveryGrace = platform::kSecond;
// In real time, how far ahead of the clock events are queued: enough to be
// stamped before they are due, short enough not to hold up a real key.
constexpr Ticks kRealTimeLookahead = 5 * kMillisecond;

struct NamedKey {
  std::string_view name;
  ScanKey code;
};

// Set-1 make codes (IBM PC AT Technical Reference, keyboard scan code set 1).
constexpr NamedKey kNamedKeys[] = {
    {"esc", {scan::kEsc, false}},
    {"enter", {scan::kEnter, false}},
    {"space", {scan::kSpace, false}},
    {"tab", {scan::kTab, false}},
    {"bksp", {scan::kBackspace, false}},
    {"minus", {scan::kMinus, false}},
    {"equals", {scan::kEquals, false}},
    {"shift", {scan::kLeftShift, false}},
    {"ctrl", {scan::kCtrl, false}},
    {"alt", {scan::kAlt, false}},
    {"capslock", {scan::kCapsLock, false}},
    {"numlock", {scan::kNumLock, false}},
    // The grey keys of an enhanced keyboard: the keypad's codes after E0h.
    {"up", {scan::kUp, true}},
    {"down", {scan::kDown, true}},
    {"left", {scan::kLeft, true}},
    {"right", {scan::kRight, true}},
    {"home", {scan::kHome, true}},
    {"end", {scan::kEnd, true}},
    {"pgup", {scan::kPgUp, true}},
    {"pgdn", {scan::kPgDn, true}},
    {"ins", {scan::kIns, true}},
    {"del", {scan::kDel, true}},
    // The numeric keypad.
    {"kpminus", {scan::kKeypadMinus, false}},
    {"kpplus", {scan::kKeypadPlus, false}},
    {"kp0", {scan::kIns, false}},
    {"kp1", {scan::kEnd, false}},
    {"kp2", {scan::kDown, false}},
    {"kp3", {scan::kPgDn, false}},
    {"kp4", {scan::kLeft, false}},
    {"kp5", {scan::kKeypad5, false}},
    {"kp6", {scan::kRight, false}},
    {"kp7", {scan::kHome, false}},
    {"kp8", {scan::kUp, false}},
    {"kp9", {scan::kPgUp, false}},
    {"f11", {scan::kF11, false}},
    {"f12", {scan::kF12, false}},
};

// The main block of a US keyboard, by make code from 02h: the character of
// each key without and with Shift (blank: not a character key).
constexpr std::string_view kPlainRow = "1234567890-=  qwertyuiop[]  asdfghjkl;'` \\zxcvbnm,./ * ";
constexpr std::string_view kShiftedRow = "!@#$%^&*()_+  QWERTYUIOP{}  ASDFGHJKL:\"~ |ZXCVBNM<>? * ";
static_assert(kPlainRow.size() == kShiftedRow.size());
constexpr uint8_t kFirstRowCode = scan::kDigit1;

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool ParseNumber(std::string_view text, int64_t max, int64_t& value) {
  if (text.empty() || text.size() > 12) return false;
  const char* end = text.data() + text.size();
  bool negative = false;
  const char* p = text.data();
  if (*p == '-' || *p == '+') {
    negative = *p == '-';
    ++p;
  }
  if (p == end) return false;
  int64_t v = 0;
  const auto [ptr, ec] = std::from_chars(p, end, v);
  if (ec != std::errc() || ptr != end || v > max) return false;
  value = negative ? -v : v;
  return true;
}

bool ParseMilliseconds(std::string_view text, Ticks& out) {
  if (text.empty() || !std::isdigit(static_cast<unsigned char>(text.front()))) return false;
  int64_t ms = 0;
  if (!ParseNumber(text, kMaxScriptMilliseconds, ms)) return false;
  out = ms * kMillisecond;
  return true;
}

// The first pass: key edges and other items on the script's clock.
struct Edge {
  enum class Kind : uint8_t { Press, Release, Item };
  Kind kind = Kind::Item;
  Ticks at = 0;
  ScanKey key;
  ScriptItem item;
  bool text = false;  // a key of typed text (type:), sent as InputEvent::kText
};

class ScriptBuilder {
 public:
  std::vector<Edge> edges;
  std::vector<ScanKey> held;  // keys pressed with +name and not yet released
  Ticks clock = 0;

  // When the next press may happen: now, but never within kReleaseGap of
  // the last release.
  Ticks PressTime() {
    if (any_release_) clock = std::max(clock, last_release_ + kReleaseGap);
    return clock;
  }
  void Press(ScanKey key, Ticks at, bool text = false) { edges.push_back({Edge::Kind::Press, at, key, {}, text}); }
  void Release(ScanKey key, Ticks at, bool text = false) {
    edges.push_back({Edge::Kind::Release, at, key, {}, text});
    NoteRelease(at);
  }
  void NoteRelease(Ticks at) {
    any_release_ = true;
    last_release_ = std::max(last_release_, at);
  }
  void Item(ScriptItem item) { edges.push_back({Edge::Kind::Item, item.at, {}, item}); }
  bool Held(ScanKey key) const {
    return std::any_of(held.begin(), held.end(), [&](ScanKey k) { return k == key; });
  }

  // A chord: the modifiers down (unless already held), the key, `hold`
  // later the key up, then the modifiers in reverse order. The keys of
  // typed `text` wait, if need be, for room in the BIOS key buffer.
  void Chord(const std::vector<ScanKey>& modifiers, ScanKey key, Ticks hold, bool text = false) {
    const Ticks at = PressTime();
    std::vector<ScanKey> pressed;
    for (const ScanKey m : modifiers) {
      if (Held(m)) continue;
      Press(m, at, text);
      pressed.push_back(m);
    }
    Press(key, at, text);
    clock = at + hold;
    Release(key, clock, text);
    for (auto it = pressed.rbegin(); it != pressed.rend(); ++it) Release(*it, clock, text);
  }

 private:
  bool any_release_ = false;
  Ticks last_release_ = 0;
};

std::string Quote(std::string_view token) { return "'" + std::string(token) + "'"; }

// The second pass: typematic repeats and scan codes.
KeyScript Expand(const std::vector<Edge>& edges, Ticks length) {
  KeyScript script;
  script.length = length;
  auto send = [&](Ticks at, ScanKey key, bool release, bool text = false) {
    InputEvent e;
    e.kind = InputEvent::Kind::ScanCode;
    e.b = text ? InputEvent::kText : 0;
    for (const uint8_t byte : platform::ScanCodeBytes(key, release)) {
      e.a = byte;
      script.items.push_back({ScriptItem::Kind::Input, at, e});
    }
  };
  // The key last pressed repeats while it is held.
  bool repeating = false;
  ScanKey held;
  Ticks next_repeat = 0;
  auto repeat_until = [&](Ticks before) {
    while (repeating && next_repeat < before) {
      send(next_repeat, held, false);
      next_repeat += kTypematicPeriod;
    }
  };
  for (const Edge& edge : edges) {
    repeat_until(edge.at);
    switch (edge.kind) {
      case Edge::Kind::Press:
        send(edge.at, edge.key, false, edge.text);
        repeating = true;
        held = edge.key;
        next_repeat = edge.at + kTypematicDelay;
        break;
      case Edge::Kind::Release:
        send(edge.at, edge.key, true, edge.text);
        if (repeating && held == edge.key) repeating = false;
        break;
      case Edge::Kind::Item:
        script.items.push_back(edge.item);
        break;
    }
  }
  repeat_until(length);
  return script;
}

}  // namespace

std::optional<std::pair<ScanKey, bool>> KeyForCharacter(char ch) {
  if (ch == ' ') return std::pair{ScanKey{scan::kSpace, false}, false};
  if (ch == '*') return std::pair{ScanKey{scan::kKeypadStar, false}, false};  // the keypad's *
  for (size_t i = 0; i < kPlainRow.size(); ++i) {
    const auto make = static_cast<uint8_t>(kFirstRowCode + i);
    if (kPlainRow[i] != ' ' && kPlainRow[i] == ch) return std::pair{ScanKey{make, false}, false};
    if (kShiftedRow[i] != ' ' && kShiftedRow[i] == ch) return std::pair{ScanKey{make, false}, true};
  }
  return std::nullopt;
}

std::optional<ScanKey> LookUpKey(std::string_view name) {
  const std::string key = Lower(name);
  for (const NamedKey& k : kNamedKeys) {
    if (k.name == key) return k.code;
  }
  if (key.size() == 1 && std::isalnum(static_cast<unsigned char>(key[0]))) {
    const auto typed = KeyForCharacter(key[0]);
    if (typed) return typed->first;
  }
  if (key.size() >= 2 && key.size() <= 3 && key[0] == 'f') {
    int64_t n = 0;
    if (key[1] >= '1' && key[1] <= '9' && ParseNumber(key.substr(1), 10, n) && n >= 1) {
      return ScanKey{static_cast<uint8_t>(scan::kF1 + n - 1), false};  // F1-F10: 3Bh-44h
    }
  }
  return std::nullopt;
}

namespace {

// One token of a script: as written (for messages), in lower case, and for a
// "command:argument" token its command and argument (the argument as written).
struct Token {
  std::string_view text;
  std::string lower;
  std::string_view command;
  std::string_view arg;
  bool has_colon = false;
};

Token MakeToken(std::string_view text) {
  Token t;
  t.text = text;
  t.lower = Lower(text);
  const size_t colon = text.find(':');
  t.has_colon = colon != std::string_view::npos;
  t.command = std::string_view(t.lower).substr(0, colon);
  if (t.has_colon) t.arg = text.substr(colon + 1);
  return t;
}

// Each kind of token adds its steps to the script, or says what is wrong.
using TokenParser = bool (*)(const Token& t, ScriptBuilder& b, std::string& error);

bool Fail(const Token& t, const std::string& what, std::string& error) {
  error = Quote(t.text) + ": " + what;
  return false;
}

// wait:500
bool ParseWait(const Token& t, ScriptBuilder& b, std::string& error) {
  Ticks ms = 0;
  if (!ParseMilliseconds(t.arg, ms)) {
    return Fail(
        t,
        "wait needs a number of milliseconds from 0 to " + std::to_string(kMaxScriptMilliseconds) + ", as in wait:500",
        error);
  }
  b.clock += ms;
  return true;
}

// type:c:\art
bool ParseType(const Token& t, ScriptBuilder& b, std::string& error) {
  if (t.arg.empty()) return Fail(t, "type needs text, as in type:c:\\art", error);
  for (const char ch : t.arg) {
    const auto typed = KeyForCharacter(ch);
    if (!typed) {
      return Fail(t,
                  "cannot type " +
                      (std::isprint(static_cast<unsigned char>(ch)) ? Quote(std::string_view(&ch, 1))
                                                                    : std::string("a non-ASCII character")) +
                      " (only the characters of a US keyboard's main block)",
                  error);
    }
    std::vector<ScanKey> modifiers;
    if (typed->second) modifiers.push_back({scan::kLeftShift, false});
    b.Chord(modifiers, typed->first, kTapTime, /*text=*/true);
  }
  return true;
}

// mouse:dx,dy
bool ParseMouse(const Token& t, ScriptBuilder& b, std::string& error) {
  const size_t comma = t.arg.find(',');
  int64_t dx = 0, dy = 0;
  if (comma == std::string_view::npos || !ParseNumber(t.arg.substr(0, comma), kMaxMouseStep, dx) ||
      !ParseNumber(t.arg.substr(comma + 1), kMaxMouseStep, dy)) {
    return Fail(
        t,
        "mouse needs two numbers of pixels, as in mouse:-8,16 (at most " + std::to_string(kMaxMouseStep) + " each way)",
        error);
  }
  ScriptItem item;
  item.at = b.clock;
  item.event.kind = InputEvent::Kind::MouseMove;
  item.event.a = static_cast<int>(dx);
  item.event.b = static_cast<int>(dy);
  b.Item(item);
  return true;
}

// snap
bool ParseSnap(const Token&, ScriptBuilder& b, std::string&) {
  b.Item({ScriptItem::Kind::Snap, b.clock, {}});
  return true;
}

// lclick, rclick
bool ParseClick(const Token& t, ScriptBuilder& b, std::string&) {
  ScriptItem item;
  item.event.kind = InputEvent::Kind::MouseButton;
  item.event.a = t.lower == "lclick" ? 0 : 1;
  item.event.b = 1;
  item.at = b.PressTime();
  b.Item(item);
  b.clock += kTapTime;
  item.event.b = 0;
  item.at = b.clock;
  b.Item(item);
  b.NoteRelease(b.clock);
  return true;
}

// +shift, -shift
bool ParsePressOrRelease(const Token& t, ScriptBuilder& b, std::string& error) {
  const std::string_view name = std::string_view(t.lower).substr(1);
  const auto key = LookUpKey(name);
  if (!key) return Fail(t, "unknown key name " + Quote(name), error);
  if (t.lower[0] == '+') {
    if (b.Held(*key)) return Fail(t, std::string(name) + " is already held", error);
    b.Press(*key, b.PressTime());
    b.held.push_back(*key);
  } else {
    if (!b.Held(*key)) {
      return Fail(t, std::string(name) + " is not held (press it with +" + std::string(name) + " first)", error);
    }
    b.held.erase(std::find_if(b.held.begin(), b.held.end(), [&](ScanKey k) { return k == *key; }));
    b.Release(*key, b.clock);
  }
  return true;
}

// down, down*300, ctrl+x, shift+f1*600: a key, after modifiers, held for a
// tap or the milliseconds after '*'.
bool ParseChord(const Token& t, ScriptBuilder& b, std::string& error) {
  std::string_view chord = t.lower;
  Ticks hold = kTapTime;
  if (const size_t star = chord.find('*'); star != std::string_view::npos) {
    if (!ParseMilliseconds(chord.substr(star + 1), hold)) {
      return Fail(t,
                  "a hold needs a number of milliseconds from 0 to " + std::to_string(kMaxScriptMilliseconds) +
                      ", as in down*300",
                  error);
    }
    chord = chord.substr(0, star);
  }
  constexpr std::pair<std::string_view, uint8_t> kModifiers[] = {
      {"ctrl", scan::kCtrl}, {"alt", scan::kAlt}, {"shift", scan::kLeftShift}};
  std::vector<ScanKey> modifiers;
  for (size_t plus = chord.find('+'); plus != std::string_view::npos; plus = chord.find('+')) {
    const std::string_view modifier = chord.substr(0, plus);
    const auto known =
        std::find_if(std::begin(kModifiers), std::end(kModifiers), [&](const auto& m) { return m.first == modifier; });
    if (known == std::end(kModifiers)) {
      return Fail(t, Quote(modifier) + " is not a modifier (ctrl+, alt+ or shift+)", error);
    }
    modifiers.push_back({known->second, false});
    chord = chord.substr(plus + 1);
  }
  const auto key = LookUpKey(chord);
  if (!key) return Fail(t, "unknown key name " + Quote(chord), error);
  if (b.Held(*key)) {
    return Fail(t, std::string(chord) + " is held (release it with -" + std::string(chord) + " first)", error);
  }
  b.Chord(modifiers, *key, hold);
  return true;
}

// The parser of a token: a command with a colon by its name, the words by
// theirs, a leading + or -, else a key or chord.
bool ParseToken(const Token& t, ScriptBuilder& b, std::string& error) {
  constexpr std::pair<std::string_view, TokenParser> kCommands[] = {
      {"wait", ParseWait}, {"type", ParseType}, {"mouse", ParseMouse}};
  constexpr std::pair<std::string_view, TokenParser> kWords[] = {
      {"snap", ParseSnap}, {"lclick", ParseClick}, {"rclick", ParseClick}};
  if (t.has_colon) {
    for (const auto& [name, parse] : kCommands) {
      if (t.command == name) return parse(t, b, error);
    }
    return Fail(t, "unknown command '" + std::string(t.command) + ":' (wait:, type: or mouse:)", error);
  }
  for (const auto& [name, parse] : kWords) {
    if (t.lower == name) return parse(t, b, error);
  }
  if (t.lower[0] == '+' || t.lower[0] == '-') return ParsePressOrRelease(t, b, error);
  return ParseChord(t, b, error);
}

}  // namespace

std::optional<KeyScript> ParseKeyScript(std::string_view text, std::string& error) {
  ScriptBuilder b;
  size_t pos = 0;
  auto is_blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  // A whole script lasts an hour at most, which also bounds the typematic
  // repeats it can make.
  constexpr Ticks kMaxLength = kMaxScriptMilliseconds * kMillisecond;
  std::string_view previous;
  while (true) {
    if (b.clock > kMaxLength) {
      error = Quote(previous) + ": the script runs longer than " + std::to_string(kMaxScriptMilliseconds) + " ms";
      return std::nullopt;
    }
    while (pos < text.size() && is_blank(text[pos])) ++pos;
    if (pos >= text.size()) break;
    const size_t start = pos;
    while (pos < text.size() && !is_blank(text[pos])) ++pos;
    previous = text.substr(start, pos - start);
    if (!ParseToken(MakeToken(previous), b, error)) return std::nullopt;
  }
  Ticks length = b.clock;
  for (const Edge& e : b.edges) length = std::max(length, e.at);
  return Expand(b.edges, length);
}

// --- The feeder ----------------------------------------------------------------

int KeyFeeder::Pump(platform::Machine& machine) {
  const Ticks now = machine.Now();
  if (!started_) {
    started_ = true;
    origin_ = now;
  }
  // In virtual time nothing else feeds the machine, so everything up to the
  // next snapshot point goes in at once and the clock can jump from event to
  // event; in real time only what is due soon, so a real key is not queued
  // behind a script's far future.
  const bool virtual_time = machine.VirtualTime();
  while (next_ < script_.items.size()) {
    const ScriptItem& item = script_.items[next_];
    const Ticks due = origin_ + item.at;
    if (item.kind == ScriptItem::Kind::Snap) {
      if (now < due) return 0;
      if (machine.InputPending() && now < due + kDeliveryGrace) return 0;
      ++next_;
      return ++snaps_taken_;
    }
    if (!virtual_time && due > now + kRealTimeLookahead) return 0;
    platform::InputEvent event = item.event;
    event.at = due;
    machine.QueueInput(event);
    ++next_;
  }
  return 0;
}

bool KeyFeeder::UsedUp(const platform::Machine& machine) const {
  if (!started_ || next_ < script_.items.size()) return false;
  const Ticks end = origin_ + script_.length;
  const Ticks now = machine.Now();
  if (now < end) return false;
  return !machine.InputPending() || now >= end + kDeliveryGrace;
}

std::optional<platform::Ticks> KeyFeeder::NextDue() const {
  if (!started_) return Ticks{0};
  if (next_ >= script_.items.size()) return std::nullopt;
  const ScriptItem& item = script_.items[next_];
  const Ticks due = origin_ + item.at;
  return item.kind == ScriptItem::Kind::Snap ? due : due - kRealTimeLookahead;
}

std::optional<platform::Ticks> KeyFeeder::EndDue(const platform::Machine& machine) const {
  if (!started_ || next_ < script_.items.size()) return std::nullopt;
  const Ticks end = origin_ + script_.length;
  return machine.Now() >= end && machine.InputPending() ? end + kDeliveryGrace : end;
}

}  // namespace host
