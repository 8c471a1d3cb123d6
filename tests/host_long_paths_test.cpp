// Command-line files of any length: the program's existence test looks at 79
// characters only, so for a long FILE the host starts the run in the file's
// folder and names the file by its 8.3 name alone (never by a folder's ~N
// alias, which shifts as other folders come and go beside it). A cut name
// never reaches another file, and the messages name the file as the user
// typed it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "host/files/program_file.h"
#include "host/render/png.h"
#include "platform/dos.h"
#include "support/run_binary.h"

namespace host {
namespace {

namespace fs = std::filesystem;

class LongPaths : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("vorn_long_" + std::to_string(getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }
  static void Put(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }
  // Renders `file` and gives the status; the PNG's height in `rows`.
  testbin::Result Render(const std::string& file, int& rows) const {
    const std::string out = (root_ / "out.png").string();
    fs::remove(out);
    auto r = testbin::Run({"--render=" + out, file});
    Frame png;
    std::string error;
    rows = ReadPng(out, png, error) ? png.height / 16 : 0;
    return r;
  }

  fs::path root_;
};

// Two rows, and three: the pictures tell which file was shown.
constexpr const char* kTwoRows = "ONE\r\nTWO\r\n";
constexpr const char* kThreeRows = "A\r\nB\r\nC\r\n";

TEST_F(LongPaths, AFileBeyondSeventyNineCharactersIsTheOneShownNeverTheCutName) {
  const fs::path folder = root_ / "A rather long folder name for the pictures" / "another long folder holding art";
  const std::string file = (folder / "The Tower Picture of the year.ans").string();
  Put(file, kTwoRows);
  ASSERT_GT(file.size(), 100u);
  // A file at the name the existence test would cut it to.
  const std::string cut = file.substr(0, 79);
  if (cut.size() > root_.string().size() + 1 && !fs::exists(cut)) Put(cut, kThreeRows);

  const ProgramFile given = ProgramFileOf({file});
  EXPECT_EQ(given.start_directory, fs::canonical(folder).string());
  EXPECT_EQ(given.arguments, std::vector<std::string>{"THETOW~1.ANS"});

  int rows = 0;
  auto r = Render(file, rows);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(rows, 2) << "the file named, not the one at its first 79 characters";

  // A note on the picture names it as typed, not by the 8.3 name given.
  const std::string lf = (folder / "The Tower Picture with bare line ends.ans").string();
  Put(lf, "ONE\nTWO\n");
  r = Render(lf, rows);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.rfind(lf + ": LF line ends", 0), 0u) << r.err;

  // A name that does not exist, whose cut does: not found, as typed.
  r = Render(file + ".old", rows);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "File " + file + ".old not found!\n");
  EXPECT_EQ(rows, 0);
  // So does a missing folder on the way.
  const std::string deeper = (folder / "no such folder" / "x.ans").string();
  r = Render(deeper, rows);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "File " + deeper + " not found!\n");

  // The viewer itself shows it too, and its run-time errors name it as typed.
  const std::string prefix = (root_ / "shot").string();
  r = testbin::Run({"--video=headless", "--keys=wait:100", "--snapshot=" + prefix, file});
  EXPECT_EQ(r.status, 124) << r.err;
  EXPECT_NE(testbin::Slurp(prefix + ".json").find("ONE"), std::string::npos);
  r = testbin::Run({"--video=headless", "--keys=wait:100", folder.string() + "/"});
  EXPECT_EQ(r.status, 103);
  EXPECT_EQ(r.err, "Runtime error 103\nvornview: " + folder.string() + "/: a directory, not a file\n");
  // With --modern a folder of a long name opens the selection screen in it.
  r = testbin::Run({"--modern", "--video=headless", "--keys=wait:100", "--snapshot=" + prefix, folder.string() + "/"});
  EXPECT_EQ(r.status, 124) << r.err;
  EXPECT_NE(testbin::Slurp(prefix + ".json").find("The Tower P\u25ba"), std::string::npos);
}

// Eleven folders of long names, and a neighbour whose own name looks like an
// alias: the run starts in the file's folder, the file named by its alias.
TEST_F(LongPaths, ADosFormTooLongStartsInTheFilesFolder) {
  fs::path folder = root_;
  for (int i = 0; i < 11; ++i) folder /= "Folder number " + std::to_string(i) + " of many";
  const std::string file = (folder / "Picture with a long name.ans").string();
  Put(file, kThreeRows);
  Put(folder / "PICTUR~2.ANS", kTwoRows);  // a neighbour with a short name of its own

  const ProgramFile given = ProgramFileOf({file, "ignored"});
  EXPECT_EQ(given.start_directory, fs::canonical(folder).string());
  ASSERT_EQ(given.arguments.size(), 2u);
  EXPECT_EQ(given.arguments[0], "PICTUR~1.ANS");
  EXPECT_EQ(given.arguments[1], "ignored");

  int rows = 0;
  const auto r = Render(file, rows);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(rows, 3);
}

TEST_F(LongPaths, ShortNamesAndMissingNamesAreGivenAsTheyAre) {
  Put(root_ / "Cool Art.ans", kTwoRows);
  // Up to 79 characters nothing changes: the name reaches the program as typed.
  for (const std::string& typed : {std::string("Cool Art.ans"), (root_ / "Cool Art.ans").string(), std::string()}) {
    const ProgramFile given = ProgramFileOf(typed.empty() ? std::vector<std::string>{} : std::vector{typed});
    EXPECT_EQ(given.start_directory, "");
    if (!typed.empty()) {
      EXPECT_EQ(given.arguments, std::vector{typed});
    }
  }
  // A long missing name becomes a short one that names nothing where the
  // run starts, and its message shows what was typed.
  const std::string missing = (root_ / std::string(90, 'x') / "gone.ans").string();
  const ProgramFile given = ProgramFileOf({missing});
  EXPECT_EQ(given.start_directory, root_.string());
  EXPECT_EQ(given.arguments[0], "XXXXXX~1");
  EXPECT_EQ(NotesText("File XXXXXX~1 not found!", given), "File " + missing + " not found!");
  // Any other line is left as the program wrote it, its bytes as their glyphs.
  EXPECT_EQ(NotesText("MISSING ANSI COMMAND: \x1b[5J", given), "MISSING ANSI COMMAND: \u2190[5J");
  // A note that begins with the file's name as the program was given it
  // begins with it as typed; a line that only has the name further on, or
  // is not followed by ": ", is left as it is.
  EXPECT_EQ(NotesText("XXXXXX~1: the picture is cut\nnot XXXXXX~1: \x01\nXXXXXX~1\n", given),
            missing + ": the picture is cut\nnot XXXXXX~1: \u263a\nXXXXXX~1\n");
}

}  // namespace
}  // namespace host
