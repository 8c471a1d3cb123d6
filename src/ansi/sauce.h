// The SAUCE record that art tools append to a picture: 128 bytes that begin
// with "SAUCE00" at the start of the file's last 128 bytes, optionally
// preceded by a comment block ("COMNT" and 64 bytes a line) and, before
// both, the Ctrl-Z that ends the picture for programs that do not know it.
//
// Layout of the record (offsets in bytes, numbers little-endian):
//   0 "SAUCE"   5 version "00"   7 Title 35   42 Author 20   62 Group 20
//   82 Date CCYYMMDD 8   90 FileSize 4   94 DataType 1   95 FileType 1
//   96 TInfo1 2   98 TInfo2 2   100 TInfo3 2   102 TInfo4 2
//   104 Comments 1   105 TFlags 1   106 TInfoS 22 (a font name, NUL-padded)
//
// The parser takes any bytes: fields are kept as the bytes they are (no
// text is assumed), a comment count that the file cannot hold gives no
// comments, and nothing is trusted to agree with anything else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ansi {

constexpr size_t kSauceRecordSize = 128;
constexpr size_t kSauceCommentLineSize = 64;
constexpr size_t kSauceCommentIdSize = 5;  // "COMNT"

// DataType 1 (character) and FileType 1 (ANSi): the pictures this viewer shows.
constexpr uint8_t kSauceDataTypeCharacter = 1;
constexpr uint8_t kSauceFileTypeAnsi = 1;

// TFlags: bit 0 "non-blink mode" (iCE colours), bits 1-2 letter spacing.
constexpr uint8_t kSauceFlagIceColours = 0x01;
enum class LetterSpacing : uint8_t { Legacy = 0, EightDots = 1, NineDots = 2, Invalid = 3 };

struct SauceRecord {
  // Text fields as stored, trailing blanks and NULs cut: CP437 bytes.
  std::string title;
  std::string author;
  std::string group;
  std::string date;  // CCYYMMDD as stored
  uint32_t file_size = 0;
  uint8_t data_type = 0;
  uint8_t file_type = 0;
  uint16_t tinfo[4] = {0, 0, 0, 0};  // for ANSi: width, height, 0, 0
  uint8_t comment_count = 0;         // as stored; comment_lines holds those found
  uint8_t flags = 0;
  std::string font_name;  // TInfoS up to its first NUL
  std::vector<std::string> comment_lines;
  // Where the picture's own bytes end: before the Ctrl-Z (when one stands
  // right before the comment block or record), the block and the record.
  size_t data_end = 0;

  bool CharacterArt() const { return data_type == kSauceDataTypeCharacter; }
  // iCE colours apply to character pictures only.
  bool IceColours() const { return CharacterArt() && (flags & kSauceFlagIceColours) != 0; }
  LetterSpacing Spacing() const { return static_cast<LetterSpacing>((flags >> 1) & 0x03); }
};

// The most a record, its comment block and the Ctrl-Z before them take at
// the end of a file: what a reader needs of it.
constexpr size_t kSauceTailSize = 1 + kSauceCommentIdSize + 255 * kSauceCommentLineSize + kSauceRecordSize;

// The record at the end of a file of `file_size` bytes whose last
// `tail_size` bytes are at `tail` (the whole file, or at least its last
// kSauceTailSize bytes), or none when the file's last 128 bytes do not
// begin with "SAUCE00". data_end counts from the start of the file.
std::optional<SauceRecord> ReadSauce(const uint8_t *tail, size_t tail_size, uint64_t file_size);

// The lines that --info prints for a record (CP437 bytes, no line ends):
// title, author, group, date, size, type, width, height, flags, font and
// the comment lines.
std::vector<std::string> SauceInfoLines(const SauceRecord &record);

// The font a record's TInfoS names, as this viewer draws it: "IBM VGA" in
// 16 lines, "IBM VGA50" and "IBM EGA43" in 8, each in code page 437 or
// the one named after it ("IBM VGA 850"); "IBM EGA" (8x14) in 16 lines.
// `available` is false for a name the viewer has no font for (another code
// page, the Amiga fonts): that draws in the VGA's 8x16 font of code page 437.
struct SauceFont {
  int height = 16;
  int code_page = 437;
  bool available = true;
  bool exact = true;  // false: drawn in another height than named (EGA's 14)
};
SauceFont SauceFontOf(const SauceRecord &record);
// Whether a code page font of that height is built in (the ROM's 437, and
// console-data's 850, 857, 865 in 8 and 16 lines, 866 in 16).
bool CodePageFontBuiltIn(int code_page, int height);
// Its height when the viewer draws it, 0 when it cannot.
int SauceFontHeight(const SauceRecord &record);

// The record's title, author and group, those that are not empty, joined
// by " - ": what the window's title shows after the program's name.
std::string SauceWindowTitle(const SauceRecord &record);

}  // namespace ansi
