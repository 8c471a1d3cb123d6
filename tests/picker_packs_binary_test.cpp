// The modern selection screen's packs, as a user meets them in the binary:
// long names cut in the list and whole on the status line, an archive
// listed beside the folders and entered with Enter, its FILE_ID.DIZ in a box
// over the title, a picture in it viewed, ".." leaving it; and the classic
// screen on the same folder as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/archive_maker.h"
#include "support/mini_json.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

std::string Row(const testjson::Value& snap, int row) { return snap["text"][static_cast<size_t>(row - 1)].Str(); }

class PacksScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.File("A Long Picture Name.ans", "\x1b[1;36mTHE LONG ONE\r\n");
    dir_.File("ZZZ.ANS", "zzz\r\n");
    dir_.File(std::string("caf\xe9.ans"), "not utf-8\r\n");  // a Latin-1 name
    dir_.File("FILE_ID.DIZ", "\x1b[1mFOLDER DESCRIPTION\r\nsecond line\r\n");
    testsupport::MakeArchive((dir_.path() / "Pack Of The Group.zip").string(), testsupport::ArchiveKind::Zip,
                             {{"FILE_ID.DIZ", "THE GROUP PACK\r\n"},
                              {"LOGO.ANS", "\x1b[1;33mLOGO IN THE PACK\r\n"},
                              {"notes.txt", "not art"},
                              {"sub/", ""}});
  }
  testbin::Result Run(const std::vector<std::string>& options, const std::string& keys) {
    std::vector<std::string> args = options;
    args.insert(args.end(), {"--video=headless", "--keys=" + keys, "--snapshot=" + (dir_.path() / "snap").string()});
    return testbin::Run(args, dir_.path());
  }
  testjson::Value Snap(int n) {
    return testjson::Parse(testbin::Slurp(dir_.path() / ("snap-" + std::to_string(n) + ".json")));
  }
  testsupport::TempDir dir_;
};

TEST_F(PacksScreen, ModernListsLongNamesAndArchivesAndEntersThem) {
  // Sorted by their 8.3 names: .., ALONGP~1.ANS, CAF_~1.ANS, PACKOF~1.ZIP, ZZZ.ANS.
  const auto run = Run({"--modern"},
                       "wait:300 snap right snap right right enter wait:300 snap right enter wait:800 snap "
                       "esc wait:500 snap home enter wait:300 snap");
  ASSERT_EQ(run.status, 124) << run.err;

  const auto top = Snap(1);
  EXPECT_NE(Row(top, 15).find("A Long Pict►"), std::string::npos) << Row(top, 15);
  EXPECT_NE(Row(top, 15).find("Pack Of The►"), std::string::npos) << Row(top, 15);
  EXPECT_NE(Row(top, 15).find("cafΘ.ans"), std::string::npos) << Row(top, 15);  // E9h as its CP437 glyph
  EXPECT_NE(Row(top, 15).find("ZZZ.ANS"), std::string::npos);
  EXPECT_NE(Row(top, 1).find("FILE_ID.DIZ"), std::string::npos) << Row(top, 1);
  EXPECT_NE(Row(top, 2).find("FOLDER DESCRIPTION"), std::string::npos) << Row(top, 2);
  EXPECT_EQ(Row(top, 25).rfind("PRESS F1 FOR HELP", 0), 0u);

  // The bar on the long name: the whole of it on the status line.
  EXPECT_EQ(Row(Snap(2), 25).rfind("A Long Picture Name.ans ", 0), 0u) << Row(Snap(2), 25);

  // Inside the archive: its members, its own description.
  const auto inside = Snap(3);
  EXPECT_NE(Row(inside, 13).find("\\PACKOF~1.ZIP\\*.*"), std::string::npos) << Row(inside, 13);
  EXPECT_NE(Row(inside, 15).find("LOGO.ANS"), std::string::npos) << Row(inside, 15);
  EXPECT_NE(Row(inside, 15).find("sub"), std::string::npos) << Row(inside, 15);
  EXPECT_EQ(Row(inside, 15).find("notes"), std::string::npos);
  EXPECT_NE(Row(inside, 2).find("THE GROUP PACK"), std::string::npos) << Row(inside, 2);

  EXPECT_EQ(Row(Snap(4), 1).rfind("LOGO IN THE PACK", 0), 0u) << Row(Snap(4), 1);           // viewed from memory
  EXPECT_NE(Row(Snap(5), 13).find("\\PACKOF~1.ZIP\\"), std::string::npos);                  // back in the archive
  EXPECT_NE(Row(Snap(6), 15).find("Pack Of The►"), std::string::npos) << Row(Snap(6), 15);  // ".." left it
  EXPECT_NE(Row(Snap(6), 2).find("FOLDER DESCRIPTION"), std::string::npos);
}

