// Modem-speed playback (see playback.h).
#include "viewer/playback.h"

#include <string>

#include "ansi/modern.h"
#include "ansi/modern_picture.h"
#include "ansi/music.h"
#include "ansi/sauce.h"
#include "platform/machine.h"
#include "viewer/display.h"
#include "viewer/keys.h"
#include "viewer/modern_view.h"
#include "viewer/music.h"
#include "viewer/scroll_keys.h"

namespace viewer {

using platform::pc;
using platform::Ticks;

thread_local uint32_t Baud = 0;

namespace {

constexpr uint32_t kBaudCycle[] = {2400, 9600, 38400, 115200};
constexpr int64_t kBitsAByte = 10;  // start bit, eight data bits, stop bit
// The overview is drawn afresh at most this often while a picture plays.
constexpr Ticks kOverviewRedraw = 100 * platform::kMillisecond;
// Space and the rate "off" read the rest in pieces this large.
constexpr size_t kRestPiece = 64000;

thread_local size_t g_next_tune = 0;  // the first tune of the picture not yet queued
thread_local bool g_ice = false;      // --ice for the picture played

// Tunes the interpreter has met since the last call, queued.
void QueueNewTunes() {
  const auto& tunes = ansi::ModernReadingState().tunes;
  for (; g_next_tune < tunes.size(); ++g_next_tune) PlayTune(ansi::TuneMusic(tunes[g_next_tune].text));
}

// The rest of the picture at once, its tunes queued.
void DrawTheRest() {
  while (!ansi::ModernPictureRead() && ansi::FeedModernPicture(kRestPiece) > 0) QueueNewTunes();
  QueueNewTunes();
}

// The screen brought up to what the cursor has drawn.
void ShowDrawn() {
  ansi::StoreModernWindow();
  ShowPlayingModernPicture(ansi::ModernReadingState().row);
}

// Plays until the picture is read; false when Esc or Enter left it.
bool Play() {
  platform::Machine& m = pc();
  Ticks start = m.Now();
  int64_t fed = 0;  // bytes since `start`
  bool changed = false;
  Ticks shown = start;
  while (!ansi::ModernPictureRead()) {
    if (scroll_keys::KeyDown(scan::kEsc) || scroll_keys::KeyDown(scan::kEnter)) return false;
    if (scroll_keys::Pressed(scan::kSpace)) break;
    if (scroll_keys::Pressed(scan::kB)) {
      Baud = NextBaud(Baud);
      ShowBaudInTitle();
      scroll_keys::WaitUntilAllKeysReleased();
      if (Baud == 0) break;
      start = m.Now();
      fed = 0;
    }
    if (MusicHoldsPicture()) {
      // The line waits with the picture: it goes on from here at its rate.
      start = m.Now();
      fed = 0;
    } else {
      const int64_t due = (m.Now() - start) * Baud / (kBitsAByte * platform::kSecond);
      while (fed < due && !MusicHoldsPicture()) {
        if (ansi::FeedModernPicture(1) == 0) break;
        ++fed;
        changed = true;
        QueueNewTunes();
      }
    }
    const Ticks now = m.Now();
    const Ticks period = DisplayMode == 3 ? kOverviewRedraw : m.FramePeriod();
    if (changed && now - shown >= period) {
      ShowDrawn();
      shown = now;
      changed = false;
    }
    m.Delay(1);
  }
  // Read to its end: the screen as the last bytes left it, whether or not
  // a frame was due since.
  if (changed && ansi::ModernPictureRead()) ShowDrawn();
  DrawTheRest();
  return true;
}

}  // namespace

uint32_t NextBaud(uint32_t baud) {
  for (const uint32_t rate : kBaudCycle) {
    if (rate > baud) return rate;
  }
  return 0;
}

void ShowBaudInTitle() {
  std::string title = ansi::Modern.sauce ? ansi::SauceWindowTitle(*ansi::Modern.sauce) : std::string();
  if (Baud != 0) title += (title.empty() ? "" : " - ") + std::to_string(Baud) + " bit/s";
  pc().SetWindowTitle(title);
}

bool PlayModernPicture(bool ice, uint32_t columns) {
  g_ice = ice;
  StopMusic();
  PrepareModernScreen();
  ansi::BeginModernPicture(columns);
  g_next_tune = 0;
  ShowBaudInTitle();
  ShowModernPicture();  // empty as yet
  const bool stayed = Play();
  ansi::FinishModernPicture();
  if (ice) ansi::Modern.ice = true;
  ShowFinishedModernPicture();
  return stayed;
}

// (At the width the last one was read at.)
bool ReplayModernPicture() { return PlayModernPicture(g_ice, ansi::Modern.columns); }

void PlayPictureTunes() {
  for (const ansi::ModernTune& tune : ansi::Modern.tunes) PlayTune(ansi::TuneMusic(tune.text));
}

}  // namespace viewer
