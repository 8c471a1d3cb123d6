#include "host/snapshot.h"

#include <cstdio>

#include "platform/cp437.h"
#include "platform/vga.h"

namespace host {

using platform::CrtcRegister;
namespace bda = platform::bda;

namespace {

void AppendJsonString(std::string& out, std::string_view utf8) {
  out.push_back('"');
  for (const char ch : utf8) {
    const auto b = static_cast<uint8_t>(ch);
    if (ch == '"' || ch == '\\') {
      out.push_back('\\');
      out.push_back(ch);
    } else if (b < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", b);
      out += buf;
    } else {
      out.push_back(ch);
    }
  }
  out.push_back('"');
}

}  // namespace

namespace {

std::string JsonNumber(long v) { return std::to_string(v); }

// The colours of the 16 colour numbers as the palette registers and the DAC
// show them: ["#RRGGBB", ...].
std::string PaletteJson(const platform::Machine& m) {
  std::string palette = "[";
  const std::array<platform::Rgb, 16> colours = platform::ShownColours(m);
  for (size_t i = 0; i < colours.size(); ++i) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%s\"#%02X%02X%02X\"", i > 0 ? ", " : "", colours[i].r, colours[i].g, colours[i].b);
    palette += buf;
  }
  return palette + "]";
}

// The rows the CRTC shows: from the start address on, 80 cells a row, the
// rows Offset x 2 characters apart, the address wrapping in the 32 KiB text
// window; as text (`text`) and as hex cells (`cells`), a string a row.
void ShownRowsJson(const platform::Machine& m, const platform::TextScanOut& scan_out, std::string& text,
                   std::string& cells) {
  const int rows = m.TextRows();
  text = "[";
  cells = "[";
  if (m.TextMode()) {
    const uint8_t* memory = m.TextMemory();
    for (int r = 0; r < rows; ++r) {
      std::string line;
      std::string hex;
      for (int c = 0; c < platform::kTextColumns; ++c) {
        const size_t at =
            (size_t{scan_out.start} + size_t{scan_out.row_stride} * static_cast<size_t>(r) + static_cast<size_t>(c)) *
            2 % platform::kTextMemorySize;
        const uint8_t ch = memory[at];
        const uint8_t attr = memory[at + 1];
        platform::AppendGlyphUtf8(line, ch);
        char buf[8];
        std::snprintf(buf, sizeof buf, "%02X%02X", ch, attr);
        hex += buf;
      }
      const char* sep = r + 1 < rows ? ",\n    " : "\n  ";
      if (r == 0) {
        text += "\n    ";
        cells += "\n    ";
      }
      AppendJsonString(text, line);
      AppendJsonString(cells, hex);
      text += sep;
      cells += sep;
    }
  }
  text += "]";
  cells += "]";
}

// [[a, b], ...]
std::string PairsJson(const std::vector<std::pair<int, int>>& list) {
  std::string json = "[";
  for (size_t i = 0; i < list.size(); ++i) {
    if (i > 0) json += ", ";
    json += "[" + JsonNumber(list[i].first) + ", " + JsonNumber(list[i].second) + "]";
  }
  return json + "]";
}

}  // namespace

std::string SnapshotJson(const platform::Machine& m, std::optional<int> exit_code) {
  std::string out = "{\n";
  auto field = [&](const char* name, const std::string& value, bool last = false) {
    out += "  \"";
    out += name;
    out += "\": ";
    out += value;
    out += last ? "\n" : ",\n";
  };
  const auto number = JsonNumber;
  auto boolean = [](bool v) { return std::string(v ? "true" : "false"); };

  const platform::TextScanOut scan_out = platform::ReadTextScanOut(m);
  field("video_mode", number(m.VideoMode()));
  field("rows", number(m.TextRows()));
  field("char_height", number(m.BdaWord(bda::kCharHeight)));
  field("crtc_start", number(m.CrtcStartAddress()));
  field("preset_row_scan", number(m.Crtc(CrtcRegister::PresetRowScan)));
  field("bda_regen_start", number(m.BdaWord(bda::kRegenStart)));
  field("cursor_visible", boolean(m.TextMode() && scan_out.cursor_shown));
  field("blink_enabled", boolean(scan_out.blink_enabled));
  // What the picture is drawn in: the colours, the character height of the
  // font (CRTC 09h), and whether attribute bit 3 selects a second font.
  field("palette", PaletteJson(m));
  field("font_height", number(scan_out.char_height));
  field("fonts_512", boolean(scan_out.font_offset[0] != scan_out.font_offset[1]));
  field("pel_panning", number(scan_out.pel_panning));
  field("row_stride", number(static_cast<long>(scan_out.row_stride)));
  const auto [cursor_row, cursor_col] = m.CursorPosition();
  field("cursor", "[" + number(cursor_row) + ", " + number(cursor_col) + "]");
  field("keyboard_vector",
        m.GetIntVec(platform::kKeyboardVector) == m.BiosKeyboardHandler() ? "\"bios\"" : "\"program\"");
  field("numlock", boolean((m.BdaByte(bda::kKeyboardFlags) & platform::kNumLockFlag) != 0));
  std::string title;
  AppendJsonString(title, platform::Cp437ToUtf8(m.WindowTitle()));
  field("window_title", title);

  std::string text;
  std::string cells;
  ShownRowsJson(m, scan_out, text, cells);
  field("text", text);
  field("cells", cells);

  field("beeps", PairsJson(m.Beeps()));
  field("speaker", PairsJson(m.SpeakerRecord()));
  field("time_ms", number(static_cast<long>(m.Now() / platform::kMillisecond)));
  field("exit_code", exit_code ? number(*exit_code) : std::string("null"), true);
  out += "}\n";
  return out;
}

}  // namespace host
