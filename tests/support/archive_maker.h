// Small archives made by the tests themselves (libarchive's writer): a zip
// or a tar.gz of given members, and the damaged and oversized kinds.
#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

struct Member {
  std::string path;     // "sub/LOGO.ANS"; ending in "/" makes a folder entry
  std::string content;  // the bytes of a file
};

enum class ArchiveKind { Zip, TarGz };

// Writes `members` into the archive `file`; `zeros_member` adds a member of
// that many zero bytes (it compresses to almost nothing: an archive bomb).
inline void MakeArchive(const std::string& file, ArchiveKind kind, const std::vector<Member>& members,
                        const std::pair<std::string, size_t>& zeros_member = {}) {
  archive* a = archive_write_new();
  if (kind == ArchiveKind::Zip) {
    archive_write_set_format_zip(a);
  } else {
    archive_write_set_format_pax_restricted(a);
    archive_write_add_filter_gzip(a);
  }
  if (archive_write_open_filename(a, file.c_str()) != ARCHIVE_OK) throw std::runtime_error("cannot write " + file);
  auto add = [a](const std::string& path, const char* data, size_t size) {
    archive_entry* e = archive_entry_new();
    const bool folder = !path.empty() && path.back() == '/';
    archive_entry_set_pathname(e, path.c_str());
    archive_entry_set_filetype(e, folder ? AE_IFDIR : AE_IFREG);
    archive_entry_set_perm(e, folder ? 0755 : 0644);
    archive_entry_set_size(e, folder ? 0 : static_cast<la_int64_t>(size));
    archive_entry_set_mtime(e, 946684800, 0);  // 2000-01-01
    archive_write_header(a, e);
    for (size_t at = 0; !folder && at < size;) {
      la_ssize_t n = archive_write_data(a, data + at, std::min<size_t>(size - at, 1 << 16));
      if (n <= 0) break;
      at += static_cast<size_t>(n);
    }
    archive_entry_free(e);
  };
  for (const Member& m : members) add(m.path, m.content.data(), m.content.size());
  if (zeros_member.second > 0) {
    const std::string zeros(zeros_member.second, '\0');
    add(zeros_member.first, zeros.data(), zeros.size());
  }
  archive_write_close(a);
  archive_write_free(a);
}

}  // namespace testsupport
