// Parsing the command line into HostOptions.
#include "host/options.h"

#include <algorithm>
#include <charconv>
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
     [](std::string_view value, Parse& parse, std::string&) {
       parse.options.snapshot = std::string(value);
       return true;
     }},
    {"no-mouse", "", "", "run without a mouse driver",
     [](std::string_view, Parse& parse, std::string&) {
       parse.options.mouse = false;
       return true;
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

CommandLineAction ParseCommandLine(const std::vector<std::string>& args, HostOptions& options, std::string& error) {
  Parse parse{options};
  size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--") {
      ++i;
      break;
    }
    if (const Option* option = FindShortOption(arg)) {
      std::string_view value;
      if (!option->value.empty()) {
        if (arg.size() > 2) {
          value = arg.substr(2);
        } else if (i + 1 < args.size()) {
          value = args[++i];
        } else {
          error = "option -" + std::string(1, option->letter) + " needs a value, as in -" +
                  std::string(1, option->letter) + " " + std::string(option->example);
          return CommandLineAction::Error;
        }
      }
      if (!option->apply(value, parse, error)) return CommandLineAction::Error;
      continue;
    }
    if (arg.size() < 2 || arg.substr(0, 2) != "--") break;  // FILE: the options are over
    if (!ApplyArgument(arg, parse, error)) return CommandLineAction::Error;
  }
  options.program_args.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());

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
  if (!options.out_dir.empty()) {
    if (!options.render_png.empty()) {
      error = "--out-dir and --render=OUT.png: give one place for the PNG";
      return CommandLineAction::Error;
    }
    if (options.program_args.empty()) {
      error = "batch export needs a FILE or folder to interpret";
      return CommandLineAction::Error;
    }
  } else if (!options.render_png.empty() && (options.jobs != 0 || options.recursive)) {
    error = std::string(options.jobs != 0 ? "-j" : "--recursive") +
            " is for batch export: --render=DIR/ or --out-dir=DIR, not --render=OUT.png";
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
