// The modern selection screen's packs: archives listed beside folders and
// entered as folders, long names (INT 21h AX=714Eh) shown in the list and,
// whole, on the status line, and the FILE_ID.DIZ of the folder or archive
// shown in a box over the title picture. The entries keep their 8.3 names:
// what the screen returns and every DOS call use them.
#pragma once

#include <string>
#include <string_view>

#include "picker/file_list.h"

namespace picker {

// The list of CurrentDir for the packs screen: its folders, its archives
// (as folders), then the files that match FileMask that are not archives;
// the long names of all of them read once.
void ReadPackEntries(uint8_t attributes);

// The entry's text in its 12 columns: its long name as CP437 characters,
// cut with a mark (10h) when it is longer.
std::string PackEntryText(const FileEntry& entry);

// The long name of the entry (as CP437 characters), "" when its 8.3 name
// is all there is.
std::string LongNameOf(const FileEntry& entry);

// A host name as CP437 characters: valid UTF-8 as the code page's character
// for it ('?' where it has none), any other byte as its own code, control
// characters as '_'.
std::string Cp437Name(std::string_view host);

// The status line's left part (columns 1-51) with the whole long name of
// the entry under the bar, or as the selection pass wrote it.
void ShowNameOnStatusLine(const FileEntry* entry);

// The FILE_ID.DIZ of CurrentDir in a double-lined box over the title
// picture (rows 1-12), or the title picture as it was when there is none.
void ShowDescription();

// Forgets the long names read (at the end of a call, and between runs).
void ForgetPackNames();

}  // namespace picker
