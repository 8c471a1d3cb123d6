// FILE of the command line as the program is given it.
//
// The program takes its file name as a DOS program would, and its existence
// test looks at the first 79 characters only. A host path may be far longer
// (an absolute path under a home directory), and a cut name could name a
// different file. So for a FILE of more than 79 characters the run starts
// in the file's folder and the program is given the file's 8.3 name alone
// (COOLAR~1.ANS): short, and never at the mercy of a folder's ~N alias,
// which shifts as other names come and go beside it. A name that
// names nothing is given as a short name that names nothing in the deepest
// folder of its path that exists, so the program says it is not found. A
// FILE of up to 79 characters is given unchanged.
#pragma once

#include <string>
#include <vector>

namespace host {

struct ProgramFile {
  std::vector<std::string> arguments;  // ParamStr(1), (2), ...
  std::string start_directory;         // C:'s current directory, "" for the viewer's own
  std::string typed;                   // FILE as the user typed it, "" without one
};

ProgramFile ProgramFileOf(const std::vector<std::string>& program_args);

// FILE of the viewer's command line: as ProgramFileOf, but with
// `folder_opens_list` (the modern profile) a FILE that names a folder the
// user may list starts the run in that folder with no FILE, so the program
// opens its selection screen there. The classic profile gives the program
// the folder, which it ends with run-time error 103.
ProgramFile ViewerFileOf(const std::vector<std::string>& program_args, bool folder_opens_list);

// The program's standard error (CP437 lines) as UTF-8 for the user's
// terminal: every byte as its CP437 glyph, but FILE where the program
// named it as it was given it, at the start of a line ("COOLAR~1.ANS: ...",
// a note on the picture) or in "File ... not found!", as the user typed it
// (as ClosingLineText shows it).
std::string NotesText(const std::string& notes, const ProgramFile& file);

// The program's closing line (CP437) as UTF-8 for the user's terminal: every
// byte as its CP437 glyph, but FILE in "File ... not found!" as the user
// typed it (a UTF-8 name as its characters, any other byte as its glyph).
std::string ClosingLineText(const std::string& message, const ProgramFile& file);

}  // namespace host
