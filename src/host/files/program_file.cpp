#include "host/files/program_file.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "host/terminal_text.h"
#include "platform/cp437.h"
#include "platform/dos.h"

namespace host {

namespace {

// FileExists looks at no more of a name than this.
constexpr size_t kExistenceTestLength = 79;

}  // namespace

ProgramFile ProgramFileOf(const std::vector<std::string>& program_args) {
  ProgramFile file{program_args, {}, {}};
  if (program_args.empty()) return file;
  file.typed = program_args.front();
  if (file.typed.size() <= kExistenceTestLength) return file;

  const platform::DosFileSystem dos;  // C: at the viewer's own directory, as the run would have it
  std::string host_path;
  if (dos.Resolve(file.typed, host_path) == platform::dos_error::kNone) {
    std::string dos_path;
    std::string directory;
    if (dos.DosPathOf(host_path, dos_path, &directory) == platform::dos_error::kNone) {
      // The folder by its host path, only the file by its 8.3 name: the ~N
      // alias of a long folder name depends on its neighbours, which other
      // programs may change before the program opens the file.
      file.start_directory = directory;
      file.arguments.front() = dos_path.substr(dos_path.rfind('\\') + 1);
      return file;
    }
  }
  // Nothing by that name: the deepest folder of the path that exists, and a
  // name that is free in it.
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path path = fs::absolute(fs::path(file.typed), ec).lexically_normal();
  fs::path folder = path.root_path();
  std::string missing = path.filename().string();
  for (const fs::path& part : path.relative_path()) {
    if (!fs::is_directory(folder / part, ec)) {
      missing = part.string();
      break;
    }
    folder /= part;
  }
  file.start_directory = folder.string();
  file.arguments.front() = dos.UnusedAlias(file.start_directory, missing.empty() ? "_" : missing);
  return file;
}

ProgramFile ViewerFileOf(const std::vector<std::string>& program_args, bool folder_opens_list) {
  if (folder_opens_list && !program_args.empty()) {
    const std::string& typed = program_args.front();
    std::error_code ec;
    if (std::filesystem::is_directory(typed, ec) && ::access(typed.c_str(), R_OK | X_OK) == 0) {
      const std::filesystem::path folder = std::filesystem::absolute(typed, ec).lexically_normal();
      if (!ec) return ProgramFile{{}, folder.string(), typed};
    }
  }
  return ProgramFileOf(program_args);
}

std::string ClosingLineText(const std::string& message, const ProgramFile& file) {
  if (!file.arguments.empty() && message == "File " + file.arguments.front() + " not found!") {
    return "File " + SafeForTerminal(file.typed) + " not found!";
  }
  return platform::Cp437ToUtf8(message);
}

std::string NotesText(const std::string& notes, const ProgramFile& file) {
  const bool renamed = !file.arguments.empty() && file.arguments.front() != file.typed;
  const std::string named = renamed ? file.arguments.front() + ": " : std::string();
  std::string out;
  for (size_t at = 0; at < notes.size();) {
    const size_t end = std::min(notes.find('\n', at), notes.size());
    const std::string line = notes.substr(at, end - at);
    if (renamed && line.rfind(named, 0) == 0) {
      out += SafeForTerminal(file.typed) + ": " + platform::Cp437ToUtf8(line.substr(named.size()));
    } else {
      out += ClosingLineText(line, file);
    }
    if (end < notes.size()) out += '\n';
    at = end + 1;
  }
  return out;
}

}  // namespace host
