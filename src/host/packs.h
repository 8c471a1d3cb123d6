// Packs on the host side: archives among the files and folders a user
// names (batch export, --info, the gallery), their pictures, their
// FILE_ID.DIZ, and names from them made safe for the output folder.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/archive.h"

namespace host {

// A regular file whose name is that of an archive the DOS layer enters.
bool IsArchiveFile(const std::string& path);

// The name of a pack's folder of PNGs: the archive's name less its archive
// extension ("pack.zip" -> "pack", "art.tar.gz" -> "art").
std::string PackStem(const std::string& archive_name);

// One component of a path from an archive or a folder as a name in the
// output folder: control characters (and DEL) as '_', so that no name there
// holds a byte a terminal or a shell would act on. "." and ".." never come
// here (the archive reader leaves them out).
std::string SafeComponent(const std::string& component);

// The archive at `path` (kept for the process as the DOS layer keeps it);
// null and `why` when it cannot be read.
std::shared_ptr<const platform::ArchiveIndex> OpenPack(const std::string& path, std::string& why);

// The FILE_ID.DIZ (any case) at the top of a folder or an archive, its
// bytes; none when there is none.
std::optional<std::string> PackDiz(const std::string& folder_or_archive);

}  // namespace host
