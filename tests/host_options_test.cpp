// The command line: what runs, and every way it can be wrong.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "host/options.h"
#include "host/terminal_text.h"
#include "support/temp_dir.h"

namespace host {
namespace {

// One row of the error table: the arguments given to the parser and a piece of text its message
// must contain. The rest of the wording can change without touching the table.
struct BadCommandLine {
  std::vector<std::string> args;
  std::string names;  // the error names this
};

// GoogleTest finds this function by argument-dependent lookup, so it must stay in the namespace of
// BadCommandLine. A failing row is then listed by its quoted arguments instead of the raw bytes of
// the struct.
void PrintTo(const BadCommandLine& c, std::ostream* os) {
  for (const std::string& a : c.args) *os << "'" << a << "' ";
}

class CommandLineErrors : public testing::TestWithParam<BadCommandLine> {};

// Runs once for each row of the table below, with options and an error string of its own, so no
// row can see what another left behind.
TEST_P(CommandLineErrors, OneLineNamesWhatIsWrong) {
  HostOptions options;
  std::string error;
  EXPECT_EQ(ParseCommandLine(GetParam().args, options, error), CommandLineAction::Error);
  EXPECT_NE(error.find(GetParam().names), std::string::npos) << error;
  // Even a newline at the very end fails here: the message is the bare line.
  EXPECT_EQ(error.find('\n'), std::string::npos) << error;
}

// The numeric rows try values just outside a range (0 and 17 for the scale, 299 and 115201 for the
// baud rate) and digits with a tail, where 2x must not be read as 2. A bad key script is refused
// while the line is parsed, and the message quotes the faulty word alone: 'foo' out of "down
// ctrl+foo".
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
        BadCommandLine{{"--png-level=9", "x"}, "--png-level=9"}, BadCommandLine{{"--baud=299", "x"}, "--baud=299"},
        BadCommandLine{{"--baud=115201", "x"}, "--baud=115201"}, BadCommandLine{{"--baud=fast", "x"}, "--baud=fast"},
        BadCommandLine{{"--render-frames=d"}, "--render-frames needs a FILE"},
        BadCommandLine{{"--render-frames=d", "--render=x.png", "x"}, "give one output"},
        // Short options are options too, wherever they are.
        BadCommandLine{{"-v"}, "unknown option '-v'"}, BadCommandLine{{"x.ans", "-x"}, "unknown option '-x'"},
        BadCommandLine{{"-hx"}, "unknown option '-hx'"}, BadCommandLine{{"x.ans", "--bogus"}, "'--bogus'"},
        // The batch's own options need a batch.
        BadCommandLine{{"-j", "4", "x.ans"}, "-j is for batch export"},
        BadCommandLine{{"--recursive", "x.ans"}, "--recursive is for batch export"},
        BadCommandLine{{"--render=x.png", "-j2", "x.ans"}, "-j is for batch export"},
        // An error wins over --help: nothing runs on a bad line.
        BadCommandLine{{"--help", "--bogus"}, "'--bogus'"}));

// Playback is the modern profile's: --baud chooses it, and --render-frames
// plays at 9600 bit/s unless told otherwise.
TEST(CommandLine, BaudChoosesTheModernProfile) {
  HostOptions o;
  std::string error;
  ASSERT_EQ(ParseCommandLine({"--baud=2400", "x.ans"}, o, error), CommandLineAction::Run) << error;
  EXPECT_EQ(o.baud, 2400);
  EXPECT_TRUE(o.modern);
  // A second object, so that the modern flag set by the parse above cannot show up here. A rate of
  // 0 is accepted but does not choose the modern profile.
  HostOptions at_once;
  ASSERT_EQ(ParseCommandLine({"--baud=0", "x.ans"}, at_once, error), CommandLineAction::Run) << error;
  EXPECT_FALSE(at_once.modern);
  HostOptions frames;
  ASSERT_EQ(ParseCommandLine({"--render-frames=d", "x.ans"}, frames, error), CommandLineAction::Run) << error;
  EXPECT_EQ(frames.baud, 9600);
  EXPECT_TRUE(frames.modern);
}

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
  // The name with a space stays one argument, and the extra one is kept after it; none of the
  // options before them is left in the list.
  EXPECT_EQ(o.program_args, (std::vector<std::string>{"Art File.ans", "extra"}));
}

