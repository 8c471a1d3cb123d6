// Packs on the command line: batch export, --render and --info from archives
// made here (a zip and a tar.gz of the same members, hostile names among
// them, a damaged one, a bomb), and the gallery, checked by tidy and by
// following every link it holds.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "host/gallery.h"
#include "platform/archive.h"
#include "support/archive_maker.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ArchiveKind;
using testsupport::MakeArchive;

std::string Example(const std::string& name) { return testbin::Slurp(fs::path(VORN_SOURCE_DIR) / "examples" / name); }

const std::vector<testsupport::Member>& Pack() {
  // The static is built on the first call and shared by the tests that use it. Its nine entries
  // are one folder and eight files. Five become pictures: LOGO.ANS, the one in sub, rooted.ans,
  // the one with an escape byte and the one with markup. The counts expected below (5 converted, 7
  // files, 6 images) follow from this list, so a new member changes them too.
  static const std::vector<testsupport::Member> pack = {
      {"FILE_ID.DIZ", "\x1b[1;33mTHE TEST PACK\x1b[0m\r\n  drawn \xc4\xc4 for tests\r\n\x1aSAUCE00"},
      {"LOGO.ANS", Example("VORN.ANS")},
      {"sub/", ""},
      {"sub/Deep Down Long Name.ans", Example("COLOURS.ANS")},
      {"notes.txt", "not art"},
      {"../escape.ans", "x"},
      {"/rooted.ans", "x"},
      {"bad\x1b[31m.ans", "x"},
      {"<b>&'.ans", "x"},
  };
  return pack;
}

// Every file under `root`, relative to it.
std::set<std::string> Tree(const fs::path& root) {
  // A set gives the names in a fixed order, whatever order the folder is walked in, so it can be
  // compared whole.
  std::set<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    // Folders are skipped, so one left empty does not show in the result.
    if (entry.is_regular_file()) files.insert(fs::relative(entry.path(), root).string());
  }
  return files;
}

// Each test gets its own temporary folder with one archive of the parameter's kind in it. The
// binary runs inside that folder, which lets the arguments and the expected messages use short
// relative names.
class PackExport : public ::testing::TestWithParam<ArchiveKind> {
 protected:
  void SetUp() override {
    // Both names lead to the same output folder, "pack": the whole ".tar.gz" goes, not just ".gz".
    // One set of expected paths therefore serves both kinds.
    archive_ = GetParam() == ArchiveKind::Zip ? "pack.zip" : "pack.tar.gz";
    MakeArchive((dir_.path() / archive_).string(), GetParam(), Pack());
  }
  testsupport::TempDir dir_;
  std::string archive_;
};

TEST_P(PackExport, EveryPictureInsideBecomesAPngUnderThePacksNameAndNoNameLeavesTheFolder) {
  const auto run = testbin::Run({"--out-dir=out", archive_}, dir_.path());
  EXPECT_EQ(run.status, 0) << run.err;
  // FILE_ID.DIZ, notes.txt and ../escape.ans appear in none of the three counts: they are passed
  // over, not refused.
  EXPECT_NE(run.err.find("5 converted, 0 refused, 0 failed"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find('\x1b'), std::string::npos);
  // The rooted name loses its leading slash and the escape byte becomes "_", while the markup
  // characters stay, being legal in a file name.
  EXPECT_EQ(Tree(dir_.path() / "out"),
            (std::set<std::string>{"pack/LOGO.png", "pack/sub/Deep Down Long Name.png", "pack/rooted.png",
                                   "pack/bad_[31m.png", "pack/<b>&'.png"}));
  // "../escape.ans" would land here if joined to out, and in out itself if joined to out/pack, so
  // both places are looked at.
  EXPECT_FALSE(fs::exists(dir_.path() / "escape.png"));
  EXPECT_FALSE(fs::exists(dir_.path() / "out/escape.png"));

  // Each PNG is the one the same picture makes unpacked.
  fs::create_directories(dir_.path() / "unpacked/sub");
  // The stream is a temporary, closed at the end of this statement, so the bytes are on disk
  // before the binary reads them.
  std::ofstream(dir_.path() / "unpacked/sub/Deep Down Long Name.ans", std::ios::binary) << Example("COLOURS.ANS");
  const auto plain = testbin::Run({"--out-dir=plain", "--recursive", "unpacked"}, dir_.path());
  ASSERT_EQ(plain.status, 0) << plain.err;
  // A plain == inside EXPECT_TRUE keeps a mismatch from printing two whole PNGs. The paths differ
  // because an archive adds its own name to the output path and a folder argument does not.
  EXPECT_TRUE(testbin::Slurp(dir_.path() / "plain/sub/Deep Down Long Name.png") ==
              testbin::Slurp(dir_.path() / "out/pack/sub/Deep Down Long Name.png"));
}

TEST_P(PackExport, RecursiveEntersArchivesFoundInFolders) {
  fs::create_directories(dir_.path() / "art/deep");
  fs::rename(dir_.path() / archive_, dir_.path() / "art/deep" / archive_);
  std::ofstream(dir_.path() / "art/TOP.ANS") << "top";
  // Without --recursive only the top of the folder is taken, so the archive in deep is not opened.
  auto run = testbin::Run({"--out-dir=flat", "art"}, dir_.path());
  EXPECT_EQ(Tree(dir_.path() / "flat"), (std::set<std::string>{"TOP.png"})) << run.err;
  run = testbin::Run({"--out-dir=all", "--recursive", "art"}, dir_.path());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Tree(dir_.path() / "all").count("deep/pack/sub/Deep Down Long Name.png"), 1u);
  // Five pictures from the pack and TOP.png.
  EXPECT_EQ(Tree(dir_.path() / "all").size(), 6u);
}

