// Loading the picture of a viewing pass: the screen prepared for the display
// mode, the file read and interpreted, the result shown. The viewing pass
// composes the reading (ansi/) and the showing (viewer/) here, so that the
// interpreters never call the viewer.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/vga.h"
#include "shell/profile.h"
#include "viewer/keys.h"

namespace shell {

// Loads ViewFileName as `plan` says (its Reading) and shows it: the first
// part of a viewing pass, after the keyboard handler is installed. The
// modern reading prepares the screen as for a classic picture, reads the
// file into extended memory, names the window after the picture's SAUCE
// record and shows the picture; a picture cut at the row or size limit says
// so in one line on the standard error handle.
void LoadPlannedPicture(const PicturePlan& plan, const Profile& profile);
// The viewing keys of `plan` (its Viewing) until Esc or Enter, or with
// `picture_keys` N or P (not in the classic view, which has no such keys);
// in the modern view a picture is first played at the rate chosen, if any.
viewer::ViewEnd ViewLoadedPicture(const PicturePlan& plan, const Profile& profile, bool picture_keys = false);

// A picture loaded for export: its rows of 80 cells in the layout of text
// memory (character, attribute), at least `rows` of them, its colours, and
// the letter spacing its SAUCE record asks for (8 or 9, 0 for none).
struct LoadedPicture {
  std::vector<uint8_t> cells;
  // Cells a row (80 but for a decoded picture), the colours of the 16
  // colour numbers (8 bits a component), and the font: `font_height` bytes
  // a glyph, 256 glyphs, and 256 more for attribute bit 3 with
  // `fonts_512`; empty for the ROM font of that height.
  int columns = 80;
  std::array<platform::Rgb, 16> palette = platform::kVgaPalette;
  int font_height = 16;
  std::vector<uint8_t> font;
  bool fonts_512 = false;
  // The picture's height: a modern picture's own; a classic one is as tall
  // as its final cursor row or its lowest written row (PictureRows).
  int rows = 0;
  bool ice = false;
  int letter_dots = 0;
};

// Reads ViewFileName as `plan` says into `picture`, nothing shown (the
// screen prepared as for a view in 80x25). The buffers are allocated and
// InputLength measured.
void ReadPictureForExport(const PicturePlan& plan, const Profile& profile, LoadedPicture& picture);

// A classic picture's height in rows: the larger of the final cursor row
// and the last row that holds a written (non-zero) cell plus one; 1 to 256.
int PictureRows(const uint8_t* view_buffer, int cursor_row);

// The classic profile: prepare the text screen for DisplayMode, clear the
// ViewBuffer, read ViewFileName into the FileBuffer, interpret it, close it
// and show the picture (ShowPicture).
void LoadPicture();

}  // namespace shell