TEST(CommandLine, DefaultsWithoutArguments) {
  HostOptions o;
  std::string error;
  ASSERT_EQ(ParseCommandLine({}, o, error), CommandLineAction::Run);
  EXPECT_EQ(o.video, HostOptions::Video::Auto);
  // Kept apart from the text of the script, because an empty script is valid too and could not be
  // told from no script by the string alone.
  EXPECT_FALSE(o.has_keys);
  EXPECT_TRUE(o.mouse);
  EXPECT_EQ(o.dots, 9);
  EXPECT_EQ(o.png_level, PngLevel::Balanced);
  // 0 stands for "not given": the parser refuses --scale=0, so a user cannot type this value.
  EXPECT_EQ(o.scale, 0);
  EXPECT_TRUE(o.program_args.empty());
}

// Options anywhere, as with any GNU-style tool; "--" ends them; the other
// arguments are FILE and the ignored ones, in their order.
TEST(CommandLine, OptionsMayFollowFileAndDoubleDashEndsThem) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> program_args;
  };
  // Only the first -- is taken away. In the second row the other -- comes through as an argument,
  // and in the fifth -h and --bogus after it cause neither help nor an error.
  const Case cases[] = {
      {{"--", "--video=tv"}, {"--video=tv"}},  // -- ends them
      {{"--no-mouse", "--", "--"}, {"--"}},
      {{"x.ans", "--no-mouse"}, {"x.ans"}},  // after FILE: still an option, not an argument
      {{"x.ans", "extra", "--modern", "more"}, {"x.ans", "extra", "more"}},
      {{"x.ans", "--", "-h", "--bogus"}, {"x.ans", "-h", "--bogus"}},
      {{"-"}, {"-"}},  // a lone dash is a name
      {{"--", "-x"}, {"-x"}},
  };
  for (const Case& c : cases) {
    HostOptions o;
    std::string error;
    EXPECT_EQ(ParseCommandLine(c.args, o, error), CommandLineAction::Run) << error;
    EXPECT_EQ(o.program_args, c.program_args);
  }
  HostOptions o;
  std::string error;
  ASSERT_EQ(ParseCommandLine({"pic.ans", "--render=x.png", "--dots=8"}, o, error), CommandLineAction::Run) << error;
  EXPECT_EQ(o.render_png, "x.png");
  EXPECT_EQ(o.dots, 8);
  EXPECT_EQ(o.program_args, (std::vector<std::string>{"pic.ans"}));
  HostOptions batch;
  // The number is an argument of its own after -j and must not land among the files. As --out-dir
  // comes last, whether -j is allowed can only be decided once the whole line has been read.
  ASSERT_EQ(ParseCommandLine({"a.ans", "-j", "2", "b.ans", "--out-dir=o"}, batch, error), CommandLineAction::Run);
  EXPECT_EQ(batch.jobs, 2);
  EXPECT_EQ(batch.program_args, (std::vector<std::string>{"a.ans", "b.ans"}));
}

// An option file of the user's, read before the command line, which wins.
class OptionsFile : public testing::Test {
 protected:
  // Replaces the whole file on each call. The temporary stream is closed at the end of the
  // statement, so the text is on disk before Parse reads it.
  void Write(const std::string& text) { std::ofstream(path_) << text; }
  // Passes the option file's path as the fourth argument, which the tests outside this fixture
  // leave out. Results go into o_ and error_, which the fixture does not reset between two calls
  // in one test.
  CommandLineAction Parse(const std::vector<std::string>& args) { return ParseCommandLine(args, o_, error_, path_); }
  testsupport::TempDir dir_;
  // Built from dir_, so it must be declared after it: members are initialised in the order of
  // their declaration.
  std::string path_ = (dir_.path() / "options").string();
  HostOptions o_;
  std::string error_;
};

