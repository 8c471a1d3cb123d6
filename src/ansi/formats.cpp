// The table of formats, how a file's format is found, and a whole file
// decoded.
#include "ansi/formats.h"

#include <algorithm>
#include <cctype>

namespace ansi {

namespace {

// SAUCE's DataType and, for character pictures, FileType numbers (the
// SAUCE description, "DataType" and "FileType").
constexpr uint8_t kDataTypeCharacter = 1, kDataTypeBinaryText = 5, kDataTypeXBin = 6;
constexpr uint8_t kFileTypeAscii = 0, kFileTypeAnsi = 1, kFileTypeAnsimation = 2, kFileTypePcBoard = 4,
                  kFileTypeAvatar = 5, kFileTypeTundra = 8;

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

bool StartsWith(std::span<const uint8_t> head, std::string_view prefix) {
  return head.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), head.begin(),
                                                    [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; });
}

}  // namespace

const std::vector<PictureFormatInfo>& PictureFormats() {
  static const std::vector<PictureFormatInfo> formats = {
      {PictureFormat::Ansi, "ANSI", {".ANS", ".ICE", ".ASC", ".NFO", ".DIZ", nullptr}},
      {PictureFormat::Bin, "BIN", {".BIN", nullptr}},
      {PictureFormat::XBin, "XBin", {".XB", nullptr}},
      {PictureFormat::Adf, "Artworx ADF", {".ADF", nullptr}},
      {PictureFormat::Idf, "iCE Draw IDF", {".IDF", nullptr}},
      {PictureFormat::Tundra, "TundraDraw", {".TND", nullptr}},
      {PictureFormat::PcBoard, "PCBoard", {".PCB", nullptr}},
      {PictureFormat::Avatar, "Avatar", {".AVT", nullptr}},
  };
  return formats;
}

const PictureFormatInfo& FormatInfo(PictureFormat format) {
  for (const PictureFormatInfo& info : PictureFormats())
    if (info.format == format) return info;
  return PictureFormats().front();
}

PictureFormat DetectPictureFormat(std::span<const uint8_t> head, const std::optional<SauceRecord>& sauce,
                                  std::string_view file_name) {
  if (sauce) {
    if (sauce->data_type == kDataTypeBinaryText) return PictureFormat::Bin;
    if (sauce->data_type == kDataTypeXBin) return PictureFormat::XBin;
    if (sauce->data_type == kDataTypeCharacter) {
      switch (sauce->file_type) {
        case kFileTypePcBoard:
          return PictureFormat::PcBoard;
        case kFileTypeAvatar:
          return PictureFormat::Avatar;
        case kFileTypeTundra:
          return PictureFormat::Tundra;
        case kFileTypeAscii:
        case kFileTypeAnsi:
        case kFileTypeAnsimation:
        default:
          // An ADF or IDF saved with a record of character type keeps its own
          // layout: the extension or the signature says which.
          break;
      }
    }
  }
  const size_t dot = file_name.find_last_of('.');
  const size_t slash = file_name.find_last_of("/\\");
  if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
    const std::string extension = Upper(file_name.substr(dot));
    for (const PictureFormatInfo& info : PictureFormats())
      for (const char* e : info.extensions)
        if (e != nullptr && extension == e) return info.format;
  }
  if (StartsWith(head, "XBIN\x1A")) return PictureFormat::XBin;
  if (StartsWith(head, "\x18TUNDRA24")) return PictureFormat::Tundra;
  if (StartsWith(head,
                 "\x04"
                 "1.4"))
    return PictureFormat::Idf;
  return PictureFormat::Ansi;
}

int SauceColumns(const SauceRecord& sauce, PictureFormat format) {
  int columns = 0;
  switch (format) {
    case PictureFormat::Bin:
      if (sauce.data_type == kDataTypeBinaryText) columns = sauce.file_type * 2;
      break;
    case PictureFormat::Ansi:
    case PictureFormat::PcBoard:
    case PictureFormat::Avatar:
    case PictureFormat::Tundra:
      if (sauce.data_type == kDataTypeCharacter) columns = sauce.tinfo[0];
      break;
    default:
      break;  // the others keep their width in their own header
  }
  return std::min(columns, kMaxPictureColumns);
}

DecodeResult DecodePictureFile(std::span<const uint8_t> file, std::string_view file_name, int columns) {
  const std::optional<SauceRecord> sauce = ReadSauce(file.data(), file.size(), file.size());
  const std::span<const uint8_t> data = sauce ? file.first(std::min(sauce->data_end, file.size())) : file;
  const PictureFormat format = DetectPictureFormat(data.first(std::min<size_t>(data.size(), 16)), sauce, file_name);
  if (columns <= 0 && sauce) columns = SauceColumns(*sauce, format);
  DecodeResult result;
  switch (format) {
    case PictureFormat::Bin:
      result = DecodeBin(data, columns);
      break;
    case PictureFormat::XBin:
      result = DecodeXBin(data);
      break;
    case PictureFormat::Adf:
      result = DecodeAdf(data);
      break;
    case PictureFormat::Idf:
      result = DecodeIdf(data);
      break;
    case PictureFormat::Tundra:
      result = DecodeTundra(data, columns);
      break;
    case PictureFormat::PcBoard:
      result = DecodePcBoard(data, columns);
      break;
    case PictureFormat::Avatar:
      result = DecodeAvatar(data, columns);
      break;
    case PictureFormat::Ansi:
      return {std::nullopt, "ANSI text is read by the interpreters"};
  }
  // SAUCE's non-blink flag (TFlags bit 0) for the formats that do not say.
  if (result.picture && sauce && (sauce->flags & kSauceFlagIceColours) != 0 &&
      (sauce->data_type == kDataTypeCharacter || sauce->data_type == kDataTypeBinaryText))
    result.picture->ice = true;
  return result;
}

}  // namespace ansi
