// The profile: how this run reads and shows pictures. It is chosen once, at
// the program's entry (ChooseProfile, from what the command line asked),
// and handed as one object to every pass that loads, views or exports a
// picture. Nothing below the shell tests a profile flag: each part receives
// what the profile decided for it (the selection screen its ListOverflow,
// the viewer the key loop the shell runs, the interpreters the file).
//
// A file goes its way through a PicturePlan, made by Profile::PlanFor:
//
//   file name --FormatOf--> Format --PlanFor (the profile)--> Reading + Viewing
//       Reading:  how its bytes become cells  (shell/load_picture.cpp: LoadPlannedPicture,
//                                              ReadPictureForExport)
//       Viewing:  which key loop shows them   (shell/load_picture.cpp: ViewLoadedPicture)
//
// Where the next things plug in:
//   - a picture format of its own (BIN, XBin, ADF, ...): a case of Format,
//     how FormatOf knows it, a case of Reading with its decoder (outside the
//     ANSI interpreters: the classic interpreter only ever reads ANSI text),
//     and PlanFor's case for it, the same in both profiles; then the
//     Reading's case in LoadPlannedPicture and ReadPictureForExport.
//   - a way of viewing (playback at a modem's speed, ...): a case of Viewing,
//     the choice in PlanFor (from a field of the Profile set by
//     ChooseProfile), its case in ViewLoadedPicture.
//   - an option of the command line that changes a profile: a field of
//     ProgramOptions (the words of the command line, host/options.cpp fills
//     it), and what it decides, as a field of Profile set in ChooseProfile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "picker/pick_file.h"

