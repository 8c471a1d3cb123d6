// Archives entered as folders through the DOS services, and the long-name
// services (INT 21h AX=71xxh): archives made here, a zip and a tar.gz of the
// same members, a damaged one and an archive bomb.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/archive.h"
#include "platform/dos.h"
#include "support/archive_maker.h"
#include "support/temp_dir.h"

namespace platform {
namespace {

using testsupport::ArchiveKind;
using testsupport::MakeArchive;
using testsupport::Member;

const std::vector<Member> kPack = {
    {"FILE_ID.DIZ", "The pack\r\n"},
    {"LOGO.ANS", "\x1b[1;33mlogo"},
    {"sub/", ""},
    {"sub/Deep Down Long Name.ans", "deep"},
    {"notes.txt", "not art"},
    {"../escape.ans", "outside"},
    {"/rooted.ans", "rooted"},
};

// Every name a DOS search of `pattern` finds, with its attribute.
std::map<std::string, uint8_t> Find(DosFileSystem& dos, const std::string& pattern, uint8_t attr = 0x37) {
  std::map<std::string, uint8_t> names;
  SearchRec rec;
  for (int error = dos.FindFirst(pattern, attr, rec); error == 0; error = dos.FindNext(rec)) names[rec.name] = rec.attr;
  return names;
}

std::string ReadAll(DosFileSystem& dos, const std::string& path, int* error = nullptr) {
  int handle = 0;
  int e = dos.Open(path, handle);
  if (error) *error = e;
  if (e != 0) return {};
  std::string out(100, '\0');
  uint32_t done = 0;
  dos.Read(handle, reinterpret_cast<uint8_t*>(out.data()), 100, done);
  out.resize(done);
  dos.Close(handle);
  return out;
}

class ArchiveFolderTest : public ::testing::TestWithParam<ArchiveKind> {
 protected:
  void SetUp() override {
    name_ = GetParam() == ArchiveKind::Zip ? "PACK.ZIP" : "pack.tar.gz";
    MakeArchive((dir_.path() / name_).string(), GetParam(), kPack);
  }
  testsupport::TempDir dir_;
  std::string name_;
};

TEST_P(ArchiveFolderTest, ListsItsMembersReadOnlyWithAliasesAndLeavesNothingOutside) {
  DosFileSystem dos(dir_.path().string());
  // The archive file stays a file in its folder's listing.
  std::map<std::string, uint8_t> beside = Find(dos, "*.*");
  beside.erase(".");
  beside.erase("..");
  ASSERT_EQ(beside.size(), 1u);
  EXPECT_EQ(beside.begin()->second & dos_attr::kDirectory, 0);
  const std::string top = name_ + "\\*.*";
  const std::map<std::string, uint8_t> expected = {
      {".", dos_attr::kDirectory}, {"..", dos_attr::kDirectory}, {"FILE_ID.DIZ", 0x21},        {"LOGO.ANS", 0x21},
      {"NOTES.TXT", 0x21},         {"ROOTED.ANS", 0x21},         {"SUB", dos_attr::kDirectory}};
  EXPECT_EQ(Find(dos, top), expected);  // ../escape.ans is not there
  EXPECT_EQ(Find(dos, name_ + "\\SUB\\*.ANS"), (std::map<std::string, uint8_t>{{"DEEPDO~1.ANS", 0x21}}));
  EXPECT_EQ(Find(dos, name_ + "\\SUB\\..\\LOGO.ANS").size(), 1u);
}

TEST_P(ArchiveFolderTest, OpensMembersByAliasAndByTheirOwnNameFromMemory) {
  DosFileSystem dos(dir_.path().string());
  EXPECT_EQ(ReadAll(dos, name_ + "\\SUB\\DEEPDO~1.ANS"), "deep");
  EXPECT_EQ(ReadAll(dos, name_ + "/sub/Deep Down Long Name.ans"), "deep");
  EXPECT_EQ(ReadAll(dos, (dir_.path() / name_ / "logo.ans").string()), "\x1b[1;33mlogo");
  int handle = 0;
  ASSERT_EQ(dos.Open(name_ + "\\LOGO.ANS", handle), 0);
  int32_t at = 0;
  EXPECT_EQ(dos.Seek(handle, 0, 2, at), 0);
  EXPECT_EQ(at, 11);
  EXPECT_EQ(dos.Seek(handle, -4, 1, at), 0);
  uint8_t four[8];
  uint32_t done = 0;
  EXPECT_EQ(dos.Read(handle, four, 8, done), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(four), done), "logo");
  EXPECT_EQ(dos.Seek(handle, -1, 0, at), dos_error::kInvalidFunction);
  EXPECT_EQ(dos.Close(handle), 0);
  int error = 0;
  ReadAll(dos, name_ + "\\SUB", &error);
  EXPECT_EQ(error, dos_error::kAccessDenied);
  ReadAll(dos, name_ + "\\NONE.ANS", &error);
  EXPECT_EQ(error, dos_error::kFileNotFound);
  // Nothing was unpacked beside the archive.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 1);
}

INSTANTIATE_TEST_SUITE_P(ZipAndTarGz, ArchiveFolderTest, ::testing::Values(ArchiveKind::Zip, ArchiveKind::TarGz));

TEST(ArchiveFolders, DamagedArchivesAndBombsGetAReasonNotACrash) {
  testsupport::TempDir dir;
  MakeArchive((dir.path() / "BOMB.ZIP").string(), ArchiveKind::Zip, {{"A.ANS", "a"}}, {"BIG.ANS", kMaxMemberBytes + 1});
  MakeArchive((dir.path() / "GOOD.ZIP").string(), ArchiveKind::Zip, {{"A.ANS", std::string(4000, 'a')}});
  {
    // A zip cut in half, and one that is no archive at all.
    std::ifstream in(dir.path() / "GOOD.ZIP", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::ofstream(dir.path() / "CUT.ZIP", std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    std::ofstream(dir.path() / "TEXT.ZIP", std::ios::binary) << "this is no zip";
    std::ofstream(dir.path() / "OLD.ARJ", std::ios::binary) << "\x60\xea";
  }
  DosFileSystem dos(dir.path().string());
  int error = 0;
  ReadAll(dos, "BOMB.ZIP\\BIG.ANS", &error);
  EXPECT_EQ(error, dos_error::kAccessDenied);
  ASSERT_TRUE(dos.LastFailure());
  EXPECT_NE(dos.LastFailure()->reason.find("archive bomb"), std::string::npos) << dos.LastFailure()->reason;
  EXPECT_EQ(ReadAll(dos, "BOMB.ZIP\\A.ANS"), "a");  // its other members are fine
  for (auto [broken, why] :
       {std::pair{"CUT.ZIP\\A.ANS", "damaged"}, {"TEXT.ZIP\\A.ANS", "damaged"}, {"OLD.ARJ\\A.ANS", "ARJ"}}) {
    SCOPED_TRACE(broken);
    ReadAll(dos, broken, &error);
    EXPECT_EQ(error, dos_error::kPathNotFound);
    ASSERT_TRUE(dos.LastFailure());
    EXPECT_NE(dos.LastFailure()->reason.find(why), std::string::npos) << dos.LastFailure()->reason;
  }
}

TEST(LongNames, FindOpenAndTrueNameByTheHostsNames) {
  testsupport::TempDir dir;
  dir.File("Art Folder/Cool Long Picture.ans", "cool");
  dir.File("Art Folder/SHORT.ANS", "short");
  dir.File("Art Folder/readme.txt", "text");
  MakeArchive((dir.path() / "Art Folder/The Pack.zip").string(), ArchiveKind::Zip, {{"Inside Long Name.ans", "in"}});
  DosFileSystem dos(dir.path().string());

  auto find = [&dos](const std::string& pattern, uint8_t allowed = 0x37, uint8_t required = 0) {
    std::map<std::string, std::string> found;  // long -> short
    LfnFindRec rec;
    int search = 0;
    int error = dos.LfnFindFirst(pattern, allowed, required, search, rec);
    while (error == 0) {
      found[rec.long_name] = rec.short_name;
      error = dos.LfnFindNext(search, rec);
    }
    if (search != 0) {
      EXPECT_EQ(dos.LfnFindClose(search), 0);
    }
    return found;
  };
  EXPECT_EQ(find("Art Folder\\*.ans"), (std::map<std::string, std::string>{{"Cool Long Picture.ans", "COOLLO~1.ANS"},
                                                                           {"SHORT.ANS", "SHORT.ANS"}}));
  // The alias matches too, and "*.*" is every name.
  EXPECT_EQ(find("ARTFOL~1\\COOL*").size(), 1u);
  EXPECT_EQ(find("Art Folder\\*.*").size(), 6u);  // . .. and four
  EXPECT_EQ(find("Art Folder\\*.*", 0x37, dos_attr::kDirectory).size(), 2u);
  EXPECT_EQ(find("Art Folder\\The Pack.zip\\*"),
            (std::map<std::string, std::string>{{".", "."}, {"..", ".."}, {"Inside Long Name.ans", "INSIDE~1.ANS"}}));
  EXPECT_TRUE(find("Art Folder\\*.png").empty());
  LfnFindRec rec;
  int search = 0;
  EXPECT_EQ(dos.LfnFindNext(77, rec), dos_error::kInvalidHandle);
  EXPECT_EQ(dos.LfnFindFirst("No Such\\*", 0x37, 0, search, rec), dos_error::kPathNotFound);

  int handle = 0;
  uint16_t taken = 0;
  ASSERT_EQ(dos.LfnOpen("Art Folder\\Cool Long Picture.ans", 0, 1, handle, taken), 0);
  EXPECT_EQ(taken, 1);
  dos.Close(handle);
  EXPECT_EQ(dos.LfnOpen("Art Folder\\Cool Long Picture.ans", 2, 1, handle, taken), dos_error::kAccessDenied);
  EXPECT_EQ(dos.LfnOpen("Art Folder\\new.ans", 0, 0x10, handle, taken), dos_error::kAccessDenied);

  std::string name;
  ASSERT_EQ(dos.LfnTrueName("Art Folder\\The Pack.zip\\Inside Long Name.ans", 2, name), 0);
  std::string expected = "C:" + dir.path().string() + "/Art Folder/The Pack.zip/Inside Long Name.ans";
  std::replace(expected.begin(), expected.end(), '/', '\\');
  EXPECT_EQ(name, expected);
  std::string short_name;
  ASSERT_EQ(dos.LfnTrueName("Art Folder\\The Pack.zip\\Inside Long Name.ans", 1, short_name), 0);
  EXPECT_NE(short_name.find("\\ARTFOL~1\\THEPAC~1.ZIP\\INSIDE~1.ANS"), std::string::npos) << short_name;
}

}  // namespace
}  // namespace platform
