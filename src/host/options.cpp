// Parsing the command line into HostOptions.
#include "host/options.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "host/key_script.h"
#include "host/terminal_text.h"

namespace host {

namespace {

std::string Shown(std::string_view text) { return "'" + SafeForTerminal(text) + "'"; }

// `value` as a whole number from `low` to `high` into `out`; else an error
// such as "--scale=0: the scale must be a whole number from 1 to 16".
bool WholeNumberIn(std::string_view value, int low, int high, int& out, std::string_view option, std::string_view what,
                   std::string& error) {
  int number = 0;
  const auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), number);
  if (ec != std::errc() || ptr != value.data() + value.size() || number < low || number > high) {
    error = std::string(option) + "=" + SafeForTerminal(value) + ": " + std::string(what) +
            " must be a whole number from " + std::to_string(low) + " to " + std::to_string(high);
    return false;
  }
  out = number;
  return true;
}

// What the options have said so far, beyond HostOptions itself.
struct Parse {
  HostOptions& options;
  bool snaps_in_script = false;
  bool help = false;
  bool version = false;
};

// Applies an option's value (empty for an option without one); false with
// `error` set when the value is bad.
using ApplyOption = bool (*)(std::string_view value, Parse& parse, std::string& error);

// One command-line option, all of it: the parser and --help both read it here.
struct Option {
  std::string_view name;     // without the leading "--"
  std::string_view value;    // what --help shows after "=" (empty: the option takes none)
  std::string_view example;  // a value for the "needs a value" message
  std::string_view help;     // the --help text, lines separated by '\n'
  ApplyOption apply;
  bool empty_value_allowed = false;
  char letter = 0;  // the short form "-X" (with a value: "-X VALUE" or "-XVALUE"), 0 for none
};