TEST_P(PackExport, InfoPrintsTheDescription) {
  const auto run = testbin::Run({"--info", archive_}, dir_.path());
  EXPECT_EQ(run.status, 0) << run.err;
  // Seven is the eight files less ../escape.ans; the sub/ entry is not counted. In the description
  // the colour codes are gone, the \xc4 bytes come out as line-drawing characters, and the text
  // from \x1a on is left out.
  EXPECT_EQ(run.out, archive_ +
                         ": an archive of 7 files\n  FILE_ID.DIZ:\n    THE TEST PACK\n    "
                         "  drawn ── for tests\n");
}

INSTANTIATE_TEST_SUITE_P(ZipAndTarGz, PackExport, ::testing::Values(ArchiveKind::Zip, ArchiveKind::TarGz));

TEST(PackFailures, DamagedArchivesAndBombsAreReportedAndTheRestConverted) {
  testsupport::TempDir dir;
  // BIG.ANS is one byte over the member limit, the smallest size that must fail, and OK.ANS beside
  // it shows that the rest of the archive is still converted.
  MakeArchive((dir.path() / "bomb.zip").string(), ArchiveKind::Zip, {{"OK.ANS", "ok"}},
              {"BIG.ANS", platform::kMaxMemberBytes + 1});
  MakeArchive((dir.path() / "good.zip").string(), ArchiveKind::Zip, {{"A.ANS", std::string(5000, 'a')}});
  const std::string good = testbin::Slurp(dir.path() / "good.zip");
  // A zip keeps its directory of members at the end, so the first half of the file has lost it.
  std::ofstream(dir.path() / "cut.zip", std::ios::binary) << good.substr(0, good.size() / 2);
  const auto run = testbin::Run({"--out-dir=out", "bomb.zip", "cut.zip"}, dir.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("cut.zip: the archive cannot be read: a damaged archive"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("bomb.zip/BIG.ANS: Runtime error"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("archive bomb"), std::string::npos) << run.err;
  // OK.ANS is the one converted; the damaged archive and the oversized member account for the
  // other two counts.
  EXPECT_NE(run.err.find("1 converted, 1 refused, 1 failed"), std::string::npos) << run.err;
  EXPECT_TRUE(fs::exists(dir.path() / "out/bomb/OK.png"));

  const auto whole = testbin::Run({"--render=x.png", "good.zip"}, dir.path());
  // Status 2 marks a command line that asks for something impossible, as opposed to 1 for input
  // that could not be read or converted.
  EXPECT_EQ(whole.status, 2);
  EXPECT_NE(whole.err.find("good.zip is an archive: name a picture in it"), std::string::npos) << whole.err;
  EXPECT_FALSE(fs::exists(dir.path() / "x.png"));

  const auto info = testbin::Run({"--info", "cut.zip"}, dir.path());
  EXPECT_EQ(info.status, 1);
  EXPECT_NE(info.err.find("damaged"), std::string::npos) << info.err;
  const auto none = testbin::Run({"--info", "good.zip"}, dir.path());
  EXPECT_EQ(none.out, "good.zip: an archive of 1 file\n  no FILE_ID.DIZ\n");
}

TEST(PackRender, AMemberOnALongPathIsRenderedAsTheSamePictureUnpacked) {
  testsupport::TempDir dir;
  const fs::path deep = dir.path() / std::string(40, 'a') / std::string(40, 'b');
  fs::create_directories(deep);
  MakeArchive((deep / "pack.zip").string(), ArchiveKind::Zip, Pack());
  std::ofstream(dir.path() / "plain.ans", std::ios::binary) << Example("COLOURS.ANS");
  const std::string member = (deep / "pack.zip/sub/Deep Down Long Name.ans").string();
  // The two 40-letter folders and the slash between them already make 81 characters; the check
  // keeps the path long if the names are ever shortened.
  ASSERT_GT(member.size(), 79u);
  auto run = testbin::Run({"--render=" + (dir.path() / "a.png").string(), member});
  ASSERT_EQ(run.status, 0) << run.err;
  run = testbin::Run({"--render=" + (dir.path() / "b.png").string(), (dir.path() / "plain.ans").string()});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(testbin::Slurp(dir.path() / "a.png") == testbin::Slurp(dir.path() / "b.png"));
}

// Percent-decoding of a relative URL.
std::string Decoded(const std::string& url) {
  std::string out;
  for (size_t i = 0; i < url.size(); ++i) {
    // Two characters must follow the sign, so a cut-off "%2" at the end is copied as it stands.
    // Two that are not hex digits make stoi throw, which fails the test.
    if (url[i] == '%' && i + 2 < url.size()) {
      // For "a%20b" the sign is at 1, "20" gives 32, a space, and i moves to 3 so that the loop
      // goes on at "b".
      out += static_cast<char>(std::stoi(url.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += url[i];
    }
  }
  return out;
}

TEST(Gallery, PagesThatTidyPassesWhoseEveryLinkAndImageIsThere) {
  testsupport::TempDir dir;
  MakeArchive((dir.path() / "pack.zip").string(), ArchiveKind::Zip, Pack());
  fs::create_directories(dir.path() / "loose");
  std::ofstream(dir.path() / "loose/TOWER.ANS", std::ios::binary) << Example("TOWER.ANS");
  const auto run = testbin::Run({"--gallery=site", "pack.zip", "loose"}, dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<fs::path> pages;
  for (const auto& entry : fs::recursive_directory_iterator(dir.path() / "site")) {
    if (entry.path().extension() == ".html") pages.push_back(entry.path());
  }
  EXPECT_EQ(pages.size(), 3u);  // the top page, pack and pack/sub
  const std::regex link("(?:href|src)=\"([^\"]*)\"");
  size_t images = 0;
  for (const fs::path& page : pages) {
    SCOPED_TRACE(page.string());
    // tidy exits with 0 only when it has neither errors nor warnings, so a mere warning fails the
    // page too.
    const auto tidy = testbin::RunCommand({"tidy", "-q", "-e", "-utf8", page.string()});
    EXPECT_EQ(tidy.status, 0) << tidy.err;
    const std::string html = testbin::Slurp(page);
    EXPECT_EQ(html.find("<script"), std::string::npos);
    // No absolute web address may appear, so the pages work from disk without a network.
    EXPECT_EQ(html.find("http"), std::string::npos);
    EXPECT_EQ(html.find('\x1b'), std::string::npos);
    for (std::sregex_iterator it(html.begin(), html.end(), link), end; it != end; ++it) {
      const std::string target = Decoded((*it)[1].str());
      // Links are relative to the page that holds them. Resolving the ".." parts first makes the
      // prefix check below meaningful: a link that climbs out of site no longer begins with its
      // path.
      const fs::path file = fs::weakly_canonical(page.parent_path() / target);
      EXPECT_TRUE(fs::is_regular_file(file)) << target;
      EXPECT_EQ(file.string().rfind(fs::weakly_canonical(dir.path() / "site").string(), 0), 0u) << target;
      // The whole match begins with the attribute's name, so this adds one for a src and nothing
      // for an href.
      images += (*it)[0].str().rfind("src", 0) == 0;
    }
  }
  EXPECT_EQ(images, 6u);  // five in the pack, one loose
  const std::string pack_page = testbin::Slurp(dir.path() / "site/pictures/pack/index.html");
  EXPECT_NE(pack_page.find("THE TEST PACK"), std::string::npos);
  EXPECT_NE(pack_page.find("&lt;b&gt;&amp;&#39;.ans"), std::string::npos);
  EXPECT_NE(pack_page.find("bad←[31m.ans"), std::string::npos);
}

TEST(Gallery, TextAndLinksAreEscaped) {
  // The lone \xff is not valid UTF-8 and is shown as a no-break space, while \xc3\xa9 is valid and
  // stays one letter. The escape byte becomes a visible arrow.
  EXPECT_EQ(host::HtmlText("a<b>&\"'\x1b\xff caf\xc3\xa9"), "a&lt;b&gt;&amp;&quot;&#39;←\u00a0 café");
  // The slash stays as a separator; a bare "#" or "?" would end the path, and a bare "%" would be
  // read as the start of an escape.
  EXPECT_EQ(host::UrlPath("a b/#1?%.png"), "a%20b/%231%3F%25.png");
}

TEST(Gallery, AFileWhereTheFolderShouldBeIsABadCommandLine) {
  testsupport::TempDir dir;
  // A regular file takes the name the gallery needs for its folder.
  std::ofstream(dir.path() / "site") << "x";
  std::ofstream(dir.path() / "A.ANS") << "x";
  const auto run = testbin::Run({"--gallery=site", "A.ANS"}, dir.path());
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("not a folder"), std::string::npos);
}

}  // namespace
