// The profile and the picture types: which files are read the modern way in
// either profile, and what the modern selection screen and batch export
// take as pictures; through the real binary too.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "shell/profile.h"
#include "support/mini_json.h"
#include "support/run_binary.h"
#include "support/sauce_fixture.h"
#include "support/temp_dir.h"

namespace shell {
namespace {

namespace fs = std::filesystem;

TEST(Profile, IceFilesAreReadTheModernWayInEitherProfile) {
  const struct {
    std::string name;
    bool modern;
    Reading reading;
    Viewing viewing;
    bool ice;
  } cases[] = {
      {"TOWER.ANS", false, Reading::ClassicAnsi, Viewing::Classic, false},
      {"TOWER.ANS", true, Reading::ModernAnsi, Viewing::Modern, false},
      {"C:\\ART\\HALL.ICE", false, Reading::ModernAnsi, Viewing::Modern, true},
      {"hall.ice", false, Reading::ModernAnsi, Viewing::Modern, true},
      {"HALL.ICE", true, Reading::ModernAnsi, Viewing::Modern, true},
      {"C:\\A.ICE\\NOTE", false, Reading::ClassicAnsi, Viewing::Classic, false},  // the folder's dot
      {"README", false, Reading::ClassicAnsi, Viewing::Classic, false},           // any other file: ANSI text
  };
  // (A file's format is looked for through DOS: on a machine of its own.)
  platform::Machine machine;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + (c.modern ? " --modern" : ""));
    PicturePlan plan;
    platform::RunProgram(machine, [&] {
      ProgramOptions options;
      options.modern = c.modern;
      plan = ChooseProfile(options).PlanFor(c.name);
    });
    EXPECT_EQ(plan.reading, c.reading);
    EXPECT_EQ(plan.viewing, c.viewing);
    EXPECT_EQ(plan.ice, c.ice);
  }
  EXPECT_EQ(ChooseProfile({}).file_pattern, "*.ANS") << "the classic screen lists *.ANS";
  ProgramOptions modern;
  modern.modern = true;
  EXPECT_EQ(ChooseProfile(modern).file_pattern, "*.*");
  EXPECT_TRUE(ChooseProfile(modern).pictures_only);
  EXPECT_EQ(PicturePatterns().rfind("*.ANS;*.ICE", 0), 0u) << PicturePatterns();
  for (const char* name : {"a.ans", "B.ICE", "dir/c.Ans"}) EXPECT_TRUE(IsPictureName(name)) << name;
  for (const char* name : {"a.txt", "ans", "x.ans.bak"}) EXPECT_FALSE(IsPictureName(name)) << name;
}

class ProfileBinary : public ::testing::Test {
 protected:
  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_.path() / name, std::ios::binary) << bytes;
  }
  testjson::Value Snapshot() const { return testjson::Parse(testbin::Slurp(dir_.path() / "shot.json")); }
  std::string Screen() const {
    std::string all;
    const testjson::Value snap = Snapshot();
    for (size_t row = 0; row < 25; ++row) all += snap["text"][row].Str() + "\n";
    return all;
  }
  testsupport::TempDir dir_;
};

// A .ICE file needs no flag: LF line ends, ESC[?33h and a bright background
// in the classic profile as in the modern one, on the screen and as PNG.
TEST_F(ProfileBinary, AnIceFileOpensWithoutAFlag) {
  Write("HALL.ICE", "\x1b[?33h\x1b[1;44mTOP ROW\n\x1b[0;5;41mSECOND\n");
  auto r = testbin::Run({"--video=headless", "--keys=wait:300", "--snapshot=shot", "HALL.ICE"}, dir_.path());
  ASSERT_EQ(r.status, 124) << r.err;
  EXPECT_EQ(Screen().rfind("TOP ROW", 0), 0u) << Screen();
  EXPECT_NE(Screen().find("\nSECOND"), std::string::npos) << "LF is a line end: " << Screen();
  EXPECT_FALSE(Snapshot()["blink_enabled"].Bool()) << "iCE colours";
  r = testbin::Run({"--render=hall.png", "HALL.ICE"}, dir_.path());
  EXPECT_EQ(r.status, 0) << r.err;
}

