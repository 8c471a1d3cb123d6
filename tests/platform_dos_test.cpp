// DOS file services over a temporary host directory: 8.3 aliases, wildcard
// searches, attribute passes, DOS and host path forms, handles and errors.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/machine.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

bool RunningAsRoot() { return geteuid() == 0; }

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

class DosTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A name that fits 8.3 is its own DOS name, whatever other tests create
    // beside it at the same time (a long one's ~N could change under us).
    char name[] = "/tmp/vdXXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    root_ = name;
  }

  void TearDown() override {
    for (const std::string& path : locked_) chmod(path.c_str(), 0755);
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  std::string Path(const std::string& relative) const { return root_ + "/" + relative; }

  void MakeFile(const std::string& relative, const std::string& content = "") {
    std::ofstream out(Path(relative), std::ios::binary);
    out << content;
    ASSERT_TRUE(out.good()) << relative;
  }

  void MakeDir(const std::string& relative) { ASSERT_EQ(mkdir(Path(relative).c_str(), 0755), 0) << relative; }

  void Lock(const std::string& relative, mode_t mode) {
    ASSERT_EQ(chmod(Path(relative).c_str(), mode), 0);
    locked_.push_back(Path(relative));
  }

  // The temporary directory as GetDir names it ("C:\TMP\VDABC123").
  std::string DosRoot() const {
    DosFileSystem dos(root_);
    std::string dir;
    EXPECT_EQ(dos.GetDir(0, dir), 0);
    return dir;
  }

  // Every match of a search, in the order DOS reports them.
  static std::vector<SearchRec> Search(DosFileSystem& dos, const std::string& path, uint8_t attr) {
    std::vector<SearchRec> found;
    SearchRec rec;
    for (int error = dos.FindFirst(path, attr, rec); error == 0; error = dos.FindNext(rec)) {
      found.push_back({rec.attr, rec.time, rec.size, rec.name, {}, 0});
    }
    return found;
  }

  static std::set<std::string> Names(DosFileSystem& dos, const std::string& path, uint8_t attr) {
    std::set<std::string> names;
    for (const SearchRec& rec : Search(dos, path, attr)) names.insert(rec.name);
    return names;
  }

  static std::string ReadAll(DosFileSystem& dos, const std::string& path) {
    int handle = -1;
    if (dos.Open(path, handle) != 0) return "<open failed>";
    std::string content(256, '\0');
    uint32_t done = 0;
    EXPECT_EQ(dos.Read(handle, reinterpret_cast<uint8_t*>(content.data()), 256, done), 0);
    EXPECT_EQ(dos.Close(handle), 0);
    content.resize(done);
    return content;
  }

  std::string root_;
  std::vector<std::string> locked_;
};

// --- 8.3 aliases
// ---------------------------------------------------------------

TEST_F(DosTest, AliasesAreMadeAsWindowsMakesThem) {
  struct Case {
    std::string host;
    std::string alias;
  };
  const std::vector<Case> cases = {
      {"logo.ans", "LOGO.ANS"},  // fits 8.3: itself, upper-cased
      {"README", "README"},
      {"it's.ans", "IT'S.ANS"},  // ' is valid in a short name
      {"-dash.ans", "-DASH.ANS"},
      {"Long Name Art.ans", "LONGNA~1.ANS"},   // blanks dropped, six characters, ~1
      {"Long Name Bart.ans", "LONGNA~2.ANS"},  // the next in host order takes ~2
      {"a.b.c.txt", "ABC~1.TXT"},              // extra dots dropped, the last one splits
      {"x+y=z.ans", "X_Y_Z~1.ANS"},            // invalid characters as _
      {".profile", "PROFIL~1"},                // leading dot dropped, no extension
      {"archive.tar.gz", "ARCHIV~1.GZ"},
      {"notes.text", "NOTES~1.TEX"},  // extension cut to three
      {"trailing.", "TRAILI~1"},
      {"CASE.ANS", "CASE.ANS"},  // first of a case collision keeps the name
      {"case.ans", "CASE~1.ANS"},
      {"Mixed.ans", "MIXED.ANS"},  // the first in byte order keeps it, whatever its case
      {"mixed.ANS", "MIXED~1.ANS"},
      {"ab~1.ans", "AB~1.ANS"},  // a real 8.3 name is never taken by an alias
      {"a b.ans", "AB~2.ANS"},
      {"caf\xc3\xa9.ans", "CAF_~1.ANS"},   // one UTF-8 character, one _
      {"bad\xff\xfe.ans", "BAD__~1.ANS"},  // bytes that are not UTF-8: one _ each
  };
  for (const Case& c : cases) MakeFile(c.host, c.host);
  DosFileSystem dos(root_);

  std::set<std::string> expected;
  for (const Case& c : cases) expected.insert(c.alias);
  EXPECT_EQ(Names(dos, "*.*", 0x27), expected);

  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    std::string host;
    EXPECT_EQ(dos.Resolve(c.alias, host), 0);
    EXPECT_EQ(host, Path(c.host));
    EXPECT_EQ(ReadAll(dos, c.alias),
              c.host);                                         // the alias opens the file it names
    std::vector<SearchRec> found = Search(dos, c.host, 0x37);  // the host name finds its alias
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].name, c.alias);
  }
}

