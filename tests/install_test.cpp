// The installed program: `cmake --install` into a scratch DESTDIR, the tree
// it leaves, the installed binary run from elsewhere, and the manual page,
// desktop entry and MIME package checked by the tools a desktop uses; the
// Debian package built, checked by lintian, unpacked and run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/options.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kPrefix = "/opt/vorn";

// One install for the whole suite: cmake --install is not free.
class Install : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new testsupport::TempDir;
    result_ = new testbin::Result(testbin::RunCommand({"cmake", "--install", VORN_BUILD_DIR, "--prefix", kPrefix}, {},
                                                      {}, {"DESTDIR=" + dir_->path().string()}));
  }
  static void TearDownTestSuite() {
    delete result_;
    delete dir_;
  }
  void SetUp() override { ASSERT_EQ(result_->status, 0) << result_->out << result_->err; }
  static fs::path Root() { return dir_->path() / fs::path(kPrefix).relative_path(); }

  static testsupport::TempDir* dir_;
  static testbin::Result* result_;
};
testsupport::TempDir* Install::dir_ = nullptr;
testbin::Result* Install::result_ = nullptr;

// The installed manual page (it is kept compressed), as roff source.
fs::path ManSource(const testsupport::TempDir& dir, const fs::path& installed) {
  fs::path page = dir.path() / "vornview.1";
  std::ofstream(page, std::ios::binary) << testbin::RunCommand({"gzip", "-dc", installed.string()}).out;
  return page;
}

// The text a terminal shows for the manual page, without bold or underline.
std::string ManText(const fs::path& page) {
  return testbin::RunCommand({"groff", "-man", "-Tascii", "-P-cbou", "-rLL=100n", page.string()}).out;
}

// The lines of `text` from the heading `name` to the next heading.
std::vector<std::string> ManSection(const std::string& text, const std::string& name) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    const bool heading = !line.empty() && line[0] != ' ';
    if (heading)
      inside = line == name;
    else if (inside)
      lines.push_back(line);
  }
  return lines;
}

std::set<std::string> OptionNames(const std::string& text) {
  static const std::regex option(R"((^|[ ,\[])(--?[a-z][a-z-]*))");
  std::set<std::string> names;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), option); it != std::sregex_iterator(); ++it) {
    names.insert((*it)[2]);
  }
  return names;
}

TEST_F(Install, PutsEverythingUnderThePrefix) {
  for (const char* file : {"bin/vornview", "share/man/man1/vornview.1.gz", "share/applications/vornview.desktop",
                           "share/mime/packages/vornview.xml", "share/icons/hicolor/scalable/apps/vornview.svg",
                           "share/doc/vornview/README.md", "share/doc/vornview/copyright",
                           "share/doc/vornview/changelog.gz", "share/doc/vornview/examples/README.md",
                           "share/doc/vornview/examples/VORN.ANS", "share/doc/vornview/examples/TOWER.ANS"}) {
    EXPECT_TRUE(fs::is_regular_file(Root() / file)) << file;
  }
  // Every example picture, whatever its extension.
  for (const auto& example : fs::directory_iterator(fs::path(VORN_SOURCE_DIR) / "examples")) {
    EXPECT_TRUE(fs::is_regular_file(Root() / "share/doc/vornview/examples" / example.path().filename()))
        << example.path();
  }
  // Nothing outside the prefix.
  for (const auto& entry : fs::directory_iterator(dir_->path())) EXPECT_EQ(entry.path().filename(), "opt");
  EXPECT_NE(fs::status(Root() / "bin/vornview").permissions() & fs::perms::owner_exec, fs::perms::none);
  // Stripped, as a distribution installs a binary.
  const auto sections = testbin::RunCommand({"readelf", "-S", (Root() / "bin/vornview").string()});
  EXPECT_EQ(sections.status, 0) << sections.err;
  EXPECT_EQ(sections.out.find(".symtab"), std::string::npos) << "the installed binary keeps its symbols";
}

// The manual page names the folders of this install, whatever the prefix.
TEST_F(Install, TheManualPageNamesThePrefixOfTheInstall) {
  testsupport::TempDir scratch;
  const std::string text = ManText(ManSource(scratch, Root() / "share/man/man1/vornview.1.gz"));
  std::string files;
  for (const std::string& line : ManSection(text, "FILES")) files += line + "\n";
  EXPECT_NE(files.find(std::string(kPrefix) + "/share/doc/vornview/examples/"), std::string::npos) << files;
  EXPECT_EQ(files.find("/usr/share"), std::string::npos) << files;
}