// The modern selection screen lists every picture type; the classic one *.ANS.
TEST_F(ProfileBinary, TheModernSelectionScreenListsEveryPictureType) {
  Write("ONE.ANS", "1");
  Write("TWO.ICE", "2");
  Write("NOTES.TXT", "3");
  auto r = testbin::Run({"--video=headless", "--keys=wait:300", "--snapshot=shot", "--modern"}, dir_.path());
  ASSERT_EQ(r.status, 124) << r.err;
  EXPECT_NE(Screen().find("ONE.ANS"), std::string::npos) << Screen();
  EXPECT_NE(Screen().find("TWO.ICE"), std::string::npos) << Screen();
  EXPECT_EQ(Screen().find("NOTES.TXT"), std::string::npos) << Screen();
  EXPECT_NE(Screen().find("\\*.*"), std::string::npos) << Screen();
  r = testbin::Run({"--video=headless", "--keys=wait:300", "--snapshot=shot"}, dir_.path());
  ASSERT_EQ(r.status, 124) << r.err;
  EXPECT_NE(Screen().find("ONE.ANS"), std::string::npos) << Screen();
  EXPECT_EQ(Screen().find("TWO.ICE"), std::string::npos) << Screen();
}

// Every bundled example converts, in either profile.
TEST_F(ProfileBinary, EveryBundledExampleConverts) {
  for (const std::vector<std::string>& profile : {std::vector<std::string>{}, std::vector<std::string>{"--modern"}}) {
    std::vector<std::string> args = {"--out-dir=" + (dir_.path() / "o").string(),
                                     std::string(VORN_SOURCE_DIR) + "/examples/"};
    args.insert(args.end(), profile.begin(), profile.end());
    const auto r = testbin::Run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    for (const auto& example : fs::directory_iterator(fs::path(VORN_SOURCE_DIR) / "examples")) {
      if (example.path().extension() == ".md") continue;
      EXPECT_TRUE(fs::exists(dir_.path() / "o" / example.path().filename().replace_extension(".png")))
          << example.path();
    }
  }
}

// The classic profile says what it met and cannot show as drawn, in one
// line after the run that suggests --modern; the picture stays as the
// program shows it, and a picture it shows as drawn gets no line.
TEST_F(ProfileBinary, TheClassicProfileSaysWhatItCannotShowAsDrawn) {
  std::string rows;
  for (int r = 0; r < 300; ++r) rows += "row\r\n";
  const struct {
    std::string bytes;
    std::string met;  // "" for no line
    int status;
  } cases[] = {
      {"\x1b[1;33mPLAIN\r\n", "", 124},
      {"A\nB\n", "LF line ends", 124},
      {testsauce::WithSauce("A\r\n"), "a SAUCE record", 124},
      {std::string(70000, 'x'), "more than 64 000 bytes", 124},
      {rows, "more than 256 rows", 124},
      {"\x1b[?33hA\nB", "LF line ends and iCE colours (ESC[?33h)", 1},
      {"A\x1b[0J", "a sequence it does not know", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.met);
    Write("PIC.ANS", c.bytes);
    auto r = testbin::Run({"--video=headless", "--keys=wait:200", "--snapshot=shot", "PIC.ANS"}, dir_.path());
    EXPECT_EQ(r.status, c.status) << r.err;
    const std::string line =
        c.met.empty() ? "" : "PIC.ANS: " + c.met + ", which the classic profile does not show as drawn; try --modern\n";
    ASSERT_GE(r.err.size(), line.size()) << r.err;
    EXPECT_EQ(r.err.substr(r.err.size() - line.size()), line) << "the run ends with the line: " << r.err;
    if (c.met.empty()) {
      EXPECT_EQ(r.err, "");
    }
    // --render says so too; the modern profile has nothing to say.
    r = testbin::Run({"--render=pic.png", "PIC.ANS"}, dir_.path());
    EXPECT_EQ(r.err.substr(r.err.size() - std::min(r.err.size(), line.size())), line) << r.err;
    r = testbin::Run({"--modern", "--render=pic.png", "PIC.ANS"}, dir_.path());
    EXPECT_EQ(r.err.find("try --modern"), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace shell
