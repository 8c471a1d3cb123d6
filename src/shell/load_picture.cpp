// The Readings and Viewings of profile.h: loading a picture for a viewing
// pass (LoadPicture: prepare the screen for the display mode, clear both
// pictures, read the file, interpret it and show the result; and its modern
// counterpart), viewing it, and reading it for export.
#include "shell/load_picture.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "ansi/decoded_picture.h"
#include "ansi/interpreter.h"
#include "ansi/modern.h"
#include "ansi/modern_picture.h"
#include "ansi/picture.h"
#include "ansi/sauce.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "platform/rom_fonts.h"
#include "viewer/display.h"
#include "viewer/keys.h"
#include "viewer/modern_view.h"
#include "viewer/picture_view.h"
#include "viewer/playback.h"

namespace shell {

void LoadPicture() {
  viewer::PrepareTextScreen();
  std::memset(ansi::ViewBuffer, 0, ansi::kBufferSize);
  ansi::ReadFileData();
  ansi::InterpretAll();
  ansi::CloseFileData();
  viewer::ShowPicture();
}

namespace {

// What a classic reading met that the 1990s program does not show as
// today's art tools draw it: said in one line on the program's standard
// error once the picture is read (or refused), the picture itself left as
// the program shows it. Taken from the file's first 64000 bytes in the
// FileBuffer and, for its size and SAUCE record, what the plan read of the
// file when it told its format (the file is not opened again).
void NoteWhatTheClassicReadingMissed(const PicturePlan& plan, const std::string& unknown_sequence) {
  platform::Machine& m = platform::pc();
  std::vector<std::string> met;
  const uint64_t file_size = plan.file_size;
  if (plan.sauce) met.emplace_back("a SAUCE record");
  // The bytes the interpreter reads, up to an end of file (Ctrl-Z).
  const std::string_view bytes(reinterpret_cast<const char*>(ansi::FileBuffer), ansi::InputLength);
  const std::string_view text = bytes.substr(0, bytes.find('\x1a'));
  bool lone_line_feed = false;
  size_t carriage_returns = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) lone_line_feed = true;
    if (text[i] == '\r') ++carriage_returns;
  }
  if (lone_line_feed) met.emplace_back("LF line ends");
  if (file_size > ansi::kBufferSize) met.emplace_back("more than 64 000 bytes");
  if (carriage_returns >= 256) met.emplace_back("more than 256 rows");
  const bool ice = text.find("\x1b[?33h") != std::string_view::npos;
  if (ice) met.emplace_back("iCE colours (ESC[?33h)");
  if (!unknown_sequence.empty() && !(ice && unknown_sequence == "\x1b[?33h")) {
    met.emplace_back("a sequence it does not know");
  }
  if (met.empty()) return;
  std::string list;
  for (size_t i = 0; i < met.size(); ++i) {
    list += (i == 0 ? "" : i + 1 == met.size() ? " and " : ", ") + met[i];
  }
  m.WriteStandardError(ansi::ViewFileName + ": " + list +
                       ", which the classic profile does not show as drawn; try --modern\n");
}

// The classic reading, and what it missed said after it; also when it
// ends the program with MISSING ANSI COMMAND.
void ReadClassicPicture(const PicturePlan& plan, const Profile& profile) {
  if (!profile.classic_notes) return LoadPicture();
  try {
    LoadPicture();
  } catch (const platform::ProgramExit& exit) {
    const std::string missing = "MISSING ANSI COMMAND: ";
    if (exit.message.rfind(missing, 0) == 0) NoteWhatTheClassicReadingMissed(plan, exit.message.substr(missing.size()));
    throw;
  }
  NoteWhatTheClassicReadingMissed(plan, "");
}

// The modern reading, with --ice for every picture (and iCE colours for a
// file made for them).
void ReadModernPicture(const PicturePlan& plan, const Profile& profile) {
  ansi::ReadModernPicture(plan.columns);
  if (profile.ice || plan.ice) ansi::Modern.ice = true;
}

// A SAUCE width the modern reading did not believe, said in a line on the
// standard error handle.
void NoteRefusedWidth(const PicturePlan& plan) {
  if (!plan.columns_refused.empty())
    platform::pc().WriteStandardError(ansi::ViewFileName + ": its " + plan.columns_refused + ": read " +
                                      std::to_string(plan.columns) + " columns wide\n");
}

// The display mode the user chose, kept while a decoded picture is viewed
// in its own font (it has no 80x50 or HiRes of its own) and given back after.
thread_local constinit uint8_t ChosenDisplayMode = 0;

