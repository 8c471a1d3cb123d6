#include "shell/modern_info.h"

#include "ansi/modern.h"
#include "ansi/modern_picture.h"
#include "platform/cp437.h"

namespace shell {

ModernReadingInfo::ModernReadingInfo() : survey_(std::make_unique<ansi::ModernSurvey>()) {}
ModernReadingInfo::~ModernReadingInfo() = default;

uint64_t ModernReadingInfo::BytesRead() { return ansi::kModernMaxFileBytes; }

void ModernReadingInfo::Feed(const uint8_t* bytes, size_t size) { ansi::ModernSurveyBytes(*survey_, bytes, size); }

std::vector<std::string> ModernReadingInfo::Lines(const std::optional<ansi::SauceRecord>& record,
                                                  int columns_option) const {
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