TEST_F(Install, TheInstalledBinaryRendersAnExampleFromAnyDirectory) {
  testsupport::TempDir elsewhere;
  const fs::path out = elsewhere.path() / "vorn.png";
  const auto r = testbin::RunCommand({(Root() / "bin/vornview").string(), "--render=" + out.string(),
                                      (Root() / "share/doc/vornview/examples/VORN.ANS").string()},
                                     elsewhere.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(testbin::Slurp(out).substr(0, 8), "\x89PNG\r\n\x1a\n");
  const auto v = testbin::RunCommand({(Root() / "bin/vornview").string(), "--version"}, elsewhere.path());
  EXPECT_EQ(v.out, std::string("vornview ") + VORN_VERSION + "\n");
}

TEST_F(Install, TheManualPageRendersWithoutWarnings) {
  testsupport::TempDir scratch;
  const fs::path page = ManSource(scratch, Root() / "share/man/man1/vornview.1.gz");
  const auto r = testbin::RunCommand({"groff", "-ww", "-b", "-z", "-t", "-man", "-Tutf8", page.string()});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  const std::string text = ManText(page);
  EXPECT_NE(text.find(std::string("vornview ") + VORN_VERSION), std::string::npos) << "the version is filled in";
  for (const char* heading : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "KEYS", "KEY SCRIPTS", "SNAPSHOTS",
                              "EXIT STATUS", "ENVIRONMENT", "FILES", "EXAMPLES"}) {
    EXPECT_FALSE(ManSection(text, heading).empty()) << heading;
  }
}

// Every option of --help is described in the manual page, and the page
// describes none that --help lacks; the same for the exit statuses.
TEST_F(Install, TheManualPageAndHelpAgree) {
  testsupport::TempDir scratch;
  const std::string text = ManText(ManSource(scratch, Root() / "share/man/man1/vornview.1.gz"));
  ASSERT_FALSE(text.empty());
  std::string man_tags;
  for (const std::string& line : ManSection(text, "OPTIONS")) {
    if (line.rfind("       -", 0) == 0) man_tags += line + "\n";  // a tag, not the text under it
  }
  std::string help_tags;
  std::set<std::string> help_statuses;
  std::istringstream help(host::UsageText());
  bool statuses = false;
  for (std::string line; std::getline(help, line);) {
    if (line.rfind("  -", 0) == 0) help_tags += line.substr(0, line.find("  ", 2)) + "\n";
    if (line.rfind("Exit status", 0) == 0) statuses = true;
    if (statuses) {
      static const std::regex number(R"(\b\d+\b)");
      for (auto it = std::sregex_iterator(line.begin(), line.end(), number); it != std::sregex_iterator(); ++it) {
        help_statuses.insert(it->str());
      }
    }
  }
  ASSERT_FALSE(help_tags.empty());
  EXPECT_EQ(OptionNames(help_tags), OptionNames(man_tags)) << "help:\n" << help_tags << "man:\n" << man_tags;

  std::set<std::string> man_statuses;
  for (const std::string& line : ManSection(text, "EXIT STATUS")) {
    static const std::regex tag(R"(^       (\d+)\b)");
    std::smatch m;
    if (std::regex_search(line, m, tag)) man_statuses.insert(m[1]);
  }
  for (const std::string& status : help_statuses) {
    if (status != "0" && status != "1" && status != "2") {
      EXPECT_TRUE(man_statuses.count(status)) << "exit status " << status << " is not in the manual page";
    }
  }
  for (const char* status : {"0", "1", "2"}) EXPECT_TRUE(man_statuses.count(status)) << status;
}