const Option kOptions[] = {
    {"video", "auto|window|terminal|headless", "headless",
     "where to show it; auto: a window if a display answers,\n"
     "else the terminal when standard output is one",
     [](std::string_view value, Parse& parse, std::string& error) {
       constexpr std::pair<std::string_view, HostOptions::Video> kVideos[] = {
           {"auto", HostOptions::Video::Auto},
           {"window", HostOptions::Video::Window},
           {"terminal", HostOptions::Video::Terminal},
           {"headless", HostOptions::Video::Headless},
       };
       for (const auto& [name, video] : kVideos) {
         if (value == name) {
           parse.options.video = video;
           return true;
         }
       }
       error = "--video=" + SafeForTerminal(value) + ": the video must be auto, window, terminal or headless";
       return false;
     }},
    {"render", "OUT.png", "OUT.png",
     "interpret FILE as the viewer does and write the whole\n"
     "picture as PNG; no display needed",
     [](std::string_view value, Parse& parse, std::string&) {
       if (value.back() == '/') {
         parse.options.out_dir = std::string(value);
       } else {
         parse.options.render_png = std::string(value);
       }
       return true;
     }},
    {"out-dir", "DIR", "pngs",
     "batch export: every FILE (and the pictures in each\n"
     "folder given) as DIR/NAME.png; so does --render=DIR/",
     [](std::string_view value, Parse& parse, std::string&) {
       parse.options.out_dir = std::string(value);
       return true;
     }},
    {"gallery", "DIR", "gallery",
     "write DIR/index.html, a web page of every FILE, folder\n"
     "and archive given: thumbnails, names, SAUCE, FILE_ID.DIZ",
     [](std::string_view value, Parse& parse, std::string&) {
       parse.options.gallery_dir = std::string(value);
       return true;
     }},
    {"jobs", "N", "4", "pictures converted at once (default: one a core)",
     [](std::string_view value, Parse& parse, std::string& error) {
       return WholeNumberIn(value, 1, kMaxJobs, parse.options.jobs, "--jobs", "the number of jobs", error);
     },
     false, 'j'},
    {"recursive", "", "", "batch export: the pictures in the folders' folders too",
     [](std::string_view, Parse& parse, std::string&) {
       parse.options.recursive = true;
       return true;
     }},
    {"dots", "9|8", "8",
     "cell width for --render (9: as a VGA shows text;\n"
     "default: the picture's SAUCE letter spacing, else 9)",
     [](std::string_view value, Parse& parse, std::string& error) {
       if (value != "9" && value != "8") {
         error = "--dots=" + SafeForTerminal(value) + ": the cell width must be 9 or 8";
         return false;
       }
       parse.options.dots = value[0] - '0';
       parse.options.dots_given = true;
       return true;
     }},
    {"png-level", "fast|balanced|small", "small",
     "how hard --render compresses: fast, balanced (the\n"
     "default) or small (smallest files, many times slower)",
     [](std::string_view value, Parse& parse, std::string& error) {
       constexpr std::pair<std::string_view, PngLevel> kLevels[] = {
           {"fast", PngLevel::Fast},
           {"balanced", PngLevel::Balanced},
           {"small", PngLevel::Small},
       };
       for (const auto& [name, level] : kLevels) {
         if (value == name) {
           parse.options.png_level = level;
           return true;
         }
       }
       error = "--png-level=" + SafeForTerminal(value) + ": the level must be fast, balanced or small";
       return false;
     }},
    {"modern", "", "",
     "read pictures as today's art tools do: LF line ends,\n"
     "ECMA-48 sequences, SAUCE, iCE colours, up to 10 000 rows",
     [](std::string_view, Parse& parse, std::string&) {
       parse.options.modern = true;
       return true;
     }},
    {"ice", "", "", "bright backgrounds instead of blinking (iCE colours)",
     [](std::string_view, Parse& parse, std::string&) {
       parse.options.ice = true;
       return true;
     }},
    {"baud", "N", "2400",
     "draw pictures as they arrived over a modem at N bit/s,\n"
     "300 to 115200 (0: at once), in the modern profile",
     [](std::string_view value, Parse& parse, std::string& error) {
       constexpr int kMaxBaud = 115200;
       constexpr int kMinBaud = 300;
       int baud = 0;
       if (!WholeNumberIn(value, 0, kMaxBaud, baud, "--baud", "the rate", error)) return false;
       if (baud != 0 && baud < kMinBaud) {
         error = "--baud=" + SafeForTerminal(value) + ": the rate must be 0 or from 300 to 115200";
         return false;
       }
       parse.options.baud = baud;
       return true;
     }},
    {"render-frames", "DIR", "frames",
     "play FILE at --baud (9600 if not given) and write a PNG\n"
     "of each change of the screen (70 a second at most) in DIR",
     [](std::string_view value, Parse& parse, std::string&) {
       parse.options.render_frames = std::string(value);
       return true;
     }},
    {"info", "", "", "print FILE's SAUCE record (title, author, ...) and exit",
     [](std::string_view, Parse& parse, std::string&) {
       parse.options.info = true;
       return true;
     }},
    // An empty script is a script: it is used up at once.
    {"keys", "SCRIPT", "'down*300 wait:500'",
     "scripted keys and mouse, e.g. --keys='down*300 wait:500'\n"
     "(headless: virtual time; window, terminal: real time)",
     [](std::string_view value, Parse& parse, std::string& error) {
       std::string script_error;
       const auto script = ParseKeyScript(value, script_error);
       if (!script) {
         error = "--keys: " + SafeForTerminal(script_error);
         return false;
       }
       parse.snaps_in_script = std::any_of(script->items.begin(), script->items.end(),
                                           [](const ScriptItem& item) { return item.kind == ScriptItem::Kind::Snap; });
       parse.options.has_keys = true;
       parse.options.keys = std::string(value);
       return true;
     },
     true},
    {"snapshot", "PREFIX", "/tmp/shot",
     "when the script is used up (or the program ends):\n"
     "PREFIX.json and PREFIX.png of the screen as shown",
     [](std::string_view value, Parse& parse, std::string& error) {
       // A folder is no prefix: DIR/ would make the hidden DIR/.png.
       if (value.empty() || value.back() == '/') {
         error = "--snapshot=" + std::string(value) +
                 ": PREFIX names the files, not a folder (as in --snapshot=" + std::string(value) +
                 "shot for shot.png and shot.json)";
         return false;
       }
       parse.options.snapshot = std::string(value);
       return true;
     }},
    {"no-mouse", "", "", "run without a mouse driver",
     [](std::string_view, Parse& parse, std::string&) {
       parse.options.mouse = false;
       return true;
     }},
    {"columns", "N", "160",
     "the width of a BIN picture (or a PCBoard, Avatar or\n"
     "TundraDraw one, or with --modern of ANSI text, up to 1000),\n"
     "1 to 4096 (default: SAUCE's, else its own)",
     [](std::string_view value, Parse& parse, std::string& error) {
       return WholeNumberIn(value, 1, 4096, parse.options.columns, "--columns", "the width", error);
     }},
    {"scale", "N", "2", "window scale, 1 to 16 (default: fit the desktop)",
     [](std::string_view value, Parse& parse, std::string& error) {
       return WholeNumberIn(value, 1, kMaxScale, parse.options.scale, "--scale", "the scale", error);
     }},
    {"fullscreen", "", "", "start the window full screen",
     [](std::string_view, Parse& parse, std::string&) {
       parse.options.fullscreen = true;
       return true;
     }},
    // Read before everything else (SkipsOptionsFile), so nothing to do here.
    {"no-config", "", "", "do not read the options file (see FILES in the manual)",
     [](std::string_view, Parse&, std::string&) { return true; }},
    {"help", "", "", "this text",
     [](std::string_view, Parse& parse, std::string&) {
       parse.help = true;
       return true;
     },
     false, 'h'},
    {"version", "", "", "the version",
     [](std::string_view, Parse& parse, std::string&) {
       parse.version = true;
       return true;
     },
     false, 'V'},
};

