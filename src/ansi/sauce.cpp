// Reading the SAUCE record at the end of a picture file.
#include "ansi/sauce.h"

#include <cctype>
#include <cstring>
#include <string_view>

namespace ansi {

namespace {

// The version digits are part of the match, so a record of another version counts as no record at
// all.
constexpr std::string_view kSauceId = "SAUCE00";
constexpr std::string_view kCommentId = "COMNT";
constexpr uint8_t kCtrlZ = 0x1A;

uint16_t Word(const uint8_t *p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// The high word is widened before the shift: as a plain int, a word of 0x8000 or more would
// overflow when moved up 16 bits.
uint32_t DoubleWord(const uint8_t *p) { return Word(p) | (static_cast<uint32_t>(Word(p + 2)) << 16); }

// A fixed-size text field without the blanks and NULs that pad it.
std::string Field(const uint8_t *p, size_t size) {
  while (size > 0 && (p[size - 1] == ' ' || p[size - 1] == 0)) --size;
  return {reinterpret_cast<const char *>(p), size};
}

// The cut at the first NUL comes before the trimming, so bytes left behind the terminator never
// reach the name; a field without a NUL is taken whole.
std::string NulEnded(const uint8_t *p, size_t size) {
  const void *nul = std::memchr(p, 0, size);
  return Field(p, nul ? static_cast<size_t>(static_cast<const uint8_t *>(nul) - p) : size);
}

}  // namespace

std::optional<SauceRecord> ReadSauce(const uint8_t *tail, size_t tail_size, uint64_t file_size) {
  // Keeps tail_size - before within file_size, so that the subtraction for data_end cannot wrap
  // below zero.
  if (tail_size > file_size) tail_size = static_cast<size_t>(file_size);
  // Has to come before r is computed, which would otherwise point in front of the buffer.
  if (tail_size < kSauceRecordSize) return std::nullopt;
  const uint8_t *r = tail + tail_size - kSauceRecordSize;
  if (std::memcmp(r, kSauceId.data(), kSauceId.size()) != 0) return std::nullopt;

  SauceRecord record;
  record.title = Field(r + 7, 35);
  record.author = Field(r + 42, 20);
  record.group = Field(r + 62, 20);
  record.date = Field(r + 82, 8);
  record.file_size = DoubleWord(r + 90);
  record.data_type = r[94];
  record.file_type = r[95];
  for (int i = 0; i < 4; ++i) record.tinfo[i] = Word(r + 96 + 2 * i);
  record.comment_count = r[104];
  record.flags = r[105];
  record.font_name = NulEnded(r + 106, 22);

  // What precedes the record: the comment block when its "COMNT" stands
  // where the count says, then an optional Ctrl-Z.
  size_t before = tail_size - kSauceRecordSize;  // bytes of the tail in front of the record
  // Two comments, for example, make a block of 5 + 2 * 64 = 133 bytes.
  const size_t block = kSauceCommentIdSize + record.comment_count * kSauceCommentLineSize;
  // The size test must precede the memcmp, which would otherwise read in front of the tail. When
  // either fails, comment_count keeps its stored value, comment_lines stays empty and the bytes
  // there count as picture data.
  if (record.comment_count > 0 && block <= before &&
      std::memcmp(tail + before - block, kCommentId.data(), kCommentId.size()) == 0) {
    const uint8_t *line = tail + before - block + kSauceCommentIdSize;
    for (int i = 0; i < record.comment_count; ++i, line += kSauceCommentLineSize) {
      record.comment_lines.push_back(Field(line, kSauceCommentLineSize));
    }
    before -= block;
  }
  if (before > 0 && tail[before - 1] == kCtrlZ) --before;
  // `before` is an offset in the tail and is turned into one in the file here. With a file of 1000
  // bytes, a tail of 500, two comments and a Ctrl-Z, it goes 372, 239, 238, and data_end is 1000 -
  // (500 - 238) = 738.
  record.data_end = static_cast<size_t>(file_size - (tail_size - before));
  return record;
}

std::vector<std::string> SauceInfoLines(const SauceRecord &record) {
  std::vector<std::string> lines;
  auto add = [&](std::string_view label, const std::string &value) { lines.push_back(std::string(label) + value); };
  add("Title:   ", record.title);
  add("Author:  ", record.author);
  add("Group:   ", record.group);
  std::string date = record.date;
  // Only eight digits are regrouped, 19970401 to 1997-04-01; anything else is shown as stored,
  // since substr throws when it starts past the end of a short date.
  if (date.size() == 8 && date.find_first_not_of("0123456789") == std::string::npos) {
    date = date.substr(0, 4) + "-" + date.substr(4, 2) + "-" + date.substr(6, 2);
  }
  add("Date:    ", date);
  add("Size:    ", std::to_string(record.file_size) + " bytes");
  add("Type:    ", std::to_string(record.data_type) + "/" + std::to_string(record.file_type) +
                       (record.CharacterArt() && record.file_type == kSauceFileTypeAnsi ? " (ANSi)" : ""));
  if (record.CharacterArt()) {
    add("Width:   ", std::to_string(record.tinfo[0]) + " columns");
    add("Height:  ", std::to_string(record.tinfo[1]) + " rows");
  }
  // Indexed by LetterSpacing, so the order must follow the enum; Spacing() masks to two bits,
  // which keeps the index within these four.
  static constexpr const char *kSpacing[] = {"no letter spacing given", "8-dot letters", "9-dot letters",
                                             "letter spacing 3 (invalid)"};
  std::string flags = record.IceColours() ? "iCE colours" : "blink";
  flags += ", ";
  flags += kSpacing[static_cast<int>(record.Spacing())];
  add("Flags:   ", flags);
  if (!record.font_name.empty()) {
    const SauceFont font = SauceFontOf(record);
    // Availability is tested first because an unavailable font is marked inexact too and would
    // otherwise get the 8x16 remark.
    add("Font:    ", record.font_name + (!font.available ? " (not available: drawn in IBM VGA, 8x16)"
                                         : !font.exact   ? " (drawn in its 8x16 form)"
                                                         : ""));
  }
  for (const std::string &line : record.comment_lines) add("Comment: ", line);
  return lines;
}

bool CodePageFontBuiltIn(int code_page, int height) {
  if (code_page == 437) return height == 8 || height == 16;
  if (code_page == 866) return height == 16;
  return (code_page == 850 || code_page == 857 || code_page == 865) && (height == 8 || height == 16);
}

SauceFont SauceFontOf(const SauceRecord &record) {
  SauceFont font;
  const std::string &name = record.font_name;
  // The names of the SAUCE description: "IBM VGA", "IBM VGA50", "IBM EGA",
  // "IBM EGA43", each with " ###" for a code page.
  static const struct {
    const char *prefix;
    int height;
  } kNames[] = {{"IBM VGA50", 8}, {"IBM EGA43", 8}, {"IBM VGA", 16}, {"IBM EGA", 14}};
  for (const auto &n : kNames) {
    const std::string prefix = n.prefix;
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string rest = name.substr(prefix.size());
    // The length test guards the indexing, and the three digits it leads to mean that stoi below
    // cannot throw. It also keeps "IBM VGA50" from passing as "IBM VGA", whose rest would be "50".
    if (!rest.empty() &&
        (rest.size() != 4 || rest[0] != ' ' || !std::isdigit(static_cast<unsigned char>(rest[1])) ||
         !std::isdigit(static_cast<unsigned char>(rest[2])) || !std::isdigit(static_cast<unsigned char>(rest[3]))))
      continue;  // "IBM VGA25G" and the like
    font.code_page = rest.empty() ? 437 : std::stoi(rest.substr(1));
    // The 14 lines become 16 before the lookup, as CodePageFontBuiltIn knows no 14-line font.
    font.height = n.height == 14 ? 16 : n.height;
    font.exact = n.height != 14;
    font.available = CodePageFontBuiltIn(font.code_page, font.height);
    if (!font.available) font = {16, 437, false, false};
    return font;
  }
  // Reached with no name, which counts as the default font drawn exactly, or with an unknown one,
  // which gets the same font marked unavailable.
  return {16, 437, name.empty(), name.empty()};
}

int SauceFontHeight(const SauceRecord &record) {
  const SauceFont font = SauceFontOf(record);
  // An unavailable font still carries the fallback's height of 16, so the flag decides, not the
  // height.
  return font.available ? font.height : 0;
}

std::string SauceWindowTitle(const SauceRecord &record) {
  std::string title;
  for (const std::string *part : {&record.title, &record.author, &record.group}) {
    if (part->empty()) continue;
    // The separator depends on what is already there, so an empty title with author X and group Y
    // gives "X - Y".
    if (!title.empty()) title += " - ";
    title += *part;
  }
  return title;
}

}  // namespace ansi
