#include "shell/modern_info.h"

#include <algorithm>

#include "ansi/formats.h"
#include "ansi/modern.h"
#include "ansi/modern_picture.h"
#include "platform/cp437.h"

namespace shell {

ModernReadingInfo::ModernReadingInfo() : survey_(std::make_unique<ansi::ModernSurvey>()) {}
ModernReadingInfo::~ModernReadingInfo() = default;

uint64_t ModernReadingInfo::BytesRead() { return ansi::kModernMaxFileBytes; }

void ModernReadingInfo::Feed(const uint8_t* bytes, size_t size) {
  constexpr size_t kHeadBytes = 64;  // more than any format's signature
  head_.insert(head_.end(), bytes, bytes + std::min(size, kHeadBytes - std::min(head_.size(), kHeadBytes)));
  ansi::ModernSurveyBytes(*survey_, bytes, size);
}

std::vector<std::string> ModernReadingInfo::Lines(const std::optional<ansi::SauceRecord>& record,
                                                  std::string_view file_name, int columns_option) const {
  if (ansi::DetectPictureFormat(head_, record, file_name) != ansi::PictureFormat::Ansi) return {};
  const ansi::ModernReading reading =
      ansi::ModernReadingFor(*survey_, record ? std::string_view(record->font_name) : std::string_view());
  std::vector<std::string> lines;
  if (const ansi::ModernWidth width = ansi::ModernWidthOf(record, columns_option); !width.source.empty()) {
    lines.push_back("--modern reads it " + std::to_string(width.columns) + " columns wide (" + width.source + ")");
  }
  if (reading.utf8) {
    std::string line = "--modern reads UTF-8: " + std::to_string(survey_->substitutes) +
                       (survey_->substitutes == 1 ? " character" : " characters") + " without a CP437 glyph";
    if (survey_->substitutes > 0) {
      line += ", shown as ";
      platform::AppendGlyphUtf8(line, ansi::kModernSubstitute);
    }
    lines.push_back(line);
  }
  if (reading.terminal_style) lines.push_back("--modern reads terminal-style line ends: a full row's line end ends it");
  return lines;
}

}  // namespace shell
