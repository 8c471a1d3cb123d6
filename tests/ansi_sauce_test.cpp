// The SAUCE reader: records as art tools write them, and odd ones that
// must be read without harm.
#include <gtest/gtest.h>

#include <string>

#include "ansi/sauce.h"
#include "support/sauce_fixture.h"

namespace ansi {
namespace {

std::optional<SauceRecord> Read(const std::string &file) {
  return ReadSauce(reinterpret_cast<const uint8_t *>(file.data()), file.size(), file.size());
}

TEST(Sauce, ReadsEveryFieldAndWhereThePictureEnds) {
  testsauce::Fields f;
  f.flags = 0x01 | (2 << 1);  // iCE colours, 9-dot letters
  f.comments = {"Drawn for the viewer's tests.", "Second line"};
  const std::string picture = "\x1b[1;31mHi\r\n";
  const auto r = Read(testsauce::WithSauce(picture, f));
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->title, "Tower");
  EXPECT_EQ(r->author, "Vorn");
  EXPECT_EQ(r->group, "Test Group");
  EXPECT_EQ(r->date, "19961224");
  EXPECT_EQ(r->file_size, picture.size());
  EXPECT_EQ(r->tinfo[0], 80);
  EXPECT_EQ(r->tinfo[1], 25);
  EXPECT_TRUE(r->IceColours());
  EXPECT_EQ(r->Spacing(), LetterSpacing::NineDots);
  EXPECT_EQ(r->font_name, "IBM VGA");
  ASSERT_EQ(r->comment_lines.size(), 2u);
  EXPECT_EQ(r->comment_lines[0], "Drawn for the viewer's tests.");
  EXPECT_EQ(r->data_end, picture.size());
}

TEST(Sauce, WhereThePictureEndsWithAndWithoutCtrlZAndComments) {
  struct Case {
    const char *what;
    bool ctrl_z;
    std::vector<std::string> comments;
    int comment_count;
  };
  const Case cases[] = {
      {"record only", false, {}, -1},
      {"Ctrl-Z and record", true, {}, -1},
      {"comments, no Ctrl-Z", false, {"one"}, -1},
      // A count the file does not hold: no comments, the record still read.
      {"count past the file's start", true, {}, 200},
      {"count without COMNT", true, {}, 3},
  };
  const std::string picture = "ABC";
  for (const Case &c : cases) {
    testsauce::Fields f;
    f.ctrl_z = c.ctrl_z;
    f.comments = c.comments;
    f.comment_count = c.comment_count;
    const auto r = Read(testsauce::WithSauce(picture, f));
    ASSERT_TRUE(r.has_value()) << c.what;
    EXPECT_EQ(r->data_end, picture.size()) << c.what;
    EXPECT_EQ(r->comment_lines.size(), c.comments.size()) << c.what;
  }
}

// Records at the very start of the file or of the bytes read, and comment
// blocks that fill exactly what is in front of the record, or one byte
// more than that.
TEST(Sauce, RecordsAndCommentsThatFillTheFileExactly) {
  struct Case {
    const char *what;
    std::string picture;
    bool ctrl_z;
    std::vector<std::string> comments;
    int comment_count;
    size_t lines_read;
    size_t data_end;
  };
  const Case cases[] = {
      {"the record alone", "", false, {}, -1, 0, 0},
      {"Ctrl-Z and the record", "", true, {}, -1, 0, 0},
      {"a comment block that exactly fits", "", false, {"one", "two"}, -1, 2, 0},
      {"Ctrl-Z, then a block that exactly fits", "", true, {"one"}, -1, 1, 0},
      {"a count one line more than the file holds", "", false, {"one"}, 2, 0, 69},
      {"a block after one byte of picture", "P", false, {"one"}, -1, 1, 1},
  };
  for (const Case &c : cases) {
    testsauce::Fields f;
    f.ctrl_z = c.ctrl_z;
    f.comments = c.comments;
    f.comment_count = c.comment_count;
    const auto r = Read(testsauce::WithSauce(c.picture, f));
    ASSERT_TRUE(r.has_value()) << c.what;
    EXPECT_EQ(r->comment_lines.size(), c.lines_read) << c.what;
    EXPECT_EQ(r->data_end, c.data_end) << c.what;
  }
  // A tail that begins with the record: the byte before it in memory (a
  // Ctrl-Z here) is no byte of the file.
  testsauce::Fields bare;
  bare.ctrl_z = false;
  const std::string bytes = "\x1A" + testsauce::WithSauce("", bare);
  const auto r = ReadSauce(reinterpret_cast<const uint8_t *>(bytes.data()) + 1, kSauceRecordSize, kSauceRecordSize);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->data_end, 0u);
}

