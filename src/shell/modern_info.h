// What the modern profile makes of a file's bytes, for --info: whether it
// reads them as UTF-8 (and how many characters have no CP437 glyph) and
// whether the file is terminal-style, and the width it reads ANSI text at
// when that is not 80 columns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ansi/sauce.h"

namespace ansi {
struct ModernSurvey;
}

namespace shell {

class ModernReadingInfo {
 public:
  ModernReadingInfo();
  ~ModernReadingInfo();
  // How many of a picture's first bytes the modern profile reads.
  static uint64_t BytesRead();
  // The picture's bytes in order, in pieces of any size (the SAUCE record
  // and what comes before it left out).
  void Feed(const uint8_t* bytes, size_t size);
  // Lines for --info (UTF-8 text), none for a file read as plain code page
  // 437 and 80 columns wide, nor for a picture format of its own (BIN,
  // XBin, ...: decoded the same in both profiles). `record` is the file's
  // SAUCE record, `file_name` its name (its extension tells a format), and
  // `columns_option` --columns (0 when not given).
  std::vector<std::string> Lines(const std::optional<ansi::SauceRecord>& record, std::string_view file_name,
                                 int columns_option = 0) const;

 private:
  std::unique_ptr<ansi::ModernSurvey> survey_;
  std::vector<uint8_t> head_;  // the first bytes fed, which may tell a format
};

}  // namespace shell
