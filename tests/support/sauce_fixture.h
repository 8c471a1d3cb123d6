// Building SAUCE records for tests: a picture's bytes with a record (and
// optionally comments and the Ctrl-Z before them) appended.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace testsauce {

struct Fields {
  std::string title = "Tower";
  std::string author = "Vorn";
  std::string group = "Test Group";
  std::string date = "19961224";
  uint32_t file_size = 0;  // 0: the picture's size
  uint8_t data_type = 1;
  uint8_t file_type = 1;
  uint16_t width = 80;
  uint16_t height = 25;
  uint8_t flags = 0;
  std::string font = "IBM VGA";
  std::vector<std::string> comments;
  int comment_count = -1;  // -1: comments.size()
  bool ctrl_z = true;
  char pad = ' ';  // what fills the text fields after their text
};

inline void Put(std::string &record, size_t at, const std::string &text, size_t size) {
  for (size_t i = 0; i < size && i < text.size(); ++i) record[at + i] = text[i];
}

inline void PutWord(std::string &record, size_t at, uint32_t value, size_t bytes) {
  for (size_t i = 0; i < bytes; ++i) record[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// `picture`, then Ctrl-Z, "COMNT" and the comment lines, and the record.
inline std::string WithSauce(const std::string &picture, const Fields &f = {}) {
  std::string out = picture;
  if (f.ctrl_z) out += '\x1A';
  if (!f.comments.empty()) {
    out += "COMNT";
    for (const std::string &line : f.comments) {
      std::string padded(64, ' ');
      Put(padded, 0, line, 64);
      out += padded;
    }
  }
  std::string r(128, '\0');
  Put(r, 0, "SAUCE00", 7);
  const std::string padding(35, f.pad);
  Put(r, 7, padding, 35);
  Put(r, 42, padding, 20);
  Put(r, 62, padding, 20);
  Put(r, 82, padding, 8);
  Put(r, 7, f.title, 35);
  Put(r, 42, f.author, 20);
  Put(r, 62, f.group, 20);
  Put(r, 82, f.date, 8);
  PutWord(r, 90, f.file_size != 0 ? f.file_size : static_cast<uint32_t>(picture.size()), 4);
  r[94] = static_cast<char>(f.data_type);
  r[95] = static_cast<char>(f.file_type);
  PutWord(r, 96, f.width, 2);
  PutWord(r, 98, f.height, 2);
  r[104] = static_cast<char>(f.comment_count >= 0 ? f.comment_count : static_cast<int>(f.comments.size()));
  r[105] = static_cast<char>(f.flags);
  Put(r, 106, f.font, 22);
  return out + r;
}

}  // namespace testsauce