TEST_F(Install, TheDesktopEntryIsValidAndOpensTheMimeTypeWeDeclare) {
  const fs::path entry = Root() / "share/applications/vornview.desktop";
  const auto r = testbin::RunCommand({"desktop-file-validate", entry.string()});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out + r.err, "");
  const std::string desktop = testbin::Slurp(entry);
  // Today's files, which the type it registers holds, opened as drawn.
  for (const char* line : {"\nExec=vornview --modern %f\n", "\nTerminal=false\n", "\nIcon=vornview\n"}) {
    EXPECT_NE(desktop.find(line), std::string::npos) << line;
  }
  EXPECT_TRUE(std::regex_search(desktop, std::regex("\nCategories=(.*;)?Graphics;(.*;)?Viewer;")));

  // The MIME database built from our package alone knows the globs, and the
  // type is the one the desktop entry opens.
  testsupport::TempDir data;
  const fs::path mime = data.path() / "mime";
  fs::create_directories(mime / "packages");
  fs::copy_file(Root() / "share/mime/packages/vornview.xml", mime / "packages/vornview.xml");
  const auto u =
      testbin::RunCommand({"update-mime-database", mime.string()}, {}, {},
                          {"XDG_DATA_DIRS=" + data.path().string(), "XDG_DATA_HOME=" + data.path().string()});
  EXPECT_EQ(u.status, 0) << u.err;
  EXPECT_EQ(u.err, "");
  const std::string globs = testbin::Slurp(mime / "globs2");
  std::smatch type;
  ASSERT_TRUE(std::regex_search(globs, type, std::regex(R"(\d+:([a-z/+-]+):\*\.ans\n)"))) << globs;
  EXPECT_NE(desktop.find("\nMimeType=" + type[1].str() + ";"), std::string::npos) << type[1];
  EXPECT_NE(globs.find(type[1].str() + ":*.ice\n"), std::string::npos) << globs;
}

// What ./vorn.sh package makes, made from this build: its dependencies
// computed from the binary, no lintian errors, and the binary unpacked from
// it runs. (Not from a sanitizer build, whose binary needs the sanitizers'
// run-times and is no package to hand on.)
TEST(Package, BuildsPassesLintianAndItsBinaryRuns) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer build";
#endif
  testsupport::TempDir dir;
  const auto made = testbin::RunCommand({"cpack", "-G", "DEB", "-B", dir.path().string(), "--config",
                                         std::string(VORN_BUILD_DIR) + "/CPackConfig.cmake"});
  ASSERT_EQ(made.status, 0) << made.out << made.err;
  const fs::path deb = dir.path() / (std::string("vornview_") + VORN_VERSION + "_amd64.deb");
  ASSERT_TRUE(fs::exists(deb)) << made.out;

  const std::string depends = testbin::RunCommand({"dpkg-deb", "-f", deb.string(), "Depends"}).out;
  // libarchive and libtinfo are loaded at run time too, and named by hand.
  for (const char* library : {"libc6", "libpng16-16", "zlib1g", "libarchive13", "libtinfo6"}) {
    EXPECT_NE(depends.find(library), std::string::npos) << depends;
  }
  EXPECT_EQ(depends.find("libsdl2"), std::string::npos) << "SDL2 is loaded at run time: " << depends;
  EXPECT_NE(testbin::RunCommand({"dpkg-deb", "-f", deb.string(), "Recommends"}).out.find("libsdl2-2.0-0"),
            std::string::npos);

  const auto lint = testbin::RunCommand({"lintian", "--fail-on", "error", deb.string()});
  EXPECT_EQ(lint.status, 0) << lint.out << lint.err;
  EXPECT_EQ(lint.out.find("E: "), std::string::npos) << lint.out;

  const fs::path root = dir.path() / "root";
  ASSERT_EQ(testbin::RunCommand({"dpkg", "-x", deb.string(), root.string()}).status, 0);
  const std::string binary = (root / "usr/bin/vornview").string();
  const fs::path example = root / "usr/share/doc/vornview/examples/TOWER.ANS";
  const auto render =
      testbin::RunCommand({binary, "--render=" + (dir.path() / "tower.png").string(), example.string()}, dir.path());
  EXPECT_EQ(render.status, 0) << render.err;
  EXPECT_EQ(testbin::Slurp(dir.path() / "tower.png").substr(0, 8), "\x89PNG\r\n\x1a\n");
  const auto info = testbin::RunCommand({binary, "--info", example.string()}, dir.path());
  EXPECT_EQ(info.status, 0) << info.err;
  EXPECT_NE(info.out.find("no SAUCE record"), std::string::npos) << info.out;
}

}  // namespace