// The alias of one name that fits 8.3 is found without the listing: in a
// big folder by asking for its case variants, in a smaller one (where that
// would take more lookups than it has names) by reading its names as they
// pass; it must be the alias the listing gives.
TEST_F(DosTest, InAPackOrABigFolderOneNameGetsTheAliasTheListingGives) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"tower.ans", "TOWER.ANS"},  // no variant: itself
      {"Cave.ans", "CAVE.ANS"},    // the first of two that upper-case alike
      {"cave.ANS", "CAVE~1.ANS"},  // ... and the later one in byte order
      {"LOGO.ANS", "LOGO.ANS"},    // upper case: nothing can sort before it
      {"logo.ans", "LOGO~1.ANS"}, {"a1b2c3.txt", "A1B2C3.TXT"},
  };
  for (const int neighbours : {20, 3000}) {
    SCOPED_TRACE(neighbours);
    const std::string folder = "folder of " + std::to_string(neighbours);
    fs::create_directory(Path(folder));
    for (int n = 0; n < neighbours; ++n)
      MakeFile(folder + "/Filler picture with a long name " + std::to_string(n) + ".ans");
    for (const auto& [host, alias] : cases) MakeFile(folder + "/" + host);
    DosFileSystem dos(Path(folder));
    for (const auto& [host, alias] : cases) {
      SCOPED_TRACE(host);
      const std::vector<SearchRec> found = Search(dos, host, 0x37);
      ASSERT_EQ(found.size(), 1u);
      EXPECT_EQ(found[0].name, alias);
      EXPECT_EQ(Names(dos, alias, 0x37), std::set<std::string>{alias}) << "the listing agrees";
    }
  }
}

TEST_F(DosTest, TailsPastNineShortenTheBase) {
  for (int n = 10; n <= 20; ++n) MakeFile("Picture number " + std::to_string(n) + ".ans");
  DosFileSystem dos(root_);
  std::string host;
  EXPECT_EQ(dos.Resolve("PICTUR~1.ANS", host), 0);
  EXPECT_EQ(host, Path("Picture number 10.ans"));
  EXPECT_EQ(dos.Resolve("PICTUR~9.ANS", host), 0);
  EXPECT_EQ(host, Path("Picture number 18.ans"));
  EXPECT_EQ(dos.Resolve("PICTU~10.ANS", host), 0);
  EXPECT_EQ(host, Path("Picture number 19.ans"));
  EXPECT_EQ(dos.Resolve("PICTU~11.ANS", host), 0);
  EXPECT_EQ(host, Path("Picture number 20.ans"));
}

TEST_F(DosTest, AliasesAreStableAcrossInstances) {
  MakeFile("second long name.ans");
  MakeFile("first long name.ans");
  DosFileSystem a(root_);
  DosFileSystem b(root_);
  EXPECT_EQ(Names(a, "*.*", 0), (std::set<std::string>{"FIRSTL~1.ANS", "SECOND~1.ANS"}));
  std::string host_a;
  std::string host_b;
  EXPECT_EQ(a.Resolve("FIRSTL~1.ANS", host_a), 0);
  EXPECT_EQ(b.Resolve("FIRSTL~1.ANS", host_b), 0);
  EXPECT_EQ(host_a, host_b);
}