namespace shell {

// What the command line asked of the program: the modern profile
// (--modern) and iCE colours for every picture (--ice).
struct ProgramOptions {
  bool modern = false;
  bool ice = false;
  int columns = 0;  // --columns=N: the width of a BIN (or text-format) picture
  // Modem-speed playback in the modern profile (--baud): bits a second, 0
  // at once; and leaving the picture once it is drawn (--render-frames).
  uint32_t baud = 0;
  bool leave_when_drawn = false;
  // The line after a classic reading that met what it does not show as
  // drawn (a SAUCE record, LF line ends, ...); a batch export goes without.
  bool classic_notes = true;
};

// What a file holds, as far as reading it goes.
enum class Format : uint8_t {
  AnsiText,  // ANSI escape sequences in CP437 text (*.ANS), and any file no other format claims
  // The formats of ansi/formats.h, each read by a decoder of its own.
  Bin,
  XBin,
  Adf,
  Idf,
  Tundra,
  PcBoard,
  Avatar,
  IceText,  // ANSI text drawn for iCE colours (*.ICE): today's art, read the modern way in either profile
};

// What the program takes for a picture by its name, from the one list of
// formats and their extensions (ansi/formats.h): the modern selection
// screen's patterns, batch export and the web page's examples read it.
// True when `name` (a DOS or host name) ends in the extension of a format.
bool IsPictureName(const std::string& name);
// The DOS patterns of the picture types, separated by ';' ("*.ANS;*.ICE;
// *.BIN;..."): what the modern selection screen lists for its *.*. The
// extensions of text files that may hold ANSI (.ASC, .NFO, .DIZ) are left to
// a pattern typed on the screen.
std::string PicturePatterns();

// How a picture's bytes become cells, and what happens where they do not
// fit.
enum class Reading : uint8_t {
  // The specified program (ansi/interpreter, ansi/files): the file's first
  // 64000 bytes into the ViewBuffer with an 8-bit cursor; what lies beyond
  // is not read, rows past 255 wrap to the top, an unknown sequence ends
  // the program with MISSING ANSI COMMAND. With the profile's `ice`, SGR 5
  // also sets attribute bit 7 (ansi::IceRendition), as iCE art means it.
  ClassicAnsi,
  // The modern interpreter (ansi/modern, ansi/modern_picture): up to 8 MiB
  // into extended memory, 10 000 rows, SAUCE read; what is cut is said in a
  // line on standard error, nothing ends the program.
  ModernAnsi,
  // A decoder of the picture's format (ansi/formats, ansi/decoded_picture):
  // the whole file (up to 8 MiB) into cells, colours and a font, which the
  // viewing pass programs into the VGA; the same in both profiles.
  Decoder,
};

// Which key loop shows the cells of a Reading.
enum class Viewing : uint8_t {
  Classic,  // viewer/keys ViewKeyLoop: the 200-row text page in the ViewBuffer's layout
  Modern,   // viewer/modern_view ModernViewKeyLoop: rows paged in from extended memory
  Picture,  // viewer/picture_view PictureViewKeyLoop: a decoded picture of any width, on its own VGA setup
            // (also ANSI text of the modern profile wider than 80 columns, once read)
};

// One file's way through a viewing pass or an export.
struct PicturePlan {
  Format format = Format::AnsiText;
  Reading reading = Reading::ClassicAnsi;
  Viewing viewing = Viewing::Classic;
  bool ice = false;  // iCE colours whatever the picture asks (a *.ICE file)
  // The width the modern reading reads ANSI text at: 80, or in the modern
  // profile the width of SAUCE or --columns (ansi::ModernWidthOf). A
  // picture wider than 80 is viewed as a decoded one (Viewing::Picture).
  uint32_t columns = 80;
  // Why a SAUCE width was not taken ("SAUCE width 65535 is more than 1000
  // columns, not believed"), said when the picture is read; else empty.
  std::string columns_refused;
  // The file's length and whether it ends in a SAUCE record, as its format
  // was told from them (0 and false when it could not be opened).
  uint64_t file_size = 0;
  bool sauce = false;
};

// The file's format: from its SAUCE record, then its name's extension,
// then its first bytes (ansi::SniffPictureFormat, through DOS).
Format FormatOf(const std::string& name);

struct Profile {
  // How ANSI text is read and viewed: the specified interpreter and view,
  // or the modern ones (--modern).
  Reading ansi_reading = Reading::ClassicAnsi;
  Viewing ansi_viewing = Viewing::Classic;
  // iCE colours for every picture (--ice): attribute bit 7 is a bright
  // background, whatever the picture asks (and the classic reading sets it
  // for SGR 5).
  bool ice = false;
  // The width of pictures that have one (BIN, the text formats), from
  // --columns; 0: the file's own.
  int columns = 0;
  // After a classic reading, a line on the program's standard error that
  // names what it met and does not show as drawn, suggesting --modern.
  bool classic_notes = true;
  // A folder whose list outgrows the heap on the selection screen's first
  // read: the specified screen gives up; the modern profile shows what fits.
  picker::ListOverflow list_overflow = picker::ListOverflow::GiveUp;
  // The modern screen also lists archives as folders, shows long names and
  // the folder's FILE_ID.DIZ (picker/packs.h); the specified one lists 8.3
  // names only.
  bool selection_packs = false;
  // N and P while viewing from the selection screen: the next or the
  // previous picture of the folder, without the list in between.
  bool next_picture_keys = false;
  // The modern view draws a picture as it arrived over a modem at this
  // rate to begin with (B changes it while viewing; 0: at once), and ends
  // the view once the picture is drawn when leave_when_drawn is set.
  uint32_t baud = 0;
  bool leave_when_drawn = false;
  // The selection screen's file pattern while none was typed: the
  // specified *.ANS, or *.* (the modern profile), which then lists the
  // pictures of every type the program reads (IsPictureName) and the folders.
  std::string file_pattern = "*.ANS";
  bool pictures_only = false;

  // How the file named `name` (a DOS name) is read and viewed.
  PicturePlan PlanFor(const std::string& name) const;
};

// The profile of a run: the classic one (the specified program, the
// default) unless the command line asks for the modern one.
Profile ChooseProfile(const ProgramOptions& options);

}  // namespace shell