const Option* FindOption(std::string_view name) {
  for (const Option& o : kOptions) {
    if (o.name == name) return &o;
  }
  return nullptr;
}

// The option whose short form `arg` is ("-h", or "-j4" of one with a
// value), or nullptr.
const Option* FindShortOption(std::string_view arg) {
  if (arg.size() < 2 || arg[0] != '-') return nullptr;
  for (const Option& o : kOptions) {
    if (o.letter != 0 && o.letter == arg[1] && (arg.size() == 2 || !o.value.empty())) return &o;
  }
  return nullptr;
}

// One "--name[=value]" argument: looked up, its value checked and applied.
bool ApplyArgument(std::string_view arg, Parse& parse, std::string& error) {
  const std::string_view body = arg.substr(2);
  const size_t eq = body.find('=');
  const std::string_view name = body.substr(0, eq);
  const bool has_value = eq != std::string_view::npos;
  const std::string_view value = has_value ? body.substr(eq + 1) : std::string_view();
  const Option* option = FindOption(name);
  if (option == nullptr) {
    error = "unknown option " + Shown(has_value ? arg.substr(0, eq + 2) : arg) + " (see --help)";
    return false;
  }
  const std::string dashed = "--" + std::string(name);
  const bool takes_value = !option->value.empty();
  if (!takes_value && has_value) {
    error = "option " + dashed + " takes no value";
    return false;
  }
  if (takes_value && (!has_value || (value.empty() && !option->empty_value_allowed))) {
    error = "option " + dashed + " needs a value, as in " + dashed + "=" + std::string(option->example);
    return false;
  }
  return option->apply(value, parse, error);
}

// The column where the help text of each option starts in --help.
constexpr size_t kHelpColumn = 21;

std::string OptionsHelp() {
  std::string text;
  for (const Option& o : kOptions) {
    std::string label = "  ";
    if (o.letter != 0)
      label += std::string("-") + o.letter + (o.value.empty() ? "" : " " + std::string(o.value)) + ", ";
    label += "--";
    label += o.name;
    if (!o.value.empty()) label += "=" + std::string(o.value);
    // A label too long for its column has the text on the lines below it.
    text += label;
    text += label.size() + 2 <= kHelpColumn ? std::string(kHelpColumn - label.size(), ' ')
                                            : "\n" + std::string(kHelpColumn, ' ');
    for (const char c : o.help) {
      text += c;
      if (c == '\n') text += std::string(kHelpColumn, ' ');
    }
    text += '\n';
  }
  return text;
}

}  // namespace