// Another program makes and removes names beside a long one while the
// viewer holds its alias (as its current directory, or a name from the
// list): the alias keeps naming it, as a FAT volume's written alias would.
TEST_F(DosTest, ALongNameKeepsItsAliasWhileOtherNamesComeAndGo) {
  fs::create_directory(Path("my art folder"));
  MakeFile("my art folder/x.ans");
  DosFileSystem dos(root_);
  std::string dos_path;
  ASSERT_EQ(dos.DosPathOf(Path("my art folder"), dos_path), 0);
  ASSERT_EQ(dos_path.substr(dos_path.rfind('\\') + 1), "MYARTF~1");

  fs::create_directory(Path("my art f"));  // sorts first: made afresh, it would take ~1
  MakeFile("my art folder 2.ans");
  std::string host;
  EXPECT_EQ(dos.Resolve("MYARTF~1\\X.ANS", host), 0);
  EXPECT_EQ(host, Path("my art folder/x.ans"));
  EXPECT_EQ(Names(dos, "*.*", 0x10), (std::set<std::string>{".", "..", "MYARTF~1", "MYARTF~2", "MYARTF~1.ANS"}));

  // A name that goes frees its alias for names that come later.
  fs::remove_all(Path("my art folder"));
  fs::create_directory(Path("my art folder again"));
  EXPECT_EQ(Names(dos, "*.*", 0x10), (std::set<std::string>{".", "..", "MYARTF~1", "MYARTF~2", "MYARTF~1.ANS"}));
  EXPECT_EQ(dos.Resolve("MYARTF~1", host), 0);
  EXPECT_EQ(host, Path("my art folder again"));
}
TEST_F(DosTest, TenThousandLongNamesGetDistinctAliases) {
  char name[64];
  for (int n = 0; n < 10000; ++n) {
    std::snprintf(name, sizeof name, "Long picture number %05d.ans", n);
    int fd = open(Path(name).c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    close(fd);
  }
  DosFileSystem dos(root_);
  std::set<std::string> names = Names(dos, "*.ANS", 0);
  EXPECT_EQ(names.size(), 10000u);
  EXPECT_TRUE(names.count("LONGPI~1.ANS"));
  EXPECT_TRUE(names.count("LO~10000.ANS"));
  std::string host;
  EXPECT_EQ(dos.Resolve("LO~10000.ANS", host), 0);
  EXPECT_EQ(host, Path("Long picture number 09999.ans"));
}

// --- Wildcards
// -------------------------------------------------------------------

TEST_F(DosTest, WildcardsMatchTheEightAndThreePartsApart) {
  MakeDir("wild");
  for (const char* name : {"LOGO.ANS", "LOGO", "LOGO.TXT", "A.ANS", "AB.ANS", "long name.ansi"}) {
    MakeFile(std::string("wild/") + name);
  }
  MakeDir("wild/SUB");
  DosFileSystem dos(Path("wild"));
  using Set = std::set<std::string>;
  struct Case {
    const char* pattern;
    uint8_t attr;
    Set names;
  };
  const Set all = {"A.ANS", "AB.ANS", "LOGO", "LOGO.ANS", "LOGO.TXT", "LONGNA~1.ANS"};
  const std::vector<Case> cases = {
      {"*.ANS", 0, {"A.ANS", "AB.ANS", "LOGO.ANS", "LONGNA~1.ANS"}},
      {"*.ans", 0, {"A.ANS", "AB.ANS", "LOGO.ANS", "LONGNA~1.ANS"}},
      {"LOGO.*", 0, {"LOGO", "LOGO.ANS", "LOGO.TXT"}},  // .* takes a missing extension too
      {"*.*", 0, all},
      {"????????.???", 0, all},
      {"*", 0, {"LOGO"}},  // no extension in the pattern: none in the name
      {"*.", 0, {"LOGO"}},
      {"?.ANS", 0, {"A.ANS"}},
      {"A?.ANS", 0, {"A.ANS", "AB.ANS"}},  // ? matches a missing character at the end
      {"L*.T*", 0, {"LOGO.TXT"}},
      {"LO*XYZ.ANS", 0, {"LOGO.ANS", "LONGNA~1.ANS"}},  // what follows * in a part is ignored
      {"logo", 0, {"LOGO"}},
      {"*.*", 0x10, {".", "..", "SUB", "A.ANS", "AB.ANS", "LOGO", "LOGO.ANS", "LOGO.TXT", "LONGNA~1.ANS"}},
      {"*", 0x10, {".", "..", "LOGO", "SUB"}},
      {"S*.*", 0x10, {"SUB"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(Names(dos, c.pattern, c.attr), c.names);
  }
  SearchRec rec;
  EXPECT_EQ(dos.FindFirst("LONG*", 0, rec), dos_error::kFileNotFound);
  EXPECT_EQ(dos.FindFirst("*.XYZ", 0x3F, rec), dos_error::kFileNotFound);
}

TEST_F(DosTest, AHostNameWithWildcardCharactersIsTakenAsWritten) {
  MakeFile("what?.ans", "q");
  MakeFile("whatx.ans", "x");
  DosFileSystem dos(root_);
  std::vector<SearchRec> found = Search(dos, "what?.ans", 0);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].name, "WHAT_~1.ANS");
  EXPECT_EQ(ReadAll(dos, "what?.ans"), "q");
  EXPECT_EQ(Names(dos, "WHAT?.ANS", 0), (std::set<std::string>{"WHATX.ANS"}));  // no such host name: a pattern
}

// --- Attributes, passes, times and sizes
// ---------------------------------------

TEST_F(DosTest, AttributesAndTheMaskPasses) {
  MakeDir("attrs");
  MakeFile("attrs/plain.ans");
  MakeFile("attrs/.hidden.ans");
  MakeFile("attrs/ro.ans");
  Lock("attrs/ro.ans", 0444);
  MakeDir("attrs/dir");
  MakeDir("attrs/.dotdir");
  DosFileSystem dos(Path("attrs"));

  std::map<std::string, int> attrs;
  for (const SearchRec& rec : Search(dos, "*.*", 0x3F)) attrs[rec.name] = rec.attr;
  const std::map<std::string, int> expected = {
      {".", 0x10},      {"..", 0x10},  {"PLAIN.ANS", 0x20}, {"HIDDEN~1.ANS", 0x22},
      {"RO.ANS", 0x21}, {"DIR", 0x10}, {"DOTDIR~1", 0x12},
  };
  EXPECT_EQ(attrs, expected);

  using Set = std::set<std::string>;
  const std::vector<std::pair<uint8_t, Set>> passes = {
      {0x00, {"PLAIN.ANS", "RO.ANS"}},
      {0x01, {"PLAIN.ANS", "RO.ANS"}},  // read-only and archive never keep a file out
      {0x20, {"PLAIN.ANS", "RO.ANS"}},
      {0x21, {"PLAIN.ANS", "RO.ANS"}},
      {0x02, {"PLAIN.ANS", "RO.ANS", "HIDDEN~1.ANS"}},
      {0x10, {"PLAIN.ANS", "RO.ANS", ".", "..", "DIR"}},  // a dot directory is hidden too
      {0x12, {"PLAIN.ANS", "RO.ANS", "HIDDEN~1.ANS", ".", "..", "DIR", "DOTDIR~1"}},
      {0x08, {"PLAIN.ANS", "RO.ANS"}},  // no volume label on this machine
      {0x37, {"PLAIN.ANS", "RO.ANS", "HIDDEN~1.ANS", ".", "..", "DIR", "DOTDIR~1"}},
  };
  for (const auto& [mask, names] : passes) {
    SCOPED_TRACE(mask);
    EXPECT_EQ(Names(dos, "*.*", mask), names);
  }
}

TEST_F(DosTest, ReadOnlyFollowsWhetherTheFileCanBeWritten) {
  MakeFile("mine.ans");
  MakeFile("locked.ans");
  Lock("locked.ans", 0444);
  MakeFile("group.ans");
  Lock("group.ans",
       0464);  // writable by the group only: the owner cannot write it
  DosFileSystem dos(root_);
  EXPECT_EQ(Search(dos, "mine.ans", 0)[0].attr, 0x20);
  EXPECT_EQ(Search(dos, "locked.ans", 0)[0].attr,
            0x21);  // no write bit: read-only even for root
  // The super-user may write any file that has a write bit, so only a user
  // sees the group's file as read-only.
  EXPECT_EQ(Search(dos, "group.ans", 0)[0].attr, RunningAsRoot() ? 0x20 : 0x21);
  EXPECT_EQ(ReadAll(dos, "LOCKED.ANS"),
            "");  // a read-only file opens for reading
}

TEST_F(DosTest, TimeIsThePackedLocalModificationTimeAndSizeIsClamped) {
  MakeFile("dated.ans", std::string(1234, 'x'));
  struct tm when = {};
  when.tm_year = 2021 - 1900;
  when.tm_mon = 2;
  when.tm_mday = 4;
  when.tm_hour = 5;
  when.tm_min = 6;
  when.tm_sec = 9;  // DOS keeps two-second steps: 4
  when.tm_isdst = -1;
  const timespec times[2] = {{mktime(&when), 0}, {mktime(&when), 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, Path("dated.ans").c_str(), times, 0), 0);

  MakeFile("old.ans");
  const timespec old[2] = {{86400 * 365, 0}, {86400 * 365, 0}};  // 1971: before DOS time begins
  ASSERT_EQ(utimensat(AT_FDCWD, Path("old.ans").c_str(), old, 0), 0);

  const int big = open(Path("big.ans").c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(big, 0);
  ASSERT_EQ(ftruncate(big, off_t{3} << 30), 0);  // 3 GiB, sparse
  close(big);

  DosFileSystem dos(root_);
  std::vector<SearchRec> dated = Search(dos, "DATED.ANS", 0);
  ASSERT_EQ(dated.size(), 1u);
  EXPECT_EQ(dated[0].size, 1234);
  EXPECT_EQ(dated[0].time, (((2021u - 1980) << 9 | 3u << 5 | 4u) << 16) | (5u << 11 | 6u << 5 | 4u));
  EXPECT_EQ(Search(dos, "OLD.ANS", 0)[0].time,
            ((1u << 5 | 1u) << 16));  // 1980-01-01 00:00
  EXPECT_EQ(Search(dos, "BIG.ANS", 0)[0].size, INT32_MAX);

  int handle = -1;
  ASSERT_EQ(dos.Open("BIG.ANS", handle), 0);
  int32_t position = 0;
  EXPECT_EQ(dos.Seek(handle, 0, 2, position), 0);
  EXPECT_EQ(position, INT32_MAX);
  EXPECT_EQ(dos.Close(handle), 0);
}

TEST_F(DosTest, DotEntriesInEveryDirectoryButTheRoot) {
  MakeDir("sub");
  DosFileSystem dos(Path("sub"));
  EXPECT_EQ(Names(dos, "*.*", 0x10), (std::set<std::string>{".", ".."}));
  EXPECT_EQ(Names(dos, "..", 0x10), (std::set<std::string>{".."}));
  EXPECT_EQ(Names(dos, ".", 0x3F), (std::set<std::string>{"."}));
  SearchRec rec;
  EXPECT_EQ(dos.FindFirst("*.*", 0, rec),
            dos_error::kFileNotFound);  // the dots are directories

  std::set<std::string> root = Names(dos, "C:\\*.*", 0x10);
  EXPECT_FALSE(root.count("."));
  EXPECT_FALSE(root.count(".."));
  EXPECT_TRUE(root.count("TMP"));
  EXPECT_EQ(dos.FindFirst("C:\\..", 0x10, rec), dos_error::kFileNotFound);
}

TEST_F(DosTest, FindNextWalksTheMatchesThenReportsNoMoreFiles) {
  MakeFile("a.ans");
  MakeFile("b.ans");
  DosFileSystem dos(root_);
  SearchRec rec;
  ASSERT_EQ(dos.FindFirst("*.ANS", 0, rec), 0);
  EXPECT_EQ(rec.name, "A.ANS");
  ASSERT_EQ(dos.FindNext(rec), 0);
  EXPECT_EQ(rec.name, "B.ANS");
  EXPECT_EQ(dos.FindNext(rec), dos_error::kNoMoreFiles);
  EXPECT_EQ(dos.FindNext(rec), dos_error::kNoMoreFiles);
  EXPECT_EQ(dos.FindFirst("*.TXT", 0, rec), dos_error::kFileNotFound);
  EXPECT_EQ(dos.FindNext(rec),
            dos_error::kNoMoreFiles);  // a failed search leaves nothing to walk
}

TEST_F(DosTest, DirectoriesAndWildcardsCountAsExisting) {
  MakeDir("art");
  MakeFile("art/logo.ans");
  DosFileSystem dos(root_);
  SearchRec rec;
  // The file-existence test: find first with 3Fh.
  ASSERT_EQ(dos.FindFirst("art", 0x3F, rec), 0);
  EXPECT_EQ(rec.name, "ART");
  EXPECT_EQ(rec.attr, 0x10);
  ASSERT_EQ(dos.FindFirst("art/", 0x3F, rec),
            0);  // a shell's "art/" names the directory
  EXPECT_EQ(rec.attr, 0x10);
  EXPECT_EQ(dos.FindFirst("art/", 0x00, rec), dos_error::kFileNotFound);
  EXPECT_EQ(dos.FindFirst("art\\*.ans", 0x3F, rec), 0);
  EXPECT_EQ(rec.name, "LOGO.ANS");
  EXPECT_EQ(dos.FindFirst("art", 0x00, rec), dos_error::kFileNotFound);
}

// --- Path forms
// ------------------------------------------------------------------

TEST_F(DosTest, DosAndHostPathFormsResolve) {
  MakeDir("art");
  MakeFile("art/logo.ans", "logo");
  MakeFile("art/Cool Art.ans", "cool");
  MakeDir("Long Dir Name");
  MakeFile("Long Dir Name/x.ans", "x");
  MakeDir("sub");
  const std::string dos_root = DosRoot();           // C:\TMP\VDABC123
  const std::string no_drive = dos_root.substr(2);  // \TMP\VDABC123
  std::string slashes = dos_root;
  std::replace(slashes.begin(), slashes.end(), '\\', '/');
  DosFileSystem dos(Path("sub"));
  const std::map<std::string, std::string> contents = {
      {"art/logo.ans", "logo"}, {"art/Cool Art.ans", "cool"}, {"Long Dir Name/x.ans", "x"}};

  struct Case {
    std::string path;
    std::string host;
  };
  const std::vector<Case> cases = {
      {dos_root + "\\ART\\LOGO.ANS", "art/logo.ans"},
      {no_drive + "\\ART\\LOGO.ANS", "art/logo.ans"},
      {Upper(slashes) + "/art/logo.ans", "art/logo.ans"},  // / as a DOS separator
      {"c" + Lower(dos_root.substr(1)) + "\\art\\logo.ans", "art/logo.ans"},
      {"..\\ART\\LOGO.ANS", "art/logo.ans"},
      {"C:..\\ART\\LOGO.ANS", "art/logo.ans"},  // relative to C:'s current directory
      {"..\\art\\COOLAR~1.ANS", "art/Cool Art.ans"},
      {"..\\ART\\\\coolar~1.ans", "art/Cool Art.ans"},
      {"..\\LONGDI~1\\X.ANS", "Long Dir Name/x.ans"},
      {"../art/logo.ans", "art/logo.ans"},
      {"./../art/./logo.ans", "art/logo.ans"},
      {"../art/Cool Art.ans", "art/Cool Art.ans"},
      {"../art/cool art.ANS", "art/Cool Art.ans"},  // case-insensitive host name
      {"../Long Dir Name/x.ans", "Long Dir Name/x.ans"},
      {Path("art/Cool Art.ans"), "art/Cool Art.ans"},  // absolute host path
      {Path("sub/../art/logo.ans"), "art/logo.ans"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string host;
    EXPECT_EQ(dos.Resolve(c.path, host), 0);
    EXPECT_EQ(host, Path(c.host));
    SearchRec rec;
    EXPECT_EQ(dos.FindFirst(c.path, 0x3F, rec), 0);
    EXPECT_EQ(ReadAll(dos, c.path), contents.at(c.host));
  }
}

TEST_F(DosTest, HostNamesAsAShellPassesThem) {
  MakeDir("weird");
  const std::vector<std::string> names = {
      "it's \"quoted\".ans", "-x.ans", "--help", "bad\xff.ans", "back\\slash.ans", "c:odd", "sp ace", "a\tb.ans",
  };
  for (const std::string& name : names) MakeFile("weird/" + name, name);
  DosFileSystem dos(Path("weird"));
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ReadAll(dos, name), name);
    EXPECT_EQ(ReadAll(dos, "./" + name), name);
    EXPECT_EQ(ReadAll(dos, Path("weird/" + name)), name);
    SearchRec rec;
    EXPECT_EQ(dos.FindFirst(name, 0x3F, rec), 0);
  }
  // Every one of them is listed under an alias that opens it.
  std::vector<SearchRec> all = Search(dos, "*.*", 0);
  EXPECT_EQ(all.size(), names.size());
  std::set<std::string> contents;
  for (const SearchRec& rec : all) contents.insert(ReadAll(dos, rec.name));
  EXPECT_EQ(contents, std::set<std::string>(names.begin(), names.end()));
}

TEST_F(DosTest, ExactHostNameWinsOverCaseAndAlias) {
  MakeDir("dup");
  MakeFile("dup/Logo.ans", "mixed");
  MakeFile("dup/logo.ans", "lower");
  DosFileSystem dos(Path("dup"));
  EXPECT_EQ(ReadAll(dos, "logo.ans"), "lower");
  EXPECT_EQ(ReadAll(dos, "Logo.ans"), "mixed");
  // "Logo.ans" sorts first and keeps LOGO.ANS; upper case names it.
  EXPECT_EQ(ReadAll(dos, "LOGO.ANS"), "mixed");
  EXPECT_EQ(ReadAll(dos, "LOGO~1.ANS"), "lower");
}

// --- Current directory
// -------------------------------------------------------------

TEST_F(DosTest, GetDirNamesTheStartDirectoryInDosForm) {
  MakeDir("work");
  MakeDir("work/art");
  MakeDir("Long Name Art Dir");
  const std::string dos_root = DosRoot();
  ASSERT_EQ(dos_root.substr(0, 3), "C:\\");

  DosFileSystem art(Path("work/art"));
  std::string dir;
  ASSERT_EQ(art.GetDir(0, dir), 0);
  EXPECT_EQ(dir, dos_root + "\\WORK\\ART");
  ASSERT_EQ(art.GetDir(3, dir), 0);
  EXPECT_EQ(dir, dos_root + "\\WORK\\ART");
  std::string host;
  EXPECT_EQ(art.Resolve(dir, host), 0);
  EXPECT_EQ(host, Path("work/art"));
  EXPECT_EQ(art.CurrentDrive(), 2);

  DosFileSystem long_name(Path("Long Name Art Dir"));
  ASSERT_EQ(long_name.GetDir(0, dir), 0);
  EXPECT_EQ(dir, dos_root + "\\LONGNA~1");

  DosFileSystem root("/");
  ASSERT_EQ(root.GetDir(0, dir), 0);
  EXPECT_EQ(dir, "C:\\");

  for (const uint8_t drive : {uint8_t{1}, uint8_t{2}, uint8_t{4}, uint8_t{26}}) {
    EXPECT_EQ(art.GetDir(drive, dir), dos_error::kInvalidDrive) << int(drive);
  }
}

TEST_F(DosTest, EmptyStartDirectoryIsTheWorkingDirectory) {
  DosFileSystem dos;
  std::string dir;
  ASSERT_EQ(dos.GetDir(0, dir), 0);
  std::string host;
  ASSERT_EQ(dos.Resolve(dir, host), 0);
  EXPECT_EQ(fs::path(host), fs::canonical(fs::current_path()));
}

TEST_F(DosTest, TheMachineServesItsStartDirectory) {
  MakeFile("m.ans", "machine");
  MachineOptions options;
  options.start_directory = root_;
  Machine machine(options);
  EXPECT_EQ(ReadAll(machine.Dos(), "M.ANS"), "machine");
}

// --- Handles and errors
// ------------------------------------------------------------

TEST_F(DosTest, OpenReadSeekClose) {
  MakeFile("data.bin", "0123456789");
  DosFileSystem dos(root_);
  int first = -1;
  int second = -1;
  ASSERT_EQ(dos.Open("DATA.BIN", first), 0);
  ASSERT_EQ(dos.Open("data.bin", second), 0);
  EXPECT_EQ(first, 5);  // after the five standard handles, as on DOS
  EXPECT_EQ(second, 6);

  uint8_t buffer[64] = {};
  uint32_t done = 0;
  ASSERT_EQ(dos.Read(first, buffer, 4, done), 0);
  EXPECT_EQ(done, 4u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 4), "0123");
  int32_t position = -1;
  EXPECT_EQ(dos.Seek(first, 0, 1, position), 0);
  EXPECT_EQ(position, 4);
  EXPECT_EQ(dos.Seek(first, -3, 2, position), 0);
  EXPECT_EQ(position, 7);
  ASSERT_EQ(dos.Read(first, buffer, 64, done), 0);  // a short read is no error
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), done), "789");
  ASSERT_EQ(dos.Read(first, buffer, 64, done), 0);
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(dos.Seek(first, 2, 0, position), 0);
  EXPECT_EQ(position, 2);
  EXPECT_EQ(dos.Seek(first, 0, 3, position), dos_error::kInvalidFunction);
  EXPECT_EQ(dos.Seek(first, -1, 0, position), dos_error::kInvalidFunction);
  ASSERT_EQ(dos.Read(second, buffer, 2, done),
            0);  // handles keep their own positions
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 2), "01");

  EXPECT_EQ(dos.Close(first), 0);
  EXPECT_EQ(dos.Close(first), dos_error::kInvalidHandle);
  EXPECT_EQ(dos.Read(first, buffer, 1, done), dos_error::kInvalidHandle);
  EXPECT_EQ(dos.Seek(first, 0, 0, position), dos_error::kInvalidHandle);
  int reused = -1;
  ASSERT_EQ(dos.Open("DATA.BIN", reused), 0);
  EXPECT_EQ(reused, 5);  // the lowest free handle
  EXPECT_EQ(dos.Close(reused), 0);
  EXPECT_EQ(dos.Close(second), 0);
  for (int bad : {-1, 0, 4, 7, 99}) EXPECT_EQ(dos.Close(bad), dos_error::kInvalidHandle) << bad;
}

