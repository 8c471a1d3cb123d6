// The road of one file through the real binary, headless: the selection
// screen, a file chosen in a subdirectory, the picture viewed and left, and
// the selection screen back in that directory with the window as it was.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "picker_selection_fixture.h"
#include "support/mini_json.h"
#include "support/run_binary.h"

namespace {

namespace fs = std::filesystem;

// The character and the attribute of cell (column, row), both from 1.
int Cell(const testjson::Value& snap, int column, int row, int part) {
  const std::string& cells = snap["cells"][static_cast<size_t>(row - 1)].Str();
  return std::stoi(cells.substr(static_cast<size_t>(column - 1) * 4 + static_cast<size_t>(part) * 2, 2), nullptr, 16);
}
int CellAttr(const testjson::Value& snap, int column, int row) { return Cell(snap, column, row, 1); }

// Columns from..to of a row as CP437 bytes.
std::string Cells(const testjson::Value& snap, int row, int from = 1, int to = 80) {
  std::string s;
  for (int c = from; c <= to; ++c) s.push_back(static_cast<char>(Cell(snap, c, row, 0)));
  return s;
}

// The name in window slot `slot` (5 a row, from row 15).
std::string Slot(const testjson::Value& snap, int slot) {
  const int column = 6 + (slot % 5) * 14;
  std::string s = Cells(snap, 15 + slot / 5, column, column + 11);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

int BarSlot(const testjson::Value& snap) {
  for (int slot = 0; slot < 40; ++slot) {
    if (CellAttr(snap, 6 + (slot % 5) * 14, 15 + slot / 5) == 0x1F) return slot;
  }
  return -1;
}

TEST(SelectionBinary, TheRoadOfOneFile) {
  picker_test::TempDir dir;
  dir.File("TOP.ANS", "top\r\n");
  dir.Numbered(44, "ART");
  // A picture taller than the screen, so that Down scrolls it.
  std::string art = "\x1b[1;33mLOGO OF THE ROAD\x1b[0m\r\n";
  for (int i = 1; i < 60; ++i) art += "line " + std::to_string(i) + "\r\n";
  dir.File("ART/LOGO.ANS", art);
  const std::string prefix = (dir.path() / "snap").string();
  // In the start directory: "..", ART, TOP.ANS. In ART: "..", F01..F44,
  // LOGO.ANS: 46 entries, LOGO.ANS the last, shown after PgDn.
  const std::string keys =
      "wait:300 snap right enter wait:300 pgdn wait:100 end wait:100 right wait:100 snap enter wait:500 snap "
      "down*300 wait:100 enter wait:500 snap esc wait:500";
  const auto r = testbin::Run({"--video=headless", "--keys=" + keys, "--snapshot=" + prefix}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  auto load = [&](const std::string& suffix) { return testjson::Parse(testbin::Slurp(prefix + suffix + ".json")); };

  // 1. The first selection screen: status line, the start directory listed.
  const auto first = load("-1");
  EXPECT_EQ(Cells(first, 25, 1, 77), "PRESS F1 FOR HELP" + std::string(34, ' ') + "SPEED: [5]   MODE: [80x25]");
  EXPECT_EQ(Slot(first, 1), "ART");
  EXPECT_EQ(Slot(first, 2), "TOP.ANS");
  EXPECT_EQ(BarSlot(first), 0);

  // 2. In ART, the window scrolled down two rows, the bar on LOGO.ANS.
  const auto chosen = load("-2");
  EXPECT_EQ(Slot(chosen, 0), "F10.ANS");
  EXPECT_EQ(Slot(chosen, BarSlot(chosen)), "LOGO.ANS");
  EXPECT_NE(Cells(chosen, 13).find("\\ART\\*.ANS"), std::string::npos);

  // 3. The picture, with the viewer's own keyboard handler.
  const auto viewing = load("-3");
  EXPECT_EQ(Cells(viewing, 1, 1, 16), "LOGO OF THE ROAD");
  EXPECT_EQ(viewing["keyboard_vector"].Str(), "program");

  // 4. Back on the selection screen: in ART, scrolled as it was left, the
  //    bar on LOGO.ANS, the BIOS keyboard handler back.
  const auto back = load("-4");
  EXPECT_EQ(back["video_mode"].Int(), 3);
  EXPECT_EQ(back["keyboard_vector"].Str(), "bios");
  EXPECT_EQ(Slot(back, 0), "F10.ANS");
  ASSERT_GE(BarSlot(back), 0);
  EXPECT_EQ(BarSlot(back), BarSlot(chosen));
  EXPECT_EQ(Slot(back, BarSlot(back)), "LOGO.ANS");
  EXPECT_NE(Cells(back, 13).find("\\ART\\*.ANS"), std::string::npos);
  EXPECT_EQ(Cells(back, 25, 1, 17), "PRESS F1 FOR HELP");

  // 5. Esc on the selection screen ends the program in 80x25 text.
  const auto last = load("");
  EXPECT_EQ(last["exit_code"].Int(), 0);
  EXPECT_EQ(last["video_mode"].Int(), 3);
  EXPECT_EQ(last["rows"].Int(), 25);
}

}  // namespace