namespace {

// One option argument (args[i], and args[i + 1] for "-j N"): applied, `i`
// left on the last argument it took. False with `error` set when it is no
// option the program knows or its value is bad.
bool ApplyOptionArgument(const std::vector<std::string>& args, size_t& i, Parse& parse, std::string& error) {
  const std::string_view arg = args[i];
  if (arg.substr(0, 2) == "--") return ApplyArgument(arg, parse, error);
  const Option* option = FindShortOption(arg);
  if (option == nullptr) {
    error = "unknown option " + Shown(arg) + " (see --help)";
    return false;
  }
  std::string_view value;
  if (!option->value.empty()) {
    if (arg.size() > 2) {
      value = arg.substr(2);
    } else if (i + 1 < args.size()) {
      value = args[++i];
    } else {
      error = "option -" + std::string(1, option->letter) + " needs a value, as in -" + std::string(1, option->letter) +
              " " + std::string(option->example);
      return false;
    }
  }
  return option->apply(value, parse, error);
}

// Options anywhere among `args`, GNU style: every argument that begins with
// "-" (but "-" itself) before "--" is an option; the others, and all after
// "--", go to `words` in their order.
bool ApplyArguments(const std::vector<std::string>& args, Parse& parse, std::vector<std::string>& words,
                    std::string& error) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--") {
      words.insert(words.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
      return true;
    }
    if (arg.size() < 2 || arg[0] != '-') {
      words.emplace_back(arg);
      continue;
    }
    if (!ApplyOptionArgument(args, i, parse, error)) return false;
  }
  return true;
}

// The words of one line of the options file, split as a POSIX shell splits
// them: blanks between words, '...' and "..." quote, a backslash escapes
// the next character, and "#" at the start of a word begins a comment.
bool SplitOptionsLine(std::string_view line, std::vector<std::string>& words, std::string& error) {
  std::string word;
  bool in_word = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      if (in_word) words.push_back(std::move(word));
      word.clear();
      in_word = false;
      continue;
    }
    if (c == '#' && !in_word) break;
    in_word = true;
    if (c == '\\') {
      if (++i < line.size()) word += line[i];
    } else if (c == '\'' || c == '"') {
      const size_t end = line.find(c, i + 1);
      if (end == std::string_view::npos) {
        error = std::string("a ") + (c == '"' ? "\"" : "'") + " that is not closed";
        return false;
      }
      for (size_t j = i + 1; j < end; ++j) {
        // Inside "...", a backslash escapes only what a shell lets it.
        if (c == '"' && line[j] == '\\' && j + 1 < end &&
            std::string_view("\"\\$`").find(line[j + 1]) != std::string_view::npos)
          ++j;
        word += line[j];
      }
      i = end;
    } else {
      word += c;
    }
  }
  if (in_word) words.push_back(std::move(word));
  return true;
}

// The options file applied: each line's options, in order. A missing file
// is no error; one that cannot be read, or a line that is not options the
// command line would take, is (naming the file and the line). Read with
// open and read, not a stream: a run that needs no stream then never sets
// up the C++ library's locale.
bool ApplyOptionsFile(const std::string& path, Parse& parse, std::string& error) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    struct stat st;
    if (errno == ENOENT || stat(path.c_str(), &st) != 0) return true;
    error = SafeForTerminal(path) + ": the options file cannot be read";
    return false;
  }
  std::string text;
  char block[4096];
  ssize_t got = 0;
  while ((got = read(fd, block, sizeof block)) != 0) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    text.append(block, static_cast<size_t>(got));
  }
  close(fd);
  const bool unreadable = got < 0;
  int number = 0;
  // Its lines as std::getline gives them: a last line without its line
  // feed is one, the empty end after a last line feed is none.
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    ++number;
    std::vector<std::string> args;
    std::vector<std::string> words;
    std::string why;
    bool good = SplitOptionsLine(line, args, why);
    // "--" and FILE belong on the command line.
    if (good) good = ApplyArguments(args, parse, words, why);
    if (good && (!words.empty() || std::find(args.begin(), args.end(), "--") != args.end())) {
      why = (words.empty() ? std::string("'--'") : Shown(words.front())) +
            " is no option (the options file holds options only)";
      good = false;
    }
    if (!good) {
      error = SafeForTerminal(path) + ":" + std::to_string(number) + ": " + why;
      return false;
    }
  }
  if (unreadable) {
    error = SafeForTerminal(path) + ": the options file cannot be read";
    return false;
  }
  return true;
}

// --no-config among the options of the command line.
bool SkipsOptionsFile(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    if (arg == "--") return false;
    if (arg == "--no-config") return true;
  }
  return false;
}

}  // namespace

