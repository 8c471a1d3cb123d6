// The modern profile's view (see modern_view.h).
#include "viewer/modern_view.h"

#include <algorithm>
#include <cstring>

#include "ansi/modern.h"
#include "ansi/modern_picture.h"
#include "ansi/picture.h"
#include "platform/machine.h"
#include "viewer/display.h"
#include "viewer/keys.h"
#include "viewer/overview.h"
#include "viewer/playback.h"
#include "viewer/scroll_keys.h"

namespace viewer {

using platform::pc;

thread_local constinit uint32_t ModernScrollPos = 0;
thread_local constinit uint32_t PageTop = 0;
thread_local constinit uint32_t OverviewPage = 0;

namespace {

constexpr uint32_t kPageRows = 200;  // the text page: 32000 bytes
constexpr uint32_t kOverviewColumnRows = 120;
constexpr uint32_t kOverviewColumns = kOverviewPageRows / kOverviewColumnRows;

uint32_t CharHeight() { return DisplayMode == 2 ? 8 : 16; }
uint32_t ScreenRows() { return DisplayMode == 2 ? 50 : 25; }

// The text page from `top`: 200 rows of the picture.
void FillTextPage(uint32_t top) {
  PageTop = top;
  ansi::ReadModernRows(top, kPageRows, pc().TextMemory());
}

// The overview page, drawn with the classic overview's cells: each screen
// column's 120 rows are staged at the start of the ViewBuffer (free once the
// picture is in extended memory) and drawn where the drawing state stands.
void DrawOverviewPage() {
  SetOverviewMode();
  ProgramPictureDac();
  ResetOverviewState();
  const uint32_t first = OverviewPage * kOverviewPageRows;
  for (uint32_t column = 0; column < kOverviewColumns; ++column) {
    const uint32_t top = first + column * kOverviewColumnRows;
    if (top >= ansi::Modern.rows) break;
    const uint32_t rows = std::min(kOverviewColumnRows, ansi::Modern.rows - top);
    ansi::ReadModernRows(top, rows, ansi::ViewBuffer);
    DrawingState.pos = 0;
    for (uint32_t cell = 0; cell < rows * ansi::kModernColumns; ++cell) DrawOverviewCell();
    // A short last column: the drawing state to the next column's top.
    DrawingState.x = static_cast<uint16_t>((column + 1) * 160);
    DrawingState.y = 0;
  }
}

// The modern view as the viewing keys move it.
struct ModernView {
  // End and Home reach a long picture's ends quickly, and keys act meanwhile.
  static constexpr bool kQuickEnds = true;
  static uint32_t Pos() { return ModernScrollPos; }
  static void SetPos(uint32_t pos) { ModernScrollPos = pos; }
  static uint32_t Limit() { return ModernModeLimit(); }
  static bool DownAllowed() { return ModernModeLimit() > 0; }
  static void Show() { ShowModernScrollPosition(); }

  static void SwitchModeDown() {
    if (DisplayMode == 2) {
      // 80x50 to 80x25: the same rows from the same scan line; a font load
      // keeps video memory, as in the classic view.
      LoadFont8x16();
      DisplayMode = 1;
      ModernScrollPos = std::min(ModernScrollPos * 2, ModernModeLimit());
      ShowModernScrollPosition();
    }
    if (DisplayMode == 3) {
      // HiRes to 80x50, at the first row of the overview page shown.
      SetTextMode80x50();
      HideCursor();
      DisplayMode = 2;
      ModernScrollPos = std::min(OverviewPage * kOverviewPageRows * CharHeight(), ModernModeLimit());
      FillTextPage(PageTop);  // the mode set cleared it
      ShowModernScrollPosition();
    }
    scroll_keys::WaitUntilAllKeysReleased();
  }

  static void SwitchModeUp() {
    if (DisplayMode == 2) {
      // 80x50 to HiRes: the overview page that holds the top row shown.
      DisplayMode = 3;
      OverviewPage = (ModernScrollPos / 8) / kOverviewPageRows;
      DrawOverviewPage();
    }
    if (DisplayMode == 1) {
      LoadFont8x8();
      DisplayMode = 2;
      ModernScrollPos = std::min(ModernScrollPos / 2, ModernModeLimit());
      ShowModernScrollPosition();
    }
    scroll_keys::WaitUntilAllKeysReleased();
  }

  // B: the next rate of the line, and the picture played again at it.
  static void OwnKeys() {
    if (!scroll_keys::Pressed(scan::kB)) return;
    Baud = NextBaud(Baud);
    ShowBaudInTitle();
    scroll_keys::WaitUntilAllKeysReleased();
    if (Baud != 0) ReplayModernPicture();
  }