// A decoded picture's colours at 8 bits a component, its font (the ROM's of
// its height when it brings none) for export.
void TakeDecodedPicture(const Profile& profile, LoadedPicture& picture) {
  const ansi::DecodedPicture& p = *ansi::Decoded;
  picture.cells = p.cells;
  picture.rows = std::max(p.rows, 1);
  picture.columns = p.columns;
  picture.ice = p.ice || profile.ice;
  if (p.palette) {
    for (size_t n = 0; n < 16; ++n) {
      const platform::DacColour c = (*p.palette)[n];
      picture.palette[n] = {platform::DacLevel(c.r), platform::DacLevel(c.g), platform::DacLevel(c.b)};
    }
  }
  picture.font_height = p.font.empty() ? (p.font_height <= 8 ? 8 : 16) : p.font_height;
  if (p.font.empty()) {
    const uint8_t* rom = picture.font_height == 8 ? platform::kRomFont8x8 : platform::kRomFont8x16;
    picture.font.assign(rom, rom + 256 * picture.font_height);
  } else {
    picture.font = p.font;
  }
  picture.fonts_512 = p.fonts_512;
}

// ANSI text wider than 80 columns, read: shown as a decoded picture is
// (its width through the CRTC Offset, sideways scrolling, the overview of
// the whole width), its tunes played, in the user's font mode given back
// after it.
void ShowWideModernPicture(const Profile& profile, bool play_tunes) {
  ansi::DecodedFromModernPicture();
  if (play_tunes) viewer::PlayPictureTunes();
  const uint32_t screen_top = ansi::Modern.screen_top;
  ansi::FreeModernPicture();
  ChosenDisplayMode = viewer::DisplayMode;
  viewer::DisplayMode = 1;
  viewer::ShowDecodedPicture(profile.ice);
  // It opens on the screen the text scrolled to, as a narrower one does.
  if (screen_top != 0) {
    const auto height = static_cast<uint32_t>(std::max(platform::pc().CharHeight(), 1));
    viewer::PictureScrollPos = std::min(screen_top * height, viewer::PictureModeLimit());
    viewer::ShowPictureScrollPosition();
  }
}

}  // namespace

void LoadPlannedPicture(const PicturePlan& plan, const Profile& profile) {
  switch (plan.reading) {
    case Reading::ClassicAnsi:
      ansi::IceRendition = profile.ice;
      ReadClassicPicture(plan, profile);
      ansi::IceRendition = false;
      break;
    case Reading::ModernAnsi:
      NoteRefusedWidth(plan);
      viewer::PrepareModernScreen();
      // At a modem's rate the view reads the picture as it plays it.
      if (viewer::Baud != 0) break;
      ReadModernPicture(plan, profile);
      if (plan.viewing == Viewing::Picture) {
        ShowWideModernPicture(profile, true);
        break;
      }
      platform::pc().SetWindowTitle(ansi::Modern.sauce ? ansi::SauceWindowTitle(*ansi::Modern.sauce) : std::string());
      // A picture drawn in the 8x8 font (SAUCE "IBM VGA50", "IBM EGA43")
      // is shown in 80x50, the user's mode given back after it.
      ChosenDisplayMode = 0;
      viewer::PictureCodePage = ansi::Modern.sauce ? ansi::SauceFontOf(*ansi::Modern.sauce).code_page : 437;
      viewer::ApplyPictureFont();
      if (ansi::Modern.sauce && ansi::SauceFontHeight(*ansi::Modern.sauce) == 8 && viewer::DisplayMode == 1) {
        ChosenDisplayMode = viewer::DisplayMode;
        viewer::DisplayMode = 2;
        viewer::SetTextMode80x50();
        viewer::HideCursor();
      }
      viewer::ShowModernPicture();
      viewer::PlayPictureTunes();
      break;
    case Reading::Decoder:
      ansi::ReadDecodedPicture(profile.columns);
      ChosenDisplayMode = viewer::DisplayMode;
      viewer::DisplayMode = 1;
      viewer::ShowDecodedPicture(profile.ice);
      break;
  }
}

