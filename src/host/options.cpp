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

constexpr std::string_view kVideoValues = "auto, window, terminal or headless";

struct Option {
  std::string_view name;  // without the leading "--"
  bool takes_value;
};

constexpr Option kOptions[] = {
    {"video", true}, {"render", true},    {"dots", true},        {"keys", true},  {"snapshot", true},
    {"scale", true}, {"no-mouse", false}, {"fullscreen", false}, {"help", false}, {"version", false},
};

std::string Shown(std::string_view text) { return "'" + SafeForTerminal(text) + "'"; }

}  // namespace

CommandLineAction ParseCommandLine(const std::vector<std::string>& args, HostOptions& options, std::string& error) {
  bool snaps_in_script = false;
  bool help = false;
  bool version = false;
  size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--") {
      ++i;
      break;
    }
    if (arg.size() < 2 || arg.substr(0, 2) != "--") break;  // FILE: the options are over

    const std::string_view body = arg.substr(2);
    const size_t eq = body.find('=');
    const std::string_view name = body.substr(0, eq);
    const bool has_value = eq != std::string_view::npos;
    const std::string_view value = has_value ? body.substr(eq + 1) : std::string_view();
    const Option* option = nullptr;
    for (const Option& o : kOptions) {
      if (o.name == name) option = &o;
    }
    if (option == nullptr) {
      error = "unknown option " + Shown(has_value ? arg.substr(0, eq + 2) : arg) + " (see --help)";
      return CommandLineAction::Error;
    }
    const std::string dashed = "--" + std::string(name);
    if (!option->takes_value && has_value) {
      error = "option " + dashed + " takes no value";
      return CommandLineAction::Error;
    }
    // An empty script is a script (it is used up at once); every other
    // option with a value needs one.
    if (option->takes_value && (!has_value || (value.empty() && name != "keys"))) {
      error = "option " + dashed + " needs a value, as in " + dashed + "=" +
              (name == "video"      ? "headless"
               : name == "render"   ? "OUT.png"
               : name == "dots"     ? "8"
               : name == "keys"     ? "'down*300 wait:500'"
               : name == "snapshot" ? "/tmp/shot"
                                    : "2");
      return CommandLineAction::Error;
    }

    if (name == "video") {
      if (value == "auto")
        options.video = HostOptions::Video::Auto;
      else if (value == "window")
        options.video = HostOptions::Video::Window;
      else if (value == "terminal")
        options.video = HostOptions::Video::Terminal;
      else if (value == "headless")
        options.video = HostOptions::Video::Headless;
      else {
        error = "--video=" + SafeForTerminal(value) + ": the video must be " + std::string(kVideoValues);
        return CommandLineAction::Error;
      }
    } else if (name == "render") {
      options.render_png = std::string(value);
    } else if (name == "dots") {
      if (value != "9" && value != "8") {
        error = "--dots=" + SafeForTerminal(value) + ": the cell width must be 9 or 8";
        return CommandLineAction::Error;
      }
      options.dots = value[0] - '0';
    } else if (name == "keys") {
      std::string script_error;
      const auto script = ParseKeyScript(value, script_error);
      if (!script) {
        error = "--keys: " + SafeForTerminal(script_error);
        return CommandLineAction::Error;
      }
      snaps_in_script = std::any_of(script->items.begin(), script->items.end(),
                                    [](const ScriptItem& item) { return item.kind == ScriptItem::Kind::Snap; });
      options.has_keys = true;
      options.keys = std::string(value);
    } else if (name == "snapshot") {
      options.snapshot = std::string(value);
    } else if (name == "scale") {
      int scale = 0;
      const auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), scale);
      if (ec != std::errc() || ptr != value.data() + value.size() || scale < 1 || scale > kMaxScale) {
        error = "--scale=" + SafeForTerminal(value) + ": the scale must be a whole number from 1 to " +
                std::to_string(kMaxScale);
        return CommandLineAction::Error;
      }
      options.scale = scale;
    } else if (name == "no-mouse") {
      options.mouse = false;
    } else if (name == "fullscreen") {
      options.fullscreen = true;
    } else if (name == "help") {
      help = true;
    } else if (name == "version") {
      version = true;
    }
  }
  options.program_args.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());

  if (help) return CommandLineAction::Help;
  if (version) return CommandLineAction::Version;
  if (snaps_in_script && options.snapshot.empty()) {
    error = "--keys: 'snap' needs --snapshot=PREFIX to name the files";
    return CommandLineAction::Error;
  }
  if (!options.render_png.empty() && options.program_args.empty()) {
    error = "--render needs a FILE to interpret";
    return CommandLineAction::Error;
  }
  return CommandLineAction::Run;
}

std::string VersionText() { return std::string("vornview ") + VORN_VERSION + "\n"; }

std::string UsageText() {
  return "Usage: vornview [OPTIONS] [FILE [IGNORED...]]\n"
         "Shows the ANSI art picture FILE; without FILE, a screen to pick one.\n"
         "\n"
         "  --video=auto|window|terminal|headless\n"
         "                     where to show it; auto: a window if a display answers,\n"
         "                     else the terminal when standard output is one, else headless\n"
         "  --render=OUT.png   interpret FILE as the viewer does and write the whole\n"
         "                     picture as PNG; no display needed\n"
         "  --dots=9|8         cell width for --render (9: as a VGA shows text)\n"
         "  --keys=SCRIPT      scripted keys and mouse, e.g. --keys='down*300 wait:500'\n"
         "                     (headless: virtual time; window, terminal: real time)\n"
         "  --snapshot=PREFIX  when the script is used up (or the program ends):\n"
         "                     PREFIX.json and PREFIX.png of the screen as shown\n"
         "  --no-mouse         run without a mouse driver\n"
         "  --scale=N          window scale, 1 to 16 (default: fit the desktop)\n"
         "  --fullscreen       start the window full screen\n"
         "  --help, --version  this text; the version\n"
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
         "Exit status: the program's own (0, 1 file not found or unsupported\n"
         "sequence, DOS error numbers); 2 a bad command line; 124 the key script\n"
         "was used up while the program still ran; 125 the host failed.\n";
}

}  // namespace host