TEST(Sauce, NoRecordAndOddRecordsAreReadWithoutHarm) {
  EXPECT_FALSE(Read("").has_value());
  EXPECT_FALSE(Read(std::string(127, 'x') + "SAUCE00").has_value());
  EXPECT_FALSE(Read(std::string(200, 'x')).has_value());
  // "SAUCE00" not at the start of the last 128 bytes.
  std::string shifted = testsauce::WithSauce("pic") + "x";
  EXPECT_FALSE(Read(shifted).has_value());

  // Exactly a record, nothing before it; a FileSize that disagrees; widths
  // of 0 and 1000; fields full of control bytes and no NUL anywhere.
  testsauce::Fields odd;
  odd.ctrl_z = false;
  odd.file_size = 0xFFFFFFFF;
  odd.width = 1000;
  odd.title = std::string(35, '\x1b');
  odd.font = std::string(22, '\xdb');
  auto r = Read(testsauce::WithSauce("", odd));
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->data_end, 0u);
  EXPECT_EQ(r->file_size, 0xFFFFFFFFu);
  EXPECT_EQ(r->tinfo[0], 1000);
  EXPECT_EQ(r->title, std::string(35, '\x1b'));
  EXPECT_EQ(r->font_name.size(), 22u);
  odd.width = 0;
  r = Read(testsauce::WithSauce("x", odd));
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->tinfo[0], 0);

  // Text fields padded with NULs instead of blanks.
  testsauce::Fields nul_padded;
  nul_padded.pad = '\0';
  nul_padded.date = "1996";
  r = Read(testsauce::WithSauce("x", nul_padded));
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->title, "Tower");
  EXPECT_EQ(r->author, "Vorn");
  EXPECT_EQ(r->group, "Test Group");
  EXPECT_EQ(r->date, "1996");

  // The iCE flag counts for character pictures only.
  testsauce::Fields bitmap;
  bitmap.data_type = 2;
  bitmap.flags = 1;
  EXPECT_FALSE(Read(testsauce::WithSauce("x", bitmap))->IceColours());
}

TEST(Sauce, ReadsFromTheTailOfALargerFile) {
  // A reader that has only the file's last bytes gets the same record,
  // with data_end counted from the start of the whole file.
  const std::string file = testsauce::WithSauce(std::string(100000, 'A'));
  const size_t tail = kSauceTailSize;
  const auto r = ReadSauce(reinterpret_cast<const uint8_t *>(file.data()) + file.size() - tail, tail, file.size());
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->data_end, 100000u);
}

TEST(Sauce, InfoLinesNameEveryField) {
  testsauce::Fields f;
  f.comments = {"hello"};
  f.flags = 1 | (1 << 1);
  const auto lines = SauceInfoLines(*Read(testsauce::WithSauce("x", f)));
  const std::vector<std::string> expected = {
      "Title:   Tower",      "Author:  Vorn",    "Group:   Test Group",
      "Date:    1996-12-24", "Size:    1 bytes", "Type:    1/1 (ANSi)",
      "Width:   80 columns", "Height:  25 rows", "Flags:   iCE colours, 8-dot letters",
      "Font:    IBM VGA",    "Comment: hello"};
  EXPECT_EQ(lines, expected);
  // Only a date of eight digits is shown as a date; any other as stored.
  for (const std::string date : {"1996122x", "1996-1-2", "199612"}) {
    f.date = date;
    EXPECT_EQ(SauceInfoLines(*Read(testsauce::WithSauce("x", f)))[3], "Date:    " + date);
  }
}

}  // namespace
}  // namespace ansi