  static bool OverviewPages() { return viewer::OverviewPages() > 1; }
  static void TurnOverviewPage(int by) {
    const uint32_t page =
        by < 0 ? (OverviewPage > 0 ? OverviewPage - 1 : 0) : std::min(OverviewPage + 1, viewer::OverviewPages() - 1);
    if (page == OverviewPage) return;
    OverviewPage = page;
    DrawOverviewPage();
  }
};

}  // namespace

void PrepareModernScreen() { PrepareTextScreen(); }

uint32_t ModernModeLimit() {
  const uint32_t rows = ansi::Modern.rows;
  return rows > ScreenRows() ? (rows - ScreenRows()) * CharHeight() : 0;
}

void ShowModernScrollPosition() {
  const uint32_t height = CharHeight();
  const uint32_t row = ModernScrollPos / height;
  // The rows shown, and the one a partly scrolled screen shows below them.
  const uint32_t last = row + ScreenRows();
  if (row < PageTop || last >= PageTop + kPageRows) {
    // The new page puts the row shown in its middle, where it can move half
    // a page either way before the next copy.
    const uint32_t half = (kPageRows - ScreenRows()) / 2;
    FillTextPage(row > half ? row - half : 0);
  }
  SetScrollPosition(static_cast<uint16_t>((row - PageTop) * height + ModernScrollPos % height));
}

uint32_t OverviewPages() {
  return std::max<uint32_t>(1, (ansi::Modern.rows + kOverviewPageRows - 1) / kOverviewPageRows);
}

void ShowModernPicture() {
  // From the top; an ANSImation that addressed the screen after scrolling
  // from the screen it ended on.
  ModernScrollPos = std::min(ansi::Modern.screen_top * CharHeight(), ModernModeLimit());
  OverviewPage = std::min(ansi::Modern.screen_top / kOverviewPageRows, OverviewPages() - 1);
  IceColours = ansi::Modern.ice;
  PictureRgb = ansi::Modern.rgb;
  PictureRgbGiven = ansi::Modern.rgb_given;
  if (DisplayMode == 3) {
    DrawOverviewPage();
  } else {
    FillTextPage(0);
    if (ModernScrollPos != 0) ShowModernScrollPosition();
    ApplyPictureColours();
  }
}

ViewEnd ModernViewKeyLoop(bool picture_keys) { return scroll_keys::RunViewKeyLoop<ModernView>(picture_keys); }

void ShowPlayingModernPicture(uint32_t cursor_row) {
  if (DisplayMode == 3) {
    OverviewPage = cursor_row / kOverviewPageRows;
    DrawOverviewPage();
    return;
  }
  // The screen's rows follow the cursor as a terminal's do: down when it
  // goes below them, up when it goes above.
  const uint32_t height = CharHeight();
  uint32_t top = ModernScrollPos / height;
  if (cursor_row < top) top = cursor_row;
  if (cursor_row >= top + ScreenRows()) top = cursor_row - ScreenRows() + 1;
  // On a screen of the rows the picture was made for, not above the one its
  // text has scrolled to while the cursor is on it (a frame may have missed
  // the cursor at the bottom on its way back up to redraw the screen).
  if (const uint32_t screen_top = ansi::ModernReadingState().screen_top;
      ScreenRows() <= ansi::kModernScreenRows && cursor_row >= screen_top) {
    top = std::max(top, screen_top);
  }
  ModernScrollPos = top * height;
  ShowModernScrollPosition();
  // The rows shown (and the one below them) as drawn up to now.
  const uint32_t rows = std::min(ScreenRows() + 1, PageTop + kPageRows - top);
  ansi::ReadModernRows(top, rows, pc().TextMemory() + static_cast<size_t>(top - PageTop) * ansi::kModernRowBytes);
}

void ShowFinishedModernPicture() {
  IceColours = ansi::Modern.ice;
  if (DisplayMode == 3) {
    OverviewPage = std::min(OverviewPage, OverviewPages() - 1);
    DrawOverviewPage();
    return;
  }
  ModernScrollPos = std::min(ModernScrollPos, ModernModeLimit());
  FillTextPage(PageTop);
  ShowModernScrollPosition();
  ApplyPictureColours();
}

void ResetModernViewState() {
  ModernScrollPos = 0;
  PageTop = 0;
  OverviewPage = 0;
}

}  // namespace viewer
