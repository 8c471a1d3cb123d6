// The command line: what runs, and every way it can be wrong.
#include <gtest/gtest.h>

#include <algorithm>

#include "host/options.h"
#include "host/terminal_text.h"

namespace host {
namespace {

struct BadCommandLine {
  std::vector<std::string> args;
  std::string names;  // the error names this
};

void PrintTo(const BadCommandLine& c, std::ostream* os) {
  for (const std::string& a : c.args) *os << "'" << a << "' ";
}

class CommandLineErrors : public testing::TestWithParam<BadCommandLine> {};

TEST_P(CommandLineErrors, OneLineNamesWhatIsWrong) {
  HostOptions options;
  std::string error;
  EXPECT_EQ(ParseCommandLine(GetParam().args, options, error), CommandLineAction::Error);
  EXPECT_NE(error.find(GetParam().names), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineErrors,
    testing::Values(
        BadCommandLine{{"--foo"}, "unknown option '--foo'"},
        BadCommandLine{{"--foo=1", "x.ans"}, "unknown option '--foo'"},
        BadCommandLine{{"--Video=headless"}, "'--Video'"}, BadCommandLine{{"--video"}, "--video needs a value"},
        BadCommandLine{{"--video="}, "--video needs a value"}, BadCommandLine{{"--video=tv"}, "--video=tv"},
        BadCommandLine{{"--render"}, "--render needs a value"},
        BadCommandLine{{"--render=out.png"}, "--render needs a FILE"}, BadCommandLine{{"--dots=7", "x"}, "--dots=7"},
        BadCommandLine{{"--dots"}, "--dots needs a value"}, BadCommandLine{{"--keys"}, "--keys needs a value"},
        BadCommandLine{{"--keys=down ctrl+foo"}, "'foo'"}, BadCommandLine{{"--keys=wait:abc"}, "'wait:abc'"},
        BadCommandLine{{"--snapshot"}, "--snapshot needs a value"}, BadCommandLine{{"--scale=0"}, "--scale=0"},
        BadCommandLine{{"--scale=17"}, "--scale=17"}, BadCommandLine{{"--scale=2x"}, "--scale=2x"},
        BadCommandLine{{"--help=yes"}, "--help takes no value"},
        BadCommandLine{{"--no-mouse=1"}, "--no-mouse takes no value"},
        BadCommandLine{{"--png-level=9", "x"}, "--png-level=9"},
        // An error wins over --help: nothing runs on a bad line.
        BadCommandLine{{"--help", "--bogus"}, "'--bogus'"}));

TEST(CommandLine, OptionsThenFileThenIgnoredArguments) {
  HostOptions o;
  std::string error;
  ASSERT_EQ(ParseCommandLine({"--video=headless", "--keys=down*300 wait:500", "--snapshot=/tmp/s", "--no-mouse",
                              "--scale=3", "--fullscreen", "--dots=8", "--png-level=small", "Art File.ans", "extra"},
                             o, error),
            CommandLineAction::Run)
      << error;
  EXPECT_EQ(o.video, HostOptions::Video::Headless);
  EXPECT_TRUE(o.has_keys);
  EXPECT_EQ(o.keys, "down*300 wait:500");
  EXPECT_EQ(o.snapshot, "/tmp/s");
  EXPECT_FALSE(o.mouse);
  EXPECT_EQ(o.scale, 3);
  EXPECT_TRUE(o.fullscreen);
  EXPECT_EQ(o.dots, 8);
  EXPECT_EQ(o.png_level, PngLevel::Small);
  EXPECT_EQ(o.program_args, (std::vector<std::string>{"Art File.ans", "extra"}));
}

TEST(CommandLine, DefaultsWithoutArguments) {
  HostOptions o;
  std::string error;
  ASSERT_EQ(ParseCommandLine({}, o, error), CommandLineAction::Run);
  EXPECT_EQ(o.video, HostOptions::Video::Auto);
  EXPECT_FALSE(o.has_keys);
  EXPECT_TRUE(o.mouse);
  EXPECT_EQ(o.dots, 9);
  EXPECT_EQ(o.png_level, PngLevel::Balanced);
  EXPECT_EQ(o.scale, 0);
  EXPECT_TRUE(o.program_args.empty());
}

TEST(CommandLine, TheFirstNonOptionEndsTheOptions) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> program_args;
  };
  const Case cases[] = {
      {{"--", "--video=tv"}, {"--video=tv"}},  // -- ends them
      {{"--no-mouse", "--", "--"}, {"--"}},
      {{"x.ans", "--bogus", "--help"}, {"x.ans", "--bogus", "--help"}},  // after FILE: ignored arguments
      {{"-x"}, {"-x"}},                                                  // one dash is a file name
      {{"-"}, {"-"}},
      {{"--", "-h"}, {"-h"}},  // but for the short -h and -V, before "--"
      {{"x.ans", "-V"}, {"x.ans", "-V"}},
  };
  for (const Case& c : cases) {
    HostOptions o;
    std::string error;
    EXPECT_EQ(ParseCommandLine(c.args, o, error), CommandLineAction::Run) << error;
    EXPECT_EQ(o.program_args, c.program_args);
  }
}

TEST(CommandLine, HelpAndVersion) {
  HostOptions o;
  std::string error;
  EXPECT_EQ(ParseCommandLine({"--version"}, o, error), CommandLineAction::Version);
  EXPECT_EQ(ParseCommandLine({"--version", "--help"}, o, error), CommandLineAction::Help);
  EXPECT_EQ(ParseCommandLine({"-V"}, o, error), CommandLineAction::Version);
  EXPECT_EQ(ParseCommandLine({"--no-mouse", "-h", "x.ans"}, o, error), CommandLineAction::Help);
  EXPECT_EQ(VersionText(), std::string("vornview ") + VORN_VERSION + "\n");
  EXPECT_NE(UsageText().find("--video=auto|window|terminal|headless"), std::string::npos);
}

// Every option that --help lists is one the parser takes, and the example an
// error message offers for a missing value is itself a value it takes.
TEST(CommandLine, EveryOptionInTheHelpParsesAndItsExampleValueToo) {
  const std::string usage = UsageText();
  std::vector<std::string> names;
  for (size_t at = usage.find("\n  --"); at != std::string::npos; at = usage.find("\n  --", at + 1)) {
    const size_t begin = at + 3;
    const size_t end = usage.find_first_of("= \n", begin);
    if (end > begin + 2) names.push_back(usage.substr(begin, end - begin));
  }
  ASSERT_GE(names.size(), 10u) << usage;
  for (const std::string& name : names) {
    HostOptions o;
    std::string error;
    std::string arg = name;
    if (ParseCommandLine({name}, o, error) == CommandLineAction::Error) {
      const std::string as_in = " as in ";
      const size_t example = error.find(as_in);
      ASSERT_NE(example, std::string::npos) << name << ": " << error;
      arg = error.substr(example + as_in.size());
      arg.erase(std::remove(arg.begin(), arg.end(), '\''), arg.end());
    }
    HostOptions with_value;
    EXPECT_NE(ParseCommandLine({arg, "x.ans"}, with_value, error), CommandLineAction::Error) << arg << ": " << error;
  }
}

TEST(CommandLine, LaterOptionsWinAndAnEmptyScriptIsAScript) {
  HostOptions o;
  std::string error;
  ASSERT_EQ(ParseCommandLine({"--video=window", "--video=terminal", "--keys="}, o, error), CommandLineAction::Run);
  EXPECT_EQ(o.video, HostOptions::Video::Terminal);
  EXPECT_TRUE(o.has_keys);
  EXPECT_EQ(o.keys, "");
}

TEST(CommandLine, ErrorsNeverCarryControlBytesToTheTerminal) {
  HostOptions o;
  std::string error;
  ASSERT_EQ(ParseCommandLine({"--\x1b[2J\x9b"}, o, error), CommandLineAction::Error);
  for (const char c : error) EXPECT_NE(c, '\x1b');
  EXPECT_NE(error.find("\u2190[2J"), std::string::npos) << error;  // ESC shown as its glyph
}

TEST(TerminalText, KeepsUtf8AndShowsControlsAsGlyphs) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"Cool Art.ans", "Cool Art.ans"},
      {"caf\xc3\xa9", "caf\xc3\xa9"},  // UTF-8 passes
      {"\x1b[31m", "\u2190[31m"},      // ESC as ←
      {"a\tb\x7f", "a\u25cbb\u2302"},  // TAB ○, DEL ⌂
      {"\x9b", "\u00a2"},              // a lone C1 byte: its CP437 glyph (¢)
      {"\xc2\x9b", "\u252c\u00a2"},    // C1 control in UTF-8 form: both bytes as glyphs
      {"\xe2\x82", "\u0393\u00e9"},    // cut-off sequence
  };
  for (const Case& c : cases) EXPECT_EQ(SafeForTerminal(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace host
