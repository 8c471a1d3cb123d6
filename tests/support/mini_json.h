// A small JSON reader for tests that check the snapshot files: objects,
// arrays, strings (with \" \\ \/ \n \t \uXXXX of the BMP), numbers, true,
// false, null. Throws std::runtime_error on malformed input.
#pragma once

#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cp437.h"

namespace testjson {

// Parses a JSON text into a tree of values by recursive descent and gives checked access to the
// result. Parse puts a Reader over the text; its Any picks the kind of value from the first
// character after blanks and calls itself for nested members and elements. The reading methods
// share one position, p_, which only moves forward. A Value fills just the field that its type
// names, and the typed accessors throw when type, key or index does not fit.
struct Value {
  enum class Type { Null, Bool, Number, String, Array, Object };
  Type type = Type::Null;
  bool boolean = false;
  double number = 0;
  std::string string;
  std::vector<Value> array;
  std::map<std::string, Value> object;

  bool IsNull() const { return type == Type::Null; }
  // Gives false, not an exception, for a value that is no object; a field holding null counts as
  // present.
  bool Has(const std::string& key) const { return type == Type::Object && object.count(key) != 0; }
  const Value& operator[](const std::string& key) const {
    const auto it = object.find(key);
    if (type != Type::Object || it == object.end()) throw std::runtime_error("no field " + key);
    return it->second;
  }
  const Value& operator[](size_t i) const {
    if (type != Type::Array || i >= array.size()) throw std::runtime_error("no element " + std::to_string(i));
    return array[i];
  }
  long Int() const {
    if (type != Type::Number) throw std::runtime_error("not a number");
    // The cast drops the fraction: 2.9 gives 2 and -2.9 gives -2.
    return static_cast<long>(number);
  }
  const std::string& Str() const {
    if (type != Type::String) throw std::runtime_error("not a string");
    return string;
  }
  bool Bool() const {
    if (type != Type::Bool) throw std::runtime_error("not a boolean");
    return boolean;
  }
};

// Keeps only a view, so the text must outlive the Reader; the Value returned owns its strings and
// does not need the text.
class Reader {
 public:
  explicit Reader(std::string_view text) : s_(text) {}

  Value Document() {
    Value v = Any();
    Blanks();
    // For the text "1 2" the number ends at offset 1, the blank is skipped, and the 2 at offset 2
    // fails here.
    if (p_ != s_.size()) Fail("text after the value");
    return v;
  }

 private:
  // The offset is where reading stopped, which can be just past the culprit: a bad escape has
  // already been consumed when it is reported.
  [[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error("JSON: " + what + " at offset " + std::to_string(p_));
  }
  void Blanks() {
    while (p_ < s_.size() && (s_[p_] == ' ' || s_[p_] == '\n' || s_[p_] == '\r' || s_[p_] == '\t')) ++p_;
  }
  char Peek() {
    Blanks();
    if (p_ >= s_.size()) Fail("unexpected end");
    return s_[p_];
  }
  void Expect(char c) {
    if (Peek() != c) Fail(std::string("expected ") + c);
    ++p_;
  }
  bool Word(std::string_view w) {
    // Skips no blanks, as Any has done so through Peek. Near the end substr comes out shorter, so
    // a cut-off "tru" does not match and p_ stays put.
    if (s_.substr(p_, w.size()) != w) return false;
    p_ += w.size();
    return true;
  }
  std::string String() {
    // Expect skips blanks before the quote; after it the loop reads s_ directly, because blanks
    // inside the string belong to it.
    Expect('"');
    std::string out;
    while (true) {
      if (p_ >= s_.size()) Fail("unterminated string");
      const char c = s_[p_++];
      if (c == '"') return out;
      // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed and be
      // refused as control characters.
      if (static_cast<unsigned char>(c) < 0x20) Fail("control character in a string");
      if (c != '\\') {
        out.push_back(c);
        continue;
      }
      if (p_ >= s_.size()) Fail("unterminated escape");
      const char e = s_[p_++];
      switch (e) {
        case '"':
          out.push_back('"');
          break;
        case '\\':
          out.push_back('\\');
          break;
        case '/':
          out.push_back('/');
          break;
        case 'n':
          out.push_back('\n');
          break;
        case 't':
          out.push_back('\t');
          break;
        case 'r':
          out.push_back('\r');
          break;
        case 'b':
          out.push_back('\b');
          break;
        case 'f':
          out.push_back('\f');
          break;
        case 'u': {
          if (p_ + 4 > s_.size()) Fail("short \\u escape");
          const std::string hex(s_.substr(p_, 4));
          p_ += 4;
          platform::AppendUtf8(out, static_cast<char32_t>(std::strtoul(hex.c_str(), nullptr, 16)));
          break;
        }
        default:
          Fail("bad escape");
      }
    }
  }
  Value Any() {
    Value v;
    const char c = Peek();
    if (c == '{') {
      ++p_;
      v.type = Value::Type::Object;
      // The empty object is settled before the loop, which demands a member each time round; so a
      // comma right before the closing brace fails in String.
      if (Peek() == '}') {
        ++p_;
        return v;
      }
      while (true) {
        std::string key = String();
        Expect(':');
        // A repeated key overwrites the earlier value.
        v.object[key] = Any();
        if (Peek() == ',') {
          ++p_;
          continue;
        }
        Expect('}');
        return v;
      }
    }
    if (c == '[') {
      ++p_;
      v.type = Value::Type::Array;
      if (Peek() == ']') {
        ++p_;
        return v;
      }
      while (true) {
        v.array.push_back(Any());
        if (Peek() == ',') {
          ++p_;
          continue;
        }
        Expect(']');
        return v;
      }
    }
    if (c == '"') {
      v.type = Value::Type::String;
      v.string = String();
      return v;
    }
    if (Word("true")) {
      v.type = Value::Type::Bool;
      v.boolean = true;
      return v;
    }
    if (Word("false")) {
      v.type = Value::Type::Bool;
      return v;
    }
    if (Word("null")) return v;
    const size_t start = p_;
    while (p_ < s_.size() && std::string_view("+-0123456789.eE").find(s_[p_]) != std::string_view::npos) ++p_;
    if (start == p_) Fail("unexpected character");
    v.type = Value::Type::Number;
    v.number = std::strtod(std::string(s_.substr(start, p_ - start)).c_str(), nullptr);
    return v;
  }

  std::string_view s_;
  size_t p_ = 0;
};

inline Value Parse(std::string_view text) { return Reader(text).Document(); }

}  // namespace testjson
