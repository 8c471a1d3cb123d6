// Choosing the profile, and the way of each file through it (profile.h).
#include "shell/profile.h"

#include <cctype>

#include "ansi/decoded_picture.h"
#include "ansi/formats.h"
#include "ansi/modern_picture.h"

namespace shell {

namespace {

// The extension of `name` upper-cased, with its dot ("" for none); a dot in
// a folder's name is no extension.
std::string ExtensionOf(const std::string& name) {
  const size_t dot = name.rfind('.');
  const size_t folder = name.find_last_of("\\/:");
  if (dot == std::string::npos || (folder != std::string::npos && folder > dot)) return {};
  std::string extension = name.substr(dot);
  for (char& c : extension) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return extension;
}

// Text files that may hold ANSI, but are no picture type of their own.
bool IsTextExtension(const std::string& extension) {
  return extension == ".ASC" || extension == ".NFO" || extension == ".DIZ";
}

}  // namespace

bool IsPictureName(const std::string& name) {
  const std::string extension = ExtensionOf(name);
  if (extension.empty() || IsTextExtension(extension)) return false;
  for (const ansi::PictureFormatInfo& info : ansi::PictureFormats()) {
    for (const char* known : info.extensions) {
      if (known == nullptr) break;
      if (extension == known) return true;
    }
  }
  return false;
}

std::string PicturePatterns() {
  std::string patterns;
  for (const ansi::PictureFormatInfo& info : ansi::PictureFormats()) {
    for (const char* known : info.extensions) {
      if (known == nullptr) break;
      if (IsTextExtension(known)) continue;
      if (!patterns.empty()) patterns += ';';
      patterns += std::string("*") + known;
    }
  }
  return patterns;
}

namespace {

Format FormatOf(const std::string& name, std::optional<ansi::SauceRecord>* sauce, uint64_t* size) {
  switch (ansi::SniffPictureFormat(name, sauce, size)) {
    case ansi::PictureFormat::Ansi:
      // ANSI drawn for iCE colours, by its name.
      return ExtensionOf(name) == ".ICE" ? Format::IceText : Format::AnsiText;
    case ansi::PictureFormat::Bin:
      return Format::Bin;
    case ansi::PictureFormat::XBin:
      return Format::XBin;
    case ansi::PictureFormat::Adf:
      return Format::Adf;
    case ansi::PictureFormat::Idf:
      return Format::Idf;
    case ansi::PictureFormat::Tundra:
      return Format::Tundra;
    case ansi::PictureFormat::PcBoard:
      return Format::PcBoard;
    case ansi::PictureFormat::Avatar:
      return Format::Avatar;
  }
  return Format::AnsiText;
}

}  // namespace

Format FormatOf(const std::string& name) { return FormatOf(name, nullptr, nullptr); }

PicturePlan Profile::PlanFor(const std::string& name) const {
  PicturePlan plan;
  std::optional<ansi::SauceRecord> sauce;
  plan.format = FormatOf(name, &sauce, &plan.file_size);
  plan.sauce = sauce.has_value();
  switch (plan.format) {
    case Format::AnsiText:
      plan.reading = ansi_reading;
      plan.viewing = ansi_viewing;
      break;
    case Format::Bin:
    case Format::XBin:
    case Format::Adf:
    case Format::Idf:
    case Format::Tundra:
    case Format::PcBoard:
    case Format::Avatar:
      plan.reading = Reading::Decoder;
      plan.viewing = Viewing::Picture;
      break;
    case Format::IceText:
      // The 1990s program never read iCE colours: the modern reading, in
      // either profile, with bright backgrounds.
      plan.reading = Reading::ModernAnsi;
      plan.viewing = Viewing::Modern;
      plan.ice = true;
      break;
  }
  // The modern profile reads ANSI text as wide as SAUCE (or --columns)
  // says; the classic profile's pictures are 80 columns, always.
  if (ansi_reading == Reading::ModernAnsi && plan.reading == Reading::ModernAnsi) {
    const ansi::ModernWidth width = ansi::ModernWidthOf(sauce, columns);
    plan.columns = width.columns;
    if (width.source.rfind("SAUCE width ", 0) == 0) plan.columns_refused = width.source;
    if (plan.columns > ansi::kModernColumns) plan.viewing = Viewing::Picture;
  }
  return plan;
}

Profile ChooseProfile(const ProgramOptions& options) {
  Profile profile;
  profile.ice = options.ice;
  profile.columns = options.columns;
  profile.classic_notes = options.classic_notes;
  if (options.modern) {
    profile.ansi_reading = Reading::ModernAnsi;
    profile.ansi_viewing = Viewing::Modern;
    profile.list_overflow = picker::ListOverflow::ShowWhatFits;
    profile.selection_packs = true;
    profile.next_picture_keys = true;
    profile.baud = options.baud;
    profile.leave_when_drawn = options.leave_when_drawn;
    profile.file_pattern = "*.*";
    profile.pictures_only = true;
  }
  return profile;
}

}  // namespace shell
