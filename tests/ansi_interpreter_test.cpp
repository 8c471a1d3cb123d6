// The interpreter, byte strings in, ViewBuffer cells, cursor and attribute
// out. Cases marked "intended" pin behaviour that looks odd but is the
// viewer's own and that pictures made for it rely on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "ansi/interpreter.h"
#include "ansi/picture.h"
#include "platform/machine.h"

namespace ansi {
namespace {

using namespace std::string_literals;

struct Cell {
  int row;
  int col;
  uint8_t ch;
  uint8_t attr;
};

class Interpreter : public ::testing::Test {
 protected:
  void SetUp() override {
    FileBuffer = file_.data();
    ViewBuffer = view_.data();
    Fresh();
  }
  // Start values, as at the start of every interpretation.
  void Fresh() {
    std::fill(view_.begin(), view_.end(), 0);
    ResetInterpreterState();
    CurrentParam.clear();
    ParamValue = 0;
    LastParam = false;
    machine_.CurrentAttr = 0x07;
    machine_.SetCursorPosition(0, 0);
  }
  void TearDown() override {
    FileBuffer = nullptr;
    ViewBuffer = nullptr;
    ResetInterpreterState();
  }

  // Interprets `bytes` as LoadPicture does; returns the exit code when the
  // program ended (then `message_` holds its line), nothing otherwise.
  // `step_by_step`: LoadPicture's loop of InterpretStep calls instead of
  // the InterpretAll run; both must give the same picture.
  std::optional<int> Run(const std::string& bytes, bool step_by_step = false) {
    std::memcpy(file_.data(), bytes.data(), bytes.size());
    InputLength = static_cast<uint16_t>(bytes.size());
    std::optional<int> exit;
    try {
      if (step_by_step) {
        do {
          InterpretStep();
        } while (MoreToInterpret);
      } else {
        InterpretAll();
      }
    } catch (const platform::ProgramExit& e) {
      exit = e.code;
      message_ = e.message;
    }
    return exit;
  }

  Cell At(int row, int col) const {
    const size_t at = static_cast<size_t>(row) * kRowBytes + static_cast<size_t>(col) * 2;
    return {row, col, view_[at], view_[at + 1]};
  }
  uint8_t Attr() const { return machine_.CurrentAttr; }
  // Everything an interpretation leaves besides the picture.
  auto State() const {
    return std::make_tuple(CursorRow, CursorCol, InputPos, Attr(), BoldOn, std::string(SequenceBuffer.view()),
                           std::string(ParamText.view()), std::string(CurrentParam.view()), ParamValue, LastParam);
  }