std::string OptionsFilePath() {
  const char* config_home = std::getenv("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is no base directory, and is ignored.
  if (config_home != nullptr && config_home[0] == '/') return std::string(config_home) + "/vornview/options";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') return std::string(home) + "/.config/vornview/options";
  return "";
}

CommandLineAction ParseCommandLine(const std::vector<std::string>& args, HostOptions& options, std::string& error,
                                   const std::string& options_file) {
  Parse parse{options};
  if (!options_file.empty() && !SkipsOptionsFile(args) && !ApplyOptionsFile(options_file, parse, error)) {
    return CommandLineAction::Error;
  }
  // Only what the command line says about help and the version counts.
  parse.help = parse.version = false;
  if (!ApplyArguments(args, parse, options.program_args, error)) return CommandLineAction::Error;

  if (parse.help) return CommandLineAction::Help;
  if (parse.version) return CommandLineAction::Version;
  if (parse.snaps_in_script && options.snapshot.empty()) {
    error = "--keys: 'snap' needs --snapshot=PREFIX to name the files";
    return CommandLineAction::Error;
  }
  if (!options.render_png.empty() && options.program_args.empty()) {
    error = "--render needs a FILE to interpret";
    return CommandLineAction::Error;
  }
  if (!options.render_frames.empty()) {
    constexpr int kFramesBaud = 9600;
    if (options.baud == 0) options.baud = kFramesBaud;
    if (options.program_args.empty()) {
      error = "--render-frames needs a FILE to play";
      return CommandLineAction::Error;
    }
    if (!options.render_png.empty() || !options.out_dir.empty()) {
      error = "--render-frames and --render or --out-dir: give one output";
      return CommandLineAction::Error;
    }
  }
  // Playback belongs to the modern profile: asking for it chooses it.
  if (options.baud != 0) options.modern = true;
  if (!options.gallery_dir.empty()) {
    if (!options.render_png.empty() || !options.out_dir.empty()) {
      error = "--gallery and --render or --out-dir: give one place for the PNGs";
      return CommandLineAction::Error;
    }
    if (options.program_args.empty()) {
      error = "--gallery needs a FILE, folder or archive to show";
      return CommandLineAction::Error;
    }
  } else if (!options.out_dir.empty()) {
    if (!options.render_png.empty()) {
      error = "--out-dir and --render=OUT.png: give one place for the PNG";
      return CommandLineAction::Error;
    }
    if (options.program_args.empty()) {
      error = "batch export needs a FILE or folder to interpret";
      return CommandLineAction::Error;
    }
  } else if (options.jobs != 0 || options.recursive) {
    error = std::string(options.jobs != 0 ? "-j" : "--recursive") +
            " is for batch export: --out-dir=DIR, --render=DIR/ or --gallery=DIR";
    return CommandLineAction::Error;
  }
  return CommandLineAction::Run;
}

std::string VersionText() { return std::string("vornview ") + VORN_VERSION + "\n"; }

std::string UsageText() {
  return "Usage: vornview [OPTIONS] [FILE [IGNORED...]]\n"
         "Shows the ANSI art picture FILE; without FILE, a screen to pick one.\n"
         "\n" +
         OptionsHelp() +
         "  --                 ends the options\n"
         "\n"
         "Key script tokens, separated by blanks:\n"
         "  down  down*300  +shift -shift  ctrl+x alt+x shift+x  wait:500  type:c:\\art\n"
         "  snap (PREFIX-1, -2, ...)  mouse:dx,dy  lclick  rclick\n"
         "Key names: esc enter space tab bksp up down left right home end pgup pgdn\n"
         "  ins del f1..f12 minus equals kpminus kpplus kp0..kp9 0-9 a-z\n"
         "  shift ctrl alt capslock numlock\n"
         "Headless without --keys, the program runs for one second of virtual time.\n"
         "\n"
         "Exit status:\n"
         "  0    the picture or the selection screen was left\n"
         "  1    FILE not found, or a sequence the viewer does not support\n"
         "  2    a bad command line (an unknown option, a bad value, an output\n"
         "       that is a device, FIFO, socket or directory)\n"
         "  N    the program's run-time error N, with a line that says why: a DOS\n"
         "       error number (2 the file went away, 3 path not found, 5 access\n"
         "       denied), 103 a name that is no file to open, 203 out of memory\n"
         "  124  the key script was used up while the program still ran\n"
         "  125  the host could not do its part: no display for a window, no\n"
         "       terminal, an output file that cannot be written\n"
         "  130  ended by Ctrl+C in a terminal\n";
}

}  // namespace host
