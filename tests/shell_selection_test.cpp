// The selection pass: the path operations, the status line, and the
// remembered place of the chosen file.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "shell/selection.h"

namespace shell {
namespace {

TEST(PathPart, SplitsDirectoryNameAndExtension) {
  const std::vector<std::tuple<std::string, std::string, std::string, std::string>> cases = {
      {"C:\\ART\\LOGO.ANS", "C:\\ART\\", "LOGO", ".ANS"},
      {"C:\\LOGO.ANS", "C:\\", "LOGO", ".ANS"},
      {"C:LOGO.ANS", "C:", "LOGO", ".ANS"},
      {"\\ART\\NEW\\README", "\\ART\\NEW\\", "README", ""},
      {"..\\ART\\A.B.C", "..\\ART\\", "A.B", ".C"},
      {"LOGO.ANS", "", "LOGO", ".ANS"},
      {"C:\\DIR.X\\FILE", "C:\\DIR.X\\", "FILE", ""},
      {"", "", "", ""},
  };
  for (const auto& [path, dir, name, ext] : cases) {
    EXPECT_EQ(PathPart(path, 1), dir) << path;
    EXPECT_EQ(PathPart(path, 2), name) << path;
    EXPECT_EQ(PathPart(path, 3), ext) << path;
  }
  EXPECT_EQ(PathPart("C:\\ART\\LOGO.ANS", 0), "");
  EXPECT_EQ(PathPart("C:\\ART\\LOGO.ANS", 4), "");
}

TEST(PathPart, DriveAndDirectoryOfAChosenName) {
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {"C:\\ART\\NEW\\LOGO.ANS", "C", "\\ART\\NEW"},
      {"c:\\art\\logo.ans", "C", "\\art"},
      {"C:\\LOGO.ANS", "C", "\\"},
      {"\\ART\\LOGO.ANS", "", "\\ART"},
      {"C:LOGO.ANS", "C", ""},
      {"..\\ART\\X.ANS", "", "..\\ART"},
      {"LOGO.ANS", "", ""},
      {"XY:\\A\\B.ANS", "", "XY:\\A"},  // the colon is not the second character
  };
  for (const auto& [path, drive, dir] : cases) {
    EXPECT_EQ(DriveOf(path), drive) << path;
    EXPECT_EQ(DirOf(path), dir) << path;
  }
}

TEST(StatusLine, ReadsAsTheTitlePictureExpects) {
  const std::string line = StatusLine(5, "80x25");
  EXPECT_EQ(line, "PRESS F1 FOR HELP" + std::string(34, ' ') + "SPEED: [5]   MODE: [80x25]");
  ASSERT_EQ(line.size(), 77u);
  EXPECT_EQ(line[59], '5');            // column 60
  EXPECT_EQ(line.substr(71, 5), "80x25");  // columns 72..76
  EXPECT_EQ(StatusLine(1, "HiRes").substr(59), "9]   MODE: [HiRes]");
  EXPECT_EQ(StatusLine(9, "80x50").substr(59), "1]   MODE: [80x50]");
}

}  // namespace
}  // namespace shell