TEST_F(PacksScreen, TheClassicScreenKeepsItsEightThreeNamesAndNoArchives) {
  const auto run = Run({}, "wait:300 snap");
  ASSERT_EQ(run.status, 124) << run.err;
  const auto top = Snap(1);
  EXPECT_NE(Row(top, 15).find("ALONGP~1.ANS"), std::string::npos) << Row(top, 15);
  EXPECT_EQ(Row(top, 15).find("PACK"), std::string::npos) << Row(top, 15);
  EXPECT_EQ(Row(top, 1).find("FILE_ID.DIZ"), std::string::npos);
}

// N and P while viewing: the next and previous file of the folder in the
// list's order, folders and archives passed over, round the ends with a
// note; the bar follows. The classic view has no such keys.
TEST(NextPicture, NAndPGoThroughTheFolderAndTheBarFollows) {
  testsupport::TempDir dir;
  for (const char* name : {"A", "B", "C"})
    dir.File(std::string(name) + ".ANS", std::string("PICTURE ") + name + "\r\n");
  dir.File("BB/inside.ans", "no\r\n");
  testsupport::MakeArchive((dir.path() / "BC.ZIP").string(), testsupport::ArchiveKind::Zip, {{"X.ANS", "no"}});
  const std::string prefix = (dir.path() / "snap").string();
  auto snap = [&](int n) { return testjson::Parse(testbin::Slurp(prefix + "-" + std::to_string(n) + ".json")); };
  // The list: .., A.ANS, B.ANS, BB, BC.ZIP, C.ANS.
  auto run = testbin::Run({"--modern", "--video=headless", "--snapshot=" + prefix,
                           "--keys=wait:300 right enter wait:500 snap n wait:500 snap n wait:500 n wait:1200 snap "
                           "p wait:1200 snap esc wait:500 snap"},
                          dir.path());
  ASSERT_EQ(run.status, 124) << run.err;
  EXPECT_EQ(Row(snap(1), 1).rfind("PICTURE A", 0), 0u);
  EXPECT_EQ(Row(snap(2), 1).rfind("PICTURE B", 0), 0u);
  EXPECT_EQ(Row(snap(3), 1).rfind("PICTURE A", 0), 0u);  // past C, round to the first
  EXPECT_EQ(Row(snap(4), 1).rfind("PICTURE C", 0), 0u);  // and back round to the last
  const auto back = snap(5);
  EXPECT_EQ(back["beeps"].array.size(), 2u);  // a note at each wrap
  // The bar on C.ANS, the sixth entry: the first of the list's second row.
  EXPECT_NE(Row(back, 16).find(" C.ANS "), std::string::npos);
  const std::string cells = back["cells"][15].Str();
  EXPECT_EQ(cells.substr(5 * 4 + 2, 2), "1F") << cells;

  run = testbin::Run(
      {"--video=headless", "--snapshot=" + prefix, "--keys=wait:300 right enter wait:500 n wait:500 snap"}, dir.path());
  ASSERT_EQ(run.status, 124) << run.err;
  EXPECT_EQ(Row(snap(1), 1).rfind("PICTURE A", 0), 0u);  // the classic view stays

  // A FILE of the command line goes on through its folder the same way; the
  // note of the wrap stands on the screen a moment; leaving ends the run.
  testsupport::TempDir elsewhere;  // the snapshots outside the folder listed
  const std::string away = (elsewhere.path() / "snap").string();
  auto snap_away = [&](int n) { return testjson::Parse(testbin::Slurp(away + "-" + std::to_string(n) + ".json")); };
  run = testbin::Run({"--modern", "--video=headless", "--snapshot=" + away,
                      "--keys=wait:300 n wait:500 snap n wait:300 snap wait:800 snap esc wait:500", "B.ANS"},
                     dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Row(snap_away(1), 1).rfind("PICTURE C", 0), 0u);
  EXPECT_NE(Row(snap_away(2), 12).find("END OF THE LIST: BACK TO THE FIRST PICTURE"), std::string::npos)
      << Row(snap_away(2), 12);
  EXPECT_EQ(Row(snap_away(3), 1).rfind("PICTURE A", 0), 0u);
  EXPECT_EQ(snap_away(3)["beeps"].array.size(), 1u);
}

}  // namespace
