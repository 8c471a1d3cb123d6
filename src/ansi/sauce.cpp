// Reading the SAUCE record at the end of a picture file.
#include "ansi/sauce.h"

#include <cstring>
#include <string_view>

namespace ansi {

namespace {

constexpr std::string_view kSauceId = "SAUCE00";
constexpr std::string_view kCommentId = "COMNT";
constexpr uint8_t kCtrlZ = 0x1A;

uint16_t Word(const uint8_t *p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t DoubleWord(const uint8_t *p) { return Word(p) | (static_cast<uint32_t>(Word(p + 2)) << 16); }

// A fixed-size text field without the blanks and NULs that pad it.
std::string Field(const uint8_t *p, size_t size) {
  while (size > 0 && (p[size - 1] == ' ' || p[size - 1] == 0)) --size;
  return {reinterpret_cast<const char *>(p), size};
}

std::string NulEnded(const uint8_t *p, size_t size) {
  const void *nul = std::memchr(p, 0, size);
  return Field(p, nul ? static_cast<size_t>(static_cast<const uint8_t *>(nul) - p) : size);
}

}  // namespace

std::optional<SauceRecord> ReadSauce(const uint8_t *tail, size_t tail_size, uint64_t file_size) {
  if (tail_size > file_size) tail_size = static_cast<size_t>(file_size);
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
  const size_t block = kSauceCommentIdSize + record.comment_count * kSauceCommentLineSize;
  if (record.comment_count > 0 && block <= before &&
      std::memcmp(tail + before - block, kCommentId.data(), kCommentId.size()) == 0) {
    const uint8_t *line = tail + before - block + kSauceCommentIdSize;
    for (int i = 0; i < record.comment_count; ++i, line += kSauceCommentLineSize) {
      record.comment_lines.push_back(Field(line, kSauceCommentLineSize));
    }
    before -= block;
  }
  if (before > 0 && tail[before - 1] == kCtrlZ) --before;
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
  static constexpr const char *kSpacing[] = {"no letter spacing given", "8-dot letters", "9-dot letters",
                                             "letter spacing 3 (invalid)"};
  std::string flags = record.IceColours() ? "iCE colours" : "blink";
  flags += ", ";
  flags += kSpacing[static_cast<int>(record.Spacing())];
  add("Flags:   ", flags);
  if (!record.font_name.empty())
    add("Font:    ",
        record.font_name + (SauceFontHeight(record) == 0 ? " (not available: drawn in IBM VGA, 8x16)" : ""));
  for (const std::string &line : record.comment_lines) add("Comment: ", line);
  return lines;
}

int SauceFontHeight(const SauceRecord &record) {
  if (record.font_name == "IBM VGA") return 16;
  if (record.font_name == "IBM VGA50" || record.font_name == "IBM EGA43") return 8;
  return 0;
}

std::string SauceWindowTitle(const SauceRecord &record) {
  std::string title;
  for (const std::string *part : {&record.title, &record.author, &record.group}) {
    if (part->empty()) continue;
    if (!title.empty()) title += " - ";
    title += *part;
  }
  return title;
}

}  // namespace ansi
