#include "host/packs.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "ansi/diz.h"

namespace host {

namespace {

// A FILE_ID.DIZ longer than this is not a description.
constexpr uintmax_t kMaxDizBytes = 64 * 1024;

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

bool IsArchiveFile(const std::string& path) {
  struct stat st;
  return platform::IsArchiveName(std::filesystem::path(path).filename().string()) && stat(path.c_str(), &st) == 0 &&
         S_ISREG(st.st_mode);
}

std::string PackStem(const std::string& archive_name) {
  std::string lower = archive_name;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  for (std::string_view ext : {".tar.gz", ".tar.bz2", ".tar.xz", ".tar.zst", ".tar.lz"}) {
    if (lower.size() > ext.size() && lower.compare(lower.size() - ext.size(), ext.size(), ext) == 0) {
      return archive_name.substr(0, archive_name.size() - ext.size());
    }
  }
  const size_t dot = archive_name.rfind('.');
  return dot == 0 || dot == std::string::npos ? archive_name : archive_name.substr(0, dot);
}

std::string SafeComponent(const std::string& component) {
  std::string out = component;
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 0x20 || c == '\x7f') c = '_';
  }
  return out;
}

std::shared_ptr<const platform::ArchiveIndex> OpenPack(const std::string& path, std::string& why) {
  std::error_code ec;
  const std::string absolute = std::filesystem::absolute(path, ec).lexically_normal().string();
  return platform::ArchiveIndex::Cached(ec ? path : absolute, why);
}

std::optional<std::string> PackDiz(const std::string& folder_or_archive) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (IsArchiveFile(folder_or_archive)) {
    std::string why;
    auto index = OpenPack(folder_or_archive, why);
    const auto* top = index ? index->Folder("") : nullptr;
    if (!top) return std::nullopt;
    for (const auto& [name, node] : *top) {
      if (node.directory || !SameNameIgnoringCase(name, ansi::kDizName)) continue;
      auto bytes = index->Read(name, why);
      if (!bytes) return std::nullopt;
      return std::string(bytes->begin(),
                         bytes->begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(bytes->size(), kMaxDizBytes)));
    }
    return std::nullopt;
  }
  for (fs::directory_iterator it(folder_or_archive, ec), end; !ec && it != end; it.increment(ec)) {
    if (!SameNameIgnoringCase(it->path().filename().string(), ansi::kDizName)) continue;
    if (!it->is_regular_file(ec)) continue;
    std::ifstream in(it->path(), std::ios::binary);
    std::string bytes;
    bytes.resize(kMaxDizBytes);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
  }
  return std::nullopt;
}

}  // namespace host