TEST_F(OptionsFile, HoldsOptionsAsTypedAndTheCommandLineWins) {
  // Covers the syntax of the file in one go: comments on a line of their own and after options, a
  // blank line, indentation, several options on a line, both kinds of quotes and a backslash
  // before a space.
  Write(
      "# my defaults\n"
      "--video=headless   --no-mouse  # comment\n"
      "\n"
      "  --keys='down*300 wait:500' --dots=8\n"
      "--snapshot=\"/tmp/a b\" --scale=2 -j3 --out-dir=o\\ p\n");
  ASSERT_EQ(Parse({"--scale=4", "x.ans"}), CommandLineAction::Run) << error_;
  EXPECT_EQ(o_.video, HostOptions::Video::Headless);
  EXPECT_FALSE(o_.mouse);
  EXPECT_EQ(o_.keys, "down*300 wait:500");
  EXPECT_EQ(o_.dots, 8);
  EXPECT_EQ(o_.snapshot, "/tmp/a b");
  EXPECT_EQ(o_.out_dir, "o p");
  // -j is accepted although the command line has no --out-dir, since the one in the file makes
  // this a batch.
  EXPECT_EQ(o_.jobs, 3);
  EXPECT_EQ(o_.scale, 4) << "the command line wins";
  EXPECT_EQ(o_.program_args, (std::vector<std::string>{"x.ans"}));
}

TEST_F(OptionsFile, NoConfigSkipsItAndAMissingFileIsNone) {
  // A line that is an error when read, so a result of Run proves that the file was skipped.
  Write("--bogus\n");
  EXPECT_EQ(Parse({"--no-config", "x.ans"}), CommandLineAction::Run) << error_;
  // The option counts after FILE as well, so it has to be noticed before an error in the file can
  // end the parse.
  EXPECT_EQ(Parse({"x.ans", "--no-config"}), CommandLineAction::Run) << error_;
  EXPECT_EQ(Parse({"--", "--no-config"}), CommandLineAction::Error) << "after --, a FILE";
  std::filesystem::remove(path_);
  EXPECT_EQ(Parse({"x.ans"}), CommandLineAction::Run) << error_;
}

TEST_F(OptionsFile, ABadLineIsAnErrorNamingTheFileAndLine) {
  // The last two rows show that the file may hold options only: a file name is refused there, even
  // after --.
  const struct {
    std::string line;
    std::string names;
  } cases[] = {
      {"--bogus", "unknown option '--bogus'"}, {"-v", "unknown option '-v'"},     {"--dots=7", "--dots=7"},
      {"--keys='down", "not closed"},          {"x.ans", "'x.ans' is no option"}, {"--modern -- x.ans", "is no option"},
  };
  for (const auto& c : cases) {
    // The bad text is on the third line, after a good option and a comment, so the number in the
    // message is right only if comment lines are counted too.
    Write("--no-mouse\n# fine\n" + c.line + "\n");
    EXPECT_EQ(Parse({"y.ans"}), CommandLineAction::Error) << c.line;
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // message begins with path and line number.
    EXPECT_EQ(error_.rfind(path_ + ":3: ", 0), 0u) << error_;
    EXPECT_NE(error_.find(c.names), std::string::npos) << error_;
  }
  // A folder in its place cannot be read.
  std::filesystem::remove(path_);
  std::filesystem::create_directory(path_);
  // Unlike a missing file, which counts as no options, something that exists but cannot be read
  // stops the run.
  EXPECT_EQ(Parse({"y.ans"}), CommandLineAction::Error);
  EXPECT_NE(error_.find("cannot be read"), std::string::npos) << error_;
}

TEST(OptionsFilePath, XdgConfigHomeElseHomeDotConfig) {
  const char* saved_xdg = std::getenv("XDG_CONFIG_HOME");
  const char* saved_home = std::getenv("HOME");
  // Copied before the first setenv, because changing the environment may invalidate the pointers
  // getenv returned. Afterwards those pointers are only compared with null.
  const std::string xdg = saved_xdg ? saved_xdg : "", home = saved_home ? saved_home : "";
  setenv("HOME", "/home/u", 1);
  setenv("XDG_CONFIG_HOME", "/etc/xdg-u", 1);
  EXPECT_EQ(OptionsFilePath(), "/etc/xdg-u/vornview/options");
  setenv("XDG_CONFIG_HOME", "relative", 1);  // no base directory: ignored
  EXPECT_EQ(OptionsFilePath(), "/home/u/.config/vornview/options");
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(OptionsFilePath(), "/home/u/.config/vornview/options");
  unsetenv("HOME");
  EXPECT_EQ(OptionsFilePath(), "");
  // Both variables are unset at this point, so one that was not set at the start needs no
  // restoring.
  if (saved_home) setenv("HOME", home.c_str(), 1);
  if (saved_xdg) setenv("XDG_CONFIG_HOME", xdg.c_str(), 1);
}