TEST_F(DosTest, ErrorNumbers) {
  MakeDir("art");
  MakeFile("art/logo.ans");
  ASSERT_EQ(mkfifo(Path("art/pipe").c_str(), 0644), 0);
  DosFileSystem dos(root_);
  struct Case {
    std::string path;
    int find;  // FindFirst with 3Fh
    int open;
  };
  const std::vector<Case> cases = {
      {"nosuch.ans", 2, 2},
      {"nosuch\\x.ans", 3, 3},
      {"C:\\vorn_no_such_dir\\*.*", 3, 3},
      {"A:*.*", 3, 3},
      {"D:\\ART\\LOGO.ANS", 3, 3},
      {"art\\logo.ans\\x", 3, 3},  // a file is no directory
      {"art\\*.XYZ", 2, 2},
      {"art\\*.ANS", 0, 2},  // a pattern opens nothing
      {"art", 0, 5},         // a directory is found, not opened
      {"art\\", 0, 5},
      {".", 0, 5},
      {"art\\pipe", 0, 5},  // a FIFO is listed and refused, never waited on
      {"/dev/null", 0, 5},
      {"", 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    SearchRec rec;
    EXPECT_EQ(dos.FindFirst(c.path, 0x3F, rec), c.find);
    int handle = -1;
    EXPECT_EQ(dos.Open(c.path, handle), c.open);
  }
}

TEST_F(DosTest, AFileTheUserMayNotReadIsAccessDenied) {
  if (RunningAsRoot()) GTEST_SKIP() << "the super-user reads every file";
  MakeFile("secret.ans", "x");
  Lock("secret.ans", 0000);
  DosFileSystem dos(root_);
  int handle = -1;
  EXPECT_EQ(dos.Open("SECRET.ANS", handle), dos_error::kAccessDenied);
  EXPECT_EQ(Names(dos, "*.*", 0), (std::set<std::string>{"SECRET.ANS"}));  // still listed
}

TEST_F(DosTest, UnreadableDirectoriesAndBadLinksAreNeverFatal) {
  MakeDir("locked");
  MakeFile("locked/inside.ans");
  Lock("locked", 0000);
  MakeFile("real.ans", "real");
  MakeDir("realdir");
  MakeFile("realdir/in.ans", "in");
  ASSERT_EQ(symlink("loop", Path("loop").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", Path("dangling").c_str()), 0);
  ASSERT_EQ(symlink("realdir", Path("linkdir").c_str()), 0);
  ASSERT_EQ(symlink("real.ans", Path("link.ans").c_str()), 0);
  DosFileSystem dos(root_);

  // Links that lead nowhere are left out; the unreadable directory is listed.
  EXPECT_EQ(Names(dos, "*.*", 0x10),
            (std::set<std::string>{".", "..", "LOCKED", "REAL.ANS", "REALDIR", "LINKDIR", "LINK.ANS"}));
  // Inside it only the way out shows (the super-user reads it anyway).
  const std::set<std::string> inside =
      RunningAsRoot() ? std::set<std::string>{".", "..", "INSIDE.ANS"} : std::set<std::string>{".", ".."};
  EXPECT_EQ(Names(dos, "locked\\*.*", 0x10), inside);
  SearchRec rec;
  EXPECT_EQ(dos.FindFirst("locked\\*.*", 0, rec), RunningAsRoot() ? 0 : dos_error::kFileNotFound);
  EXPECT_EQ(dos.FindFirst("loop\\*.*", 0x10, rec), dos_error::kPathNotFound);
  int handle = -1;
  EXPECT_EQ(dos.Open("loop", handle), dos_error::kPathNotFound);
  EXPECT_EQ(dos.Open("dangling", handle), dos_error::kFileNotFound);
  EXPECT_EQ(ReadAll(dos, "LINK.ANS"), "real");
  EXPECT_EQ(ReadAll(dos, "LINKDIR\\IN.ANS"), "in");
  EXPECT_EQ(ReadAll(dos, "LINKDIR\\..\\REAL.ANS"),
            "real");  // .. of a linked directory is its real parent
}

}  // namespace
}  // namespace platform