  platform::Machine machine_;
  std::vector<uint8_t> file_ = std::vector<uint8_t>(kBufferSize);
  std::vector<uint8_t> view_ = std::vector<uint8_t>(kBufferSize);
  std::string message_;
};

struct Case {
  const char* name;
  std::string input;
  std::vector<Cell> cells;  // cells that must hold these values
  int row;                  // final cursor
  int col;
  int attr = -1;  // final CurrentAttr, -1: not checked
  int bold = -1;  // final BoldOn, -1: not checked
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

const std::string kEsc = "\x1b";
const std::string k10Down = Repeat("\r", 10);

std::vector<Case> Cases() {
  return {
      // Plain text and the line controls.
      {"CrLfEndsALine", "AB\r\nC", {{0, 0, 'A', 0x07}, {0, 1, 'B', 0x07}, {1, 0, 'C', 0x07}}, 1, 1},
      // Intended: LF alone returns to column 0 of the same row.
      {"LoneLfReturnsToColumn0", "AB\nC", {{0, 0, 'C', 0x07}, {0, 1, 'B', 0x07}}, 0, 1},
      // Intended: CR alone moves one row down in the same column.
      {"LoneCrMovesDown", "AB\rC", {{1, 2, 'C', 0x07}}, 1, 3},
      // The 80th character wraps, and CR then moves down once more.
      {"FullLineThenCrLfLeavesEmptyRow",
       Repeat("x", 80) + "\r\nZ",
       {{0, 79, 'x', 0x07}, {1, 0, 0, 0}, {2, 0, 'Z', 0x07}},
       2,
       1},
      {"ControlCodesAreCharacters",
       "\t\b\a"s + '\0' + "\x7f\xff",
       {{0, 0, 0x09, 0x07},
        {0, 1, 0x08, 0x07},
        {0, 2, 0x07, 0x07},
        {0, 3, 0x00, 0x07},
        {0, 4, 0x7F, 0x07},
        {0, 5, 0xFF, 0x07}},
       0,
       6},
      {"CtrlZEndsTheInput",
       "A\x1a"
       "B",
       {{0, 0, 'A', 0x07}, {0, 1, 0, 0}},
       0,
       1},
      // Inside a sequence Ctrl-Z is just a parameter character: "\x1a1" is no
      // number, so the SGR resets to 07h and the text after it is drawn.
      {"CtrlZInsideASequenceIsKept",
       kEsc + "[31m" + kEsc +
           "[\x1a"
           "1mB",
       {{0, 0, 'B', 0x07}},
       0,
       1,
       0x07},
      // Intended: the cursor is 8 bits and row 255 steps down to row 0.
      {"RowWrapsAt256", "A" + Repeat("\r", 256) + "B", {{0, 1, 'B', 0x07}}, 0, 2},
      {"TextPastRow255OverwritesTheTop", kEsc + "[256;80HXY", {{255, 79, 'X', 0x07}, {0, 0, 'Y', 0x07}}, 0, 1},
      {"CellAtRow255Column255", kEsc + "[256;256HQ", {{255, 255, 'Q', 0x07}}, 0, 0},

      // CUP.
      {"CupRowAndColumn", kEsc + "[12;40H", {}, 11, 39},
      {"CupOneOne", "XYZ" + kEsc + "[1;1H", {}, 0, 0},
      {"CupNoParams", "XYZ\r" + kEsc + "[H", {}, 0, 0},
      {"CupZeroZero", "XYZ\r" + kEsc + "[0;0H", {}, 0, 0},
      {"CupRowOnly", kEsc + "[5H", {}, 4, 0},
      {"CupMaximum", kEsc + "[256;256H", {}, 255, 255},
      {"CupNegativeWraps", kEsc + "[-1;-1H", {}, 254, 254},
      {"CupIgnoresThirdParam", kEsc + "[2;3;4H", {}, 1, 2},
      {"CupHexAndBlanks", kEsc + "[$10; $0aH", {}, 15, 9},
      {"CupLowSixteenBits", kEsc + "[65539;65541H", {}, 2, 4},

      // CUU, CUF, CUB.
      {"CubFarLeftStopsAt0", kEsc + "[30C" + kEsc + "[255D", {}, 0, 0},
      {"CubOne", kEsc + "[10C" + kEsc + "[D", {}, 0, 9},
      {"CufStopsAt79", kEsc + "[75C" + kEsc + "[10C", {}, 0, 79},
      {"CufAt79Stays", kEsc + "[79C" + kEsc + "[C", {}, 0, 79},
      {"CufZeroDoesNotMove", kEsc + "[5C" + kEsc + "[0C", {}, 0, 5},
      {"CufLowEightBits", kEsc + "[261C", {}, 0, 5},
      {"CufPullsAWideColumnBackTo79", kEsc + "[1;201H" + kEsc + "[0C", {}, 0, 79},
      {"CuuAtRow0Stays", kEsc + "[A", {}, 0, 0},
      {"CuuThenText", k10Down + kEsc + "[3AX", {{7, 0, 'X', 0x07}}, 7, 1},
      {"CuuBelowZeroClamps", k10Down + kEsc + "[30A", {}, 0, 0},
      {"CuuNegativeMovesDown", k10Down + kEsc + "[-2A", {}, 12, 0},
      // The difference is a 16-bit signed number: 10 + 32768 is negative.
      {"CuuDifferenceIs16Bit", k10Down + kEsc + "[-32768A", {}, 0, 0},
      {"CufNegativeIsAFarStep", kEsc + "[5C" + kEsc + "[-1C", {}, 0, 79},
      {"CubNegativeIsAFarStep", kEsc + "[5C" + kEsc + "[-1D", {}, 0, 0},
      // A, C and D read their whole parameter text as one number.
      {"CuuWithTwoParamsDoesNotMove", k10Down + kEsc + "[3;5A", {}, 10, 0},
      {"CufWithTwoParamsDoesNotMove", kEsc + "[3;5C", {}, 0, 0},

      // Sequences that end early or late.
      {"SecondByteFinalEndsSequence", k10Down + kEsc + "AX", {{9, 0, 'X', 0x07}}, 9, 1},
      {"SecondByteNeverExamined", kEsc + "x31mA", {{0, 0, 'A', 0x04}}, 0, 1, 0x04},
      // Intended: ESC[K is not a final; the sequence runs on to the H of
      // Hello and acts as a cursor position with the text "K" (0, so 1).
      {"UnknownFinalRunsOnToNextLetter",
       "XY" + kEsc + "[KHello",
       {{0, 0, 'e', 0x07}, {0, 1, 'l', 0x07}, {0, 2, 'l', 0x07}, {0, 3, 'o', 0x07}},
       0,
       4},
      {"UnknownFinalsSwallowText",
       kEsc + "[1;31m" + kEsc + "[2BX" + kEsc + "[s" + kEsc + "[uY" + kEsc + "[mZ",
       {{0, 0, 'Z', 0x07}},
       0,
       1,
       0x07,
       0},
      {"InputEndingInsideASequence", "A" + kEsc + "[31", {{0, 0, 'A', 0x07}}, 0, 1, 0x07},
      {"EmptyInput", "", {{0, 0, 0, 0}}, 0, 0, 0x07},
      {"SetModeWrapAccepted", "A" + kEsc + "[?7hB", {{0, 0, 'A', 0x07}, {0, 1, 'B', 0x07}}, 0, 2},
      {"EraseDisplayKeepsPictureAndCursor",
       "AB" + kEsc + "[2JC",
       {{0, 0, 'A', 0x07}, {0, 1, 'B', 0x07}, {0, 2, 'C', 0x07}},
       0,
       3},

      // Parameters end at 129 characters: from 130 the 8-bit signed piece
      // length counts as none. 126 parameter characters are still read ...
      {"ParamsOf129CharacterSequenceRead", k10Down + kEsc + "[" + std::string(125, '0') + "3A", {}, 7, 0},
      // ... 127 are not, and CUU moves by its default 1.
      {"ParamsOf130CharacterSequenceDropped", k10Down + kEsc + "[" + std::string(126, '0') + "3A", {}, 9, 0},
      {"SgrOf130CharactersResets", kEsc + "[31m" + kEsc + "[" + std::string(126, '0') + "4m", {}, 0, 0, 0x07},

      // SGR.
      {"SgrEmptyResets", kEsc + "[1;44;31m" + kEsc + "[m", {}, 0, 0, 0x07, 0},
      {"SgrZeroResets", kEsc + "[1;44;31m" + kEsc + "[0m", {}, 0, 0, 0x07, 0},
      {"SgrEmptyLastParamCountsAsZero", kEsc + "[1;m", {}, 0, 0, 0x07, 0},
      {"SgrBrownOnBlue", kEsc + "[0;33;44m", {}, 0, 0, 0x16, 0},
      {"SgrBlinkAndReverseIgnored", kEsc + "[0;33;44m" + kEsc + "[5m" + kEsc + "[7m", {}, 0, 0, 0x16},
      {"SgrColourThenBold", kEsc + "[44m" + kEsc + "[31;1m", {}, 0, 0, 0x1C, 1},
      {"SgrBoldThenColour", kEsc + "[44m" + kEsc + "[1;31m", {}, 0, 0, 0x1C, 1},
      {"BoldStaysUntilZero", kEsc + "[1m" + kEsc + "[32m", {}, 0, 0, 0x0A, 1},
      {"BoldAddsEightOnlyOnce", kEsc + "[1;1m", {}, 0, 0, 0x0F, 1},
      {"BoldBlackIsDarkGrey", kEsc + "[1;30m", {}, 0, 0, 0x08, 1},
      {"ForegroundKeepsBackground", kEsc + "[46;37m" + kEsc + "[35m", {}, 0, 0, 0x35},
      {"SgrNegativeIgnored", kEsc + "[31m" + kEsc + "[-1m", {}, 0, 0, 0x04},
      {"SgrHex", kEsc + "[$1fm", {}, 0, 0, 0x04},
      {"SgrLeadingBlanksAndSign", kEsc + "[  32;+41m", {}, 0, 0, 0x42},
      {"SgrTrailingBlankIsNoNumber", kEsc + "[31m" + kEsc + "[32 m", {}, 0, 0, 0x07},
      {"SgrLowSixteenBits", kEsc + "[65567m", {}, 0, 0, 0x04},
      {"SgrNegativeLowSixteenBits", kEsc + "[-65505m", {}, 0, 0, 0x04},
      {"SgrOverflowCountsAsZero", kEsc + "[31m" + kEsc + "[4294967327m", {}, 0, 0, 0x07},
      {"SgrSecondByteFinalResets", kEsc + "[31m" + kEsc + "m", {}, 0, 0, 0x07},
      {"CellsTakeTheCurrentAttribute",
       kEsc + "[1;33;44mA" + kEsc + "[0mB",
       {{0, 0, 'A', 0x1E}, {0, 1, 'B', 0x07}},
       0,
       2,
       0x07},
  };
}

class InterpreterTable : public Interpreter, public ::testing::WithParamInterface<Case> {};

TEST_P(InterpreterTable, CellsCursorAndAttribute) {
  const Case& c = GetParam();
  ASSERT_EQ(Run(c.input), std::nullopt) << message_;
  for (const Cell& want : c.cells) {
    const Cell got = At(want.row, want.col);
    EXPECT_EQ(got.ch, want.ch) << "character at " << want.row << "," << want.col;
    EXPECT_EQ(got.attr, want.attr) << "attribute at " << want.row << "," << want.col;
  }
  EXPECT_EQ(CursorRow, c.row);
  EXPECT_EQ(CursorCol, c.col);
  if (c.attr >= 0) {
    EXPECT_EQ(Attr(), c.attr);
  }
  if (c.bold >= 0) {
    EXPECT_EQ(BoldOn, c.bold == 1);
  }
  EXPECT_FALSE(MoreToInterpret);

  // One step at a time ends in the same state.
  const std::vector<uint8_t> picture = view_;
  const auto state = State();
  Fresh();
  ASSERT_EQ(Run(c.input, true), std::nullopt) << message_;
  EXPECT_EQ(view_, picture);
  EXPECT_EQ(State(), state);
  EXPECT_FALSE(MoreToInterpret);
}

INSTANTIATE_TEST_SUITE_P(Bytes, InterpreterTable, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& test) { return std::string(test.param.name); });

TEST_F(Interpreter, EachStepTakesOneCharacterOrOneSequence) {
  const std::string bytes = "A" + kEsc + "[1;31m" + kEsc + "[KxyzC\r";
  std::memcpy(file_.data(), bytes.data(), bytes.size());
  InputLength = static_cast<uint16_t>(bytes.size());
  const uint16_t after_each_step[] = {1, 8, 15, 16};
  for (const uint16_t pos : after_each_step) {
    InterpretStep();
    EXPECT_TRUE(MoreToInterpret);
    EXPECT_EQ(InputPos, pos);
    EXPECT_TRUE(SequenceBuffer.empty());
  }
  EXPECT_EQ(Attr(), 0x0C);
  EXPECT_EQ(CursorCol, 1);  // ESC[KxyzC moves forward by "Kxyz": no number, 0
  EXPECT_EQ(CursorRow, 1);
  InterpretStep();
  EXPECT_FALSE(MoreToInterpret);
}

TEST_F(Interpreter, CtrlZLeavesTheRestUnread) {
  Run("AB\x1a"
      "CD");
  EXPECT_EQ(InputPos, 3);
  EXPECT_EQ(At(0, 2).ch, 0);
}

TEST_F(Interpreter, ReadsExactlyInputLengthBytes) {
  std::string bytes(kBufferSize, 'x');
  ASSERT_EQ(Run(bytes), std::nullopt);
  EXPECT_EQ(InputPos, kBufferSize);
  // 64000 characters fill 800 rows: the cursor has gone round the 256 rows
  // three times and stopped on row 800 mod 256 = 32.
  EXPECT_EQ(CursorRow, 32);
  EXPECT_EQ(CursorCol, 0);
}

TEST_F(Interpreter, NothingLandsBeyondRow255Column255) {
  std::string bytes;
  for (int r = 1; r <= 256; ++r) bytes += kEsc + "[" + std::to_string(r) + ";256H\xdb";
  ASSERT_EQ(Run(bytes), std::nullopt);
  const size_t last = 255 * kRowBytes + 255 * 2 + 1;
  EXPECT_EQ(view_[last - 1], 0xDB);
  for (size_t i = last + 1; i < kBufferSize; ++i) ASSERT_EQ(view_[i], 0) << "offset " << i;
}

// Any byte string ends, inside the 256 x 256 cell area, either normally or
// with the unsupported-sequence message.
TEST_F(Interpreter, RandomBytesEndCleanly) {
  // Sequence characters often, other bytes now and then; no J, h or Ctrl-Z
  // so that most runs go through all 64000 bytes, and every tenth run with
  // them.
  const std::string alphabet = "\x1b\x1b\x1b[[;;;0123456789$-+ ?ACDmKBsu\r\n\x07xyz\xdb";
  uint32_t seed = 12345;
  auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  const size_t last = 255 * kRowBytes + 255 * 2 + 1;
  int ended_normally = 0;
  for (int run = 0; run < 40; ++run) {
    std::string bytes(kBufferSize, '\0');
    for (char& b : bytes) {
      b = alphabet[next() % alphabet.size()];
      if (next() % 8 == 0) b = static_cast<char>(next());
      if (run % 10 != 0 && (b == 'J' || b == 'h' || b == '\x1a')) b = 'x';
    }
    Fresh();
    const std::optional<int> exit = Run(bytes);
    const std::vector<uint8_t> picture = view_;
    const auto state = State();
    const std::string message = message_;
    Fresh();
    ASSERT_EQ(Run(bytes, true), exit) << "run " << run;  // one step at a time: the same end
    ASSERT_EQ(view_, picture) << "run " << run;
    ASSERT_EQ(State(), state) << "run " << run;
    ASSERT_EQ(message_, message) << "run " << run;
    if (exit) {
      EXPECT_EQ(*exit, 1);
      EXPECT_EQ(message_.rfind("MISSING ANSI COMMAND: \x1b", 0), 0u);
    } else if (InputPos != InputLength) {
      EXPECT_EQ(file_[InputPos - 1], 0x1A);
    } else {
      ++ended_normally;
    }
    for (size_t i = last + 1; i < kBufferSize; ++i) ASSERT_EQ(view_[i], 0) << "run " << run << " offset " << i;
    for (size_t i = 1; i <= last; i += 2) ASSERT_EQ(view_[i] & 0x80, 0) << "blink bit at " << i;
  }
  EXPECT_GE(ended_normally, 30);
}

TEST_F(Interpreter, EraseDisplayClearsOnlyTheTextPage) {
  uint8_t* text = machine_.TextMemory();
  std::memset(text, 0x55, platform::kTextMemorySize);
  ASSERT_EQ(Run("A" + kEsc + "[2J"), std::nullopt);
  for (size_t i = 0; i < 32000; ++i) ASSERT_EQ(text[i], 0) << "offset " << i;
  EXPECT_EQ(text[32000], 0x55);
  EXPECT_EQ(At(0, 0).ch, 'A');
}

TEST_F(Interpreter, SequenceBufferKeepsAtMost255Characters) {
  // The final letter beyond the 255th character is not stored but still
  // ends the sequence.
  const std::string seq = kEsc + "[" + std::string(300, '7') + "h";
  ASSERT_EQ(Run(seq + "X"), 1);
  EXPECT_EQ(SequenceBuffer.length, 255);
  EXPECT_EQ(message_, "MISSING ANSI COMMAND: " + seq.substr(0, 255));
}

struct Unsupported {
  const char* name;
  std::string sequence;
};

void PrintTo(const Unsupported& u, std::ostream* os) { *os << u.name; }

class UnsupportedSequence : public Interpreter, public ::testing::WithParamInterface<Unsupported> {};

TEST_P(UnsupportedSequence, EndsWithMessageAndCode1) {
  const std::string& seq = GetParam().sequence;
  // Drawn after some text and in a colour, to see the line go through the
  // console at its cursor in the attribute the picture left.
  machine_.SetCursorPosition(3, 0);
  ASSERT_EQ(Run("AB" + kEsc + "[1;31m" + seq + "CD"), 1);
  const std::string line = "MISSING ANSI COMMAND: " + seq;
  EXPECT_EQ(message_, line);
  const uint8_t* text = machine_.TextMemory() + 3 * kRowBytes;
  for (size_t i = 0; i < line.size(); ++i) {
    ASSERT_EQ(text[i * 2], static_cast<uint8_t>(line[i])) << "column " << i;  // ESC as its glyph
    ASSERT_EQ(text[i * 2 + 1], 0x0C) << "column " << i;
  }
  EXPECT_EQ(machine_.CursorPosition(), std::make_pair(uint8_t{4}, uint8_t{0}));  // the line break
  EXPECT_EQ(At(0, 2).ch, 0);                                                     // nothing after the sequence was drawn
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, UnsupportedSequence,
    ::testing::Values(Unsupported{"EraseBelow", "\x1b[J"}, Unsupported{"EraseBelowZero", "\x1b[0J"},
                      Unsupported{"EraseAbove", "\x1b[1J"}, Unsupported{"EraseSecondByte", "\x1bJ"},
                      Unsupported{"PrivateMode33", "\x1b[?33h"}, Unsupported{"WrongPrefix", "\x1b[=7h"},
                      Unsupported{"SetModeEmpty", "\x1b[h"}, Unsupported{"EraseAfterUnknownFinal", "\x1b[K\x1b[2J"}),
    [](const ::testing::TestParamInfo<Unsupported>& test) { return std::string(test.param.name); });

struct Value {
  const char* text;
  int16_t value;
};

TEST(ParamTextValue, ReadsSignedNumbersCutTo16Bits) {
  const Value cases[] = {
      {"", 0},           {"0", 0},           {"7", 7},
      {"  12", 12},      {"+5", 5},          {"-5", -5},
      {"$1F", 31},       {"$1f", 31},        {"-$10", -16},
      {"$", 0},          {"+", 0},           {"-", 0},
      {"   ", 0},        {"12 ", 0},         {"1;2", 0},
      {"K", 0},          {"?7", 0},          {"- 5", 0},
      {"\t5", 0},        {"32767", 32767},   {"32768", -32768},
      {"65535", -1},     {"65536", 0},       {"2147483647", -1},
      {"2147483648", 0}, {"-2147483648", 0}, {"-2147483649", 0},
      {"$FFFFFFFF", -1}, {"$100000000", 0},  {"0000000000012", 12},
  };
  for (const Value& c : cases) EXPECT_EQ(ParamTextValue(c.text), c.value) << '"' << c.text << '"';
}

TEST(NextParam, TakesParametersInOrderAndRepeatsTheLast) {
  ParamText.assign("1;;$20");
  NextParam();
  EXPECT_EQ(CurrentParam, "1");
  EXPECT_EQ(ParamValue, 1);
  EXPECT_FALSE(LastParam);
  NextParam();
  EXPECT_EQ(CurrentParam, "");
  EXPECT_EQ(ParamValue, 0);
  EXPECT_FALSE(LastParam);
  for (int i = 0; i < 2; ++i) {
    NextParam();
    EXPECT_EQ(CurrentParam, "$20");
    EXPECT_EQ(ParamValue, 32);
    EXPECT_TRUE(LastParam);
  }
  ParamText.clear();
}

TEST(ExtractParams, DropsEscSecondByteAndFinal) {
  const struct {
    std::string sequence;
    std::string params;
  } cases[] = {
      {"\x1b[m", ""},
      {"\x1bm", ""},
      {"\x1b[1m", "1"},
      {"\x1b[12;40H", "12;40"},
      {"\x1b[" + std::string(126, '5') + "m", std::string(126, '5')},  // 129 characters
      {"\x1b[" + std::string(127, '5') + "m", ""},                     // 130 characters
      {"\x1b[" + std::string(200, '5') + "m", ""},
  };
  for (const auto& c : cases) {
    SequenceBuffer.assign(c.sequence);
    ExtractParams();
    EXPECT_EQ(ParamText, c.params) << "sequence of " << c.sequence.size();
  }
  SequenceBuffer.clear();
  ParamText.clear();
}

}  // namespace
}  // namespace ansi