TEST(CommandLine, HelpAndVersion) {
  HostOptions o;
  std::string error;
  EXPECT_EQ(ParseCommandLine({"--version"}, o, error), CommandLineAction::Version);
  // --help comes second and still decides the result, so the parser cannot stop at --version.
  EXPECT_EQ(ParseCommandLine({"--version", "--help"}, o, error), CommandLineAction::Help);
  EXPECT_EQ(ParseCommandLine({"-V"}, o, error), CommandLineAction::Version);
  EXPECT_EQ(ParseCommandLine({"--no-mouse", "-h", "x.ans"}, o, error), CommandLineAction::Help);
  EXPECT_EQ(ParseCommandLine({"x.ans", "-V"}, o, error), CommandLineAction::Version);
  EXPECT_EQ(VersionText(), std::string("vornview ") + VORN_VERSION + "\n");
  EXPECT_NE(UsageText().find("--video=auto|window|terminal|headless"), std::string::npos);
}

// Every option that --help lists is one the parser takes, and the example an
// error message offers for a missing value is itself a value it takes.
TEST(CommandLine, EveryOptionInTheHelpParsesAndItsExampleValueToo) {
  const std::string usage = UsageText();
  std::vector<std::string> names;
  for (size_t at = usage.find("\n  --"); at != std::string::npos; at = usage.find("\n  --", at + 1)) {
    // Skips the newline and the two spaces but keeps the dashes. For "\n  --video=auto" found at
    // 0, the name begins at 3 and ends before the = at 10, which gives "--video".
    const size_t begin = at + 3;
    const size_t end = usage.find_first_of("= \n", begin);
    // Leaves out an entry that is nothing but the two dashes.
    if (end > begin + 2) names.push_back(usage.substr(begin, end - begin));
  }
  // Without this, a change in the layout of the help could leave the list empty and the loop below
  // would pass with nothing tried.
  ASSERT_GE(names.size(), 10u) << usage;
  for (const std::string& name : names) {
    HostOptions o;
    std::string error;
    std::string arg = name;
    // The batch's own options are tried in a batch.
    const std::vector<std::string> batch = {"--out-dir=o", "x.ans"};
    const bool in_batch = name == "--jobs" || name == "--recursive";
    std::vector<std::string> alone = {name};
    if (in_batch) alone.insert(alone.end(), batch.begin(), batch.end());
    // An option that fails on its own is taken to need something more, and its message must then
    // offer an example after " as in ". One that parses alone is tried again below by its bare
    // name.
    if (ParseCommandLine(alone, o, error) == CommandLineAction::Error) {
      const std::string as_in = " as in ";
      const size_t example = error.find(as_in);
      ASSERT_NE(example, std::string::npos) << name << ": " << error;
      arg = error.substr(example + as_in.size());
      // The example is written for a shell; the parser gets arguments without quotes, so they are
      // removed here.
      arg.erase(std::remove(arg.begin(), arg.end(), '\''), arg.end());
    }
    HostOptions with_value;
    std::vector<std::string> line = {arg, "x.ans"};
    if (in_batch) line.emplace_back("--out-dir=o");
    // Not compared with Run, because --help and --version give actions of their own.
    EXPECT_NE(ParseCommandLine(line, with_value, error), CommandLineAction::Error) << arg << ": " << error;
  }
}

TEST(CommandLine, LaterOptionsWinAndAnEmptyScriptIsAScript) {
  HostOptions o;
  std::string error;
  // An empty value is accepted for --keys, whereas --video= is an error.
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
  // The printable rest of the sequence stays, so the user can still recognise what was typed.
  EXPECT_NE(error.find("\u2190[2J"), std::string::npos) << error;  // ESC shown as its glyph
}

TEST(TerminalText, KeepsUtf8AndShowsControlsAsGlyphs) {
  struct Case {
    std::string in, out;
  };
  // Being valid UTF-8 is not enough to pass: C2 9B encodes a control character, so its two bytes
  // are shown as ┬ and ¢. The cut-off E2 82 is likewise shown byte by byte, as Γ and é.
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
