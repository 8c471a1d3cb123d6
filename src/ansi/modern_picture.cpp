// Loading a picture in the modern profile.
#include "ansi/modern_picture.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "ansi/formats.h"
#include "ansi/modern.h"
#include "ansi/picture.h"
#include "platform/dos.h"

namespace ansi {

thread_local ModernPicture Modern;

namespace {

// The window: 25 rows of the ViewBuffer. Art goes down a row at a time and
// rarely far back up, so a small window moves seldom, and a file that jumps
// between distant rows costs 8000 bytes a jump, not a whole ViewBuffer.
constexpr uint32_t kWindowRows = 25;
static_assert(kWindowRows * kModernMaxColumns * 2 <= kBufferSize, "the window of the widest rows fits the ViewBuffer");
constexpr uint32_t kDosNameLength = 79;
constexpr int kNotEnoughMemory = 203;

platform::DosFileSystem& Dos() { return platform::pc().Dos(); }

void Check(int dos_error) {
  if (dos_error != platform::dos_error::kNone) platform::pc().RunError(dos_error);
}

void SeekTo(int32_t position) {
  int32_t at = 0;
  Check(Dos().Seek(FileHandle, position, 0, at));
}

// The window's rows back to extended memory (those inside the picture).
uint32_t RowBytes() { return Modern.columns * 2; }

void StoreWindow(const ModernRows& w, uint32_t max_rows) {
  if (w.top >= max_rows) return;
  const uint32_t rows = std::min(w.rows, max_rows - w.top);
  platform::pc().XmsMoveFromConventional(Modern.handle, w.top * RowBytes(), w.cells, rows * RowBytes());
}

void LoadWindow(ModernRows& w, uint32_t max_rows) {
  const uint32_t rows = std::min(w.rows, max_rows - w.top);
  std::memset(w.cells, 0, static_cast<size_t>(w.rows) * RowBytes());
  platform::pc().XmsMoveToConventional(Modern.handle, w.top * RowBytes(), w.cells, rows * RowBytes());
}

// The SAUCE record from the file's end (read into the FileBuffer), and
// where the picture's own bytes end.
uint32_t ReadRecord(int32_t size) {
  const uint32_t tail = std::min<uint32_t>(static_cast<uint32_t>(size), kSauceTailSize);
  SeekTo(size - static_cast<int32_t>(tail));
  uint32_t done = 0;
  Check(Dos().Read(FileHandle, FileBuffer, tail, done));
  Modern.sauce = ReadSauce(FileBuffer, done, static_cast<uint64_t>(size));
  return Modern.sauce ? static_cast<uint32_t>(Modern.sauce->data_end) : static_cast<uint32_t>(size);
}

// The file's bytes [0, end) through the FileBuffer in pieces, each handed
// to `take` (its size) until it returns false.
template <typename Take>
void ReadPieces(uint32_t end, Take take) {
  SeekTo(0);
  for (uint32_t at = 0; at < end;) {
    uint32_t done = 0;
    Check(Dos().Read(FileHandle, FileBuffer, std::min<uint32_t>(kBufferSize, end - at), done));
    if (done == 0 || !take(done)) break;  // the file became shorter, or the picture ended
    at += done;
  }
}

// The file's size. A file whose size the kernel does not know (/proc says
// 0, or cannot seek to its end) is read from its start to its end, one
// piece past the 8 MiB bound at most, as the classic reading simply reads it.
int32_t FileSize() {
  int32_t size = 0;
  const int seek_error = Dos().Seek(FileHandle, 0, 2, size);
  if (seek_error != platform::dos_error::kNone && seek_error != platform::dos_error::kInvalidFunction) {
    platform::pc().RunError(seek_error);
  }
  if (seek_error == platform::dos_error::kNone && size > 0) return size;
  SeekTo(0);
  uint32_t total = 0;
  for (uint32_t done = 1; done != 0 && total <= kModernMaxFileBytes;) {
    Check(Dos().Read(FileHandle, FileBuffer, kBufferSize, done));
    total += done;
  }
  return static_cast<int32_t>(total);
}

// A font name of SAUCE's list that ends in a code page's number.
bool NamesCodePage(std::string_view font_name) {
  size_t digits = 0;
  while (digits < font_name.size() &&
         std::isdigit(static_cast<unsigned char>(font_name[font_name.size() - 1 - digits]))) {
    ++digits;
  }
  return digits >= 3 && digits < font_name.size() && font_name[font_name.size() - 1 - digits] == ' ';
}

// The picture being read: the interpreter's state and window, and where
// the reading stands in the file and in the FileBuffer's piece of it.
struct Reading {
  ModernState state;
  ModernRows window;
  uint32_t end = 0;    // where the picture's bytes end
  uint32_t at = 0;     // the file offset of the piece in the FileBuffer
  uint32_t piece = 0;  // its bytes
  uint32_t used = 0;   // those of them interpreted
  uint32_t max_rows = 0;
  bool too_large = false;
  bool done = false;
};
thread_local Reading g_reading;

}  // namespace

ModernWidth ModernWidthOf(const std::optional<SauceRecord>& sauce, int columns_option) {
  ModernWidth width;
  if (columns_option > 0) {
    width.columns = std::min(static_cast<uint32_t>(columns_option), kModernMaxColumns);
    width.source = static_cast<uint32_t>(columns_option) > kModernMaxColumns
                       ? "--columns, at most " + std::to_string(kModernMaxColumns)
                       : std::string("--columns");
    return width;
  }
  // ASCII, ANSi and ANSiMation (FileType 0-2) give their width in TInfo1;
  // RIP's is in dots.
  if (!sauce || sauce->data_type != kSauceDataTypeCharacter || sauce->file_type > 2 ||
      sauce->tinfo[0] <= kModernColumns)
    return width;
  if (sauce->tinfo[0] > kModernMaxColumns) {
    width.source = "SAUCE width " + std::to_string(sauce->tinfo[0]) + " is more than " +
                   std::to_string(kModernMaxColumns) + " columns, not believed";
    return width;
  }
  width.columns = sauce->tinfo[0];
  width.source = "SAUCE width";
  return width;
}

ModernReading ModernReadingFor(const ModernSurvey& survey, std::string_view sauce_font) {
  ModernReading reading = ModernReadingOf(survey);
  if (reading.utf8 && NamesCodePage(sauce_font)) {
    ModernSurvey as_code_page = survey;
    as_code_page.invalid_utf8 = true;
    reading = ModernReadingOf(as_code_page);
  }
  return reading;
}

void BeginModernPicture(uint32_t columns) {
  platform::Machine& m = platform::pc();
  FreeModernPicture();
  Reading& r = g_reading;
  r = Reading{};

  int handle = kNoFile;
  Check(Dos().Open(std::string_view(ViewFileName).substr(0, kDosNameLength), handle));
  FileHandle = handle;
  const int32_t size = FileSize();
  r.end = ReadRecord(size);
  r.too_large = r.end > kModernMaxFileBytes;
  r.end = std::min(r.end, kModernMaxFileBytes);
  Modern.columns = std::clamp<uint32_t>(columns, 1, kModernMaxColumns);

  // As many rows as extended memory holds, up to the limit (and, for a
  // picture wider than 80 columns, up to the cells of a decoded picture).
  const size_t row_limit = Modern.columns <= kModernColumns
                               ? kModernMaxRows
                               : std::min<size_t>(kModernMaxRows, kMaxPictureCells / Modern.columns);
  r.max_rows = static_cast<uint32_t>(std::min<size_t>(row_limit, m.XmsFreeBytes() / 1024 * 1024 / RowBytes()));
  Modern.handle = r.max_rows == 0 ? 0 : m.XmsAllocate(r.max_rows * RowBytes());
  if (Modern.handle == 0) m.RunError(kNotEnoughMemory);

  // One pass over the bytes first: how the whole file is to be read.
  ModernSurvey survey;
  survey.columns = Modern.columns;
  ReadPieces(r.end, [&survey](uint32_t done) {
    ModernSurveyBytes(survey, FileBuffer, done);
    return !survey.ended;
  });

  r.state = ModernStart(
      r.max_rows,
      ModernReadingFor(survey, Modern.sauce ? std::string_view(Modern.sauce->font_name) : std::string_view()),
      Modern.columns);
  // A file whose record asks for iCE colours has bright backgrounds from
  // its first byte: a 24-bit background after SGR 5 names colour 8-15.
  r.state.ice = Modern.sauce && Modern.sauce->IceColours();
  r.window = ModernRows{ViewBuffer, 0, kWindowRows, {}, {}};
  std::memset(ViewBuffer, 0, kWindowRows * RowBytes());
  r.window.move_to = [](ModernRows& w, uint32_t row) {
    StoreWindow(w, g_reading.max_rows);
    w.top = row - row % w.rows;
    LoadWindow(w, g_reading.max_rows);
  };
  r.window.clear_kept = [](uint32_t row) {
    static constexpr uint8_t kEmptyRow[kModernMaxColumns * 2] = {};
    platform::pc().XmsMoveFromConventional(Modern.handle, row * RowBytes(), kEmptyRow, RowBytes());
  };
  SeekTo(0);
}

size_t FeedModernPicture(size_t bytes) {
  Reading& r = g_reading;
  size_t taken = 0;
  while (taken < bytes && !r.done) {
    if (r.used == r.piece) {
      r.at += r.piece;
      r.piece = r.used = 0;
      uint32_t done = 0;
      if (r.at < r.end) Check(Dos().Read(FileHandle, FileBuffer, std::min<uint32_t>(kBufferSize, r.end - r.at), done));
      if (done == 0) {  // the end, or the file became shorter
        r.done = true;
        break;
      }
      r.piece = done;
    }
    const auto n = static_cast<uint32_t>(std::min<size_t>(bytes - taken, r.piece - r.used));
    const size_t k = ModernInterpret(r.state, r.window, FileBuffer + r.used, n);
    r.used += static_cast<uint32_t>(k);
    taken += k;
    if (r.state.ended) r.done = true;
  }
  Modern.rows = r.state.height;
  return taken;
}

bool ModernPictureRead() {
  const Reading& r = g_reading;
  return r.done || (r.used == r.piece && r.at + r.piece >= r.end);
}

const ModernState& ModernReadingState() { return g_reading.state; }

void StoreModernWindow() { StoreWindow(g_reading.window, g_reading.max_rows); }

void FinishModernPicture() {
  platform::Machine& m = platform::pc();
  Reading& r = g_reading;
  StoreWindow(r.window, r.max_rows);
  CloseFileData();

  Modern.rows = r.state.height;
  Modern.screen_top = r.state.screen_drawn ? std::min(r.state.screen_top, r.state.height) : 0;
  Modern.rgb = r.state.rgb;
  Modern.rgb_given = r.state.rgb_given;
  Modern.tunes = std::move(r.state.tunes);
  Modern.tunes_dropped = r.state.tunes_dropped;
  Modern.ice = r.state.ice || (Modern.sauce && Modern.sauce->IceColours());
  if (r.state.cut || r.too_large) {
    const std::string shown_name = ViewFileName;
    m.WriteStandardError(shown_name + ": " +
                         (r.state.cut ? "the picture is cut at " + std::to_string(r.max_rows) + " rows"
                                      : std::string("only the first 8 MiB are shown")) +
                         "\n");
  }
  r.window = {};
}

void ReadModernPicture(uint32_t columns) {
  BeginModernPicture(columns);
  while (!ModernPictureRead()) FeedModernPicture(kBufferSize);
  FinishModernPicture();
}

void ReadModernRows(uint32_t first, uint32_t count, uint8_t* to) {
  if (Modern.columns == kModernColumns) return ReadWholeModernRows(first, count, to);
  std::memset(to, 0, static_cast<size_t>(count) * kModernRowBytes);
  if (Modern.handle == 0 || first >= Modern.rows) return;
  const uint32_t rows = std::min(count, Modern.rows - first);
  const uint32_t bytes = std::min(Modern.columns, kModernColumns) * 2;
  for (uint32_t r = 0; r < rows; ++r)
    platform::pc().XmsMoveToConventional(Modern.handle, (first + r) * RowBytes(), to + r * kModernRowBytes, bytes);
}

void ReadWholeModernRows(uint32_t first, uint32_t count, uint8_t* to) {
  std::memset(to, 0, static_cast<size_t>(count) * RowBytes());
  if (Modern.handle == 0 || first >= Modern.rows) return;
  const uint32_t rows = std::min(count, Modern.rows - first);
  platform::pc().XmsMoveToConventional(Modern.handle, first * RowBytes(), to, rows * RowBytes());
}

void FreeModernPicture() {
  if (Modern.handle != 0) platform::pc().XmsFree(Modern.handle);
  if (Modern.sauce) platform::pc().SetWindowTitle({});
  Modern = {};
}

}  // namespace ansi