viewer::ViewEnd ViewLoadedPicture(const PicturePlan& plan, const Profile& profile, bool picture_keys) {
  viewer::ViewEnd end = viewer::ViewEnd::Left;
  switch (plan.viewing) {
    case Viewing::Classic:
      viewer::ViewKeyLoop();
      break;
    case Viewing::Modern:
      // Esc or Enter while it plays leaves the picture at once.
      if (viewer::Baud != 0 && !viewer::PlayModernPicture(profile.ice, plan.columns)) break;
      if (profile.leave_when_drawn) platform::pc().Halt(0);
      end = viewer::ModernViewKeyLoop(picture_keys);
      viewer::PictureCodePage = 437;
      if (ChosenDisplayMode != 0) viewer::DisplayMode = ChosenDisplayMode;
      ChosenDisplayMode = 0;
      break;
    case Viewing::Picture:
      // Wide ANSI text at a modem's rate: played in the modern view (its
      // first 80 columns), then shown whole.
      if (plan.reading == Reading::ModernAnsi && viewer::Baud != 0) {
        if (!viewer::PlayModernPicture(profile.ice || plan.ice, plan.columns)) {
          ansi::FreeModernPicture();
          break;
        }
        ShowWideModernPicture(profile, false);
      }
      if (profile.leave_when_drawn && plan.reading == Reading::ModernAnsi) platform::pc().Halt(0);
      end = viewer::PictureViewKeyLoop(picture_keys);
      viewer::DisplayMode = ChosenDisplayMode;
      platform::pc().SetWindowTitle({});
      ansi::FreeDecodedPicture();
      viewer::ResetPictureViewState();
      break;
  }
  return end;
}

int PictureRows(const uint8_t* view_buffer, int cursor_row) {
  constexpr int kMaxPictureRows = 256;
  int last_written = -1;
  for (int r = kMaxPictureRows - 1; r >= 0 && last_written < 0; --r) {
    const uint8_t* row = view_buffer + r * ansi::kRowBytes;
    if (std::any_of(row, row + ansi::kRowBytes, [](uint8_t b) { return b != 0; })) last_written = r;
  }
  return std::clamp(std::max(cursor_row, last_written + 1), 1, kMaxPictureRows);
}

void ReadPictureForExport(const PicturePlan& plan, const Profile& profile, LoadedPicture& picture) {
  picture.ice = profile.ice;
  switch (plan.reading) {
    case Reading::ClassicAnsi:
      ansi::IceRendition = profile.ice;
      ReadClassicPicture(plan, profile);
      ansi::IceRendition = false;
      picture.rows = PictureRows(ansi::ViewBuffer, ansi::CursorRow);
      // The picture's rows only: the rest of the buffer is never drawn.
      picture.cells.assign(ansi::ViewBuffer,
                           ansi::ViewBuffer + static_cast<size_t>(picture.rows) * static_cast<size_t>(ansi::kRowBytes));
      break;
    case Reading::ModernAnsi:
      NoteRefusedWidth(plan);
      viewer::PrepareModernScreen();
      ReadModernPicture(plan, profile);
      picture.rows = static_cast<int>(std::max<uint32_t>(ansi::Modern.rows, 1));
      picture.columns = static_cast<int>(ansi::Modern.columns);
      picture.cells.resize(static_cast<size_t>(picture.rows) * ansi::Modern.columns * 2);
      ansi::ReadWholeModernRows(0, static_cast<uint32_t>(picture.rows), picture.cells.data());
      picture.ice = ansi::Modern.ice;
      if (ansi::Modern.sauce && ansi::SauceFontOf(*ansi::Modern.sauce).available) {
        // The font SAUCE names: its height, its code page.
        const ansi::SauceFont font = ansi::SauceFontOf(*ansi::Modern.sauce);
        const uint8_t* glyphs = font.code_page == 437
                                    ? (font.height == 8 ? platform::kRomFont8x8 : platform::kRomFont8x16)
                                    : platform::CodePageGlyphs(font.code_page, font.height);
        if (glyphs != nullptr) {
          picture.font_height = font.height;
          picture.font.assign(glyphs, glyphs + 256 * font.height);
        }
      }
      for (size_t n = 0; n < 16; ++n) {
        if ((ansi::Modern.rgb_given >> n & 1) == 0) continue;
        const platform::Rgb c = ansi::Modern.rgb[n];  // as the DAC shows it, at 6 bits
        picture.palette[n] = {platform::DacLevel(static_cast<uint8_t>(c.r >> 2)),
                              platform::DacLevel(static_cast<uint8_t>(c.g >> 2)),
                              platform::DacLevel(static_cast<uint8_t>(c.b >> 2))};
      }
      if (ansi::Modern.sauce && ansi::Modern.sauce->CharacterArt()) {
        const ansi::LetterSpacing spacing = ansi::Modern.sauce->Spacing();
        picture.letter_dots = spacing == ansi::LetterSpacing::EightDots  ? 8
                              : spacing == ansi::LetterSpacing::NineDots ? 9
                                                                         : 0;
      }
      break;
    case Reading::Decoder:
      ansi::ReadDecodedPicture(profile.columns);
      TakeDecodedPicture(profile, picture);
      ansi::FreeDecodedPicture();
      break;
  }
}

}  // namespace shell
