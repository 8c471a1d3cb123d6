// vornview: the entry point. Parses the options, picks and starts the host,
// builds the emulated PC, runs the program on it, gives the terminal or the
// desktop back, and prints the program's closing message on stderr.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "host/batch.h"
#include "host/files/output_file.h"
#include "host/files/program_file.h"
#include "host/files/run_error_reason.h"
#include "host/files/run_signals.h"
#include "host/gallery.h"
#include "host/host.h"
#include "host/info.h"
#include "host/options.h"
#include "host/packs.h"
#include "host/program_run.h"
#include "host/render/export.h"
#include "host/terminal_text.h"
#include "platform/cp437.h"
#include "platform/machine.h"
#include "shell/program.h"

namespace {

void ErrorLine(const std::string& text) { std::fprintf(stderr, "vornview: %s\n", host::SafeForTerminal(text).c_str()); }

bool DisplayAnswers() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0');
}

// The host of --video, started. On failure: nullptr and the reason.
std::unique_ptr<host::Host> StartHost(const host::HostOptions& options, bool& headless, std::string& error) {
  using Video = host::HostOptions::Video;
  auto start = [&](std::unique_ptr<host::Host> h) -> std::unique_ptr<host::Host> {
    if (h == nullptr) {
      error = "the host could not be made";
      return nullptr;
    }
    if (!h->Start(error)) {
      h->Restore();
      return nullptr;
    }
    return h;
  };
  headless = false;
  if (!options.render_frames.empty()) {
    headless = true;
    return start(host::MakeFramesHost(options));
  }
  switch (options.video) {
    case Video::Window:
      return start(host::MakeWindowHost(options));
    case Video::Terminal:
      return start(host::MakeTerminalHost(options));
    case Video::Headless:
      headless = true;
      return start(host::MakeHeadlessHost(options));
    case Video::Auto:
      break;
  }
  // auto: a window if a display answers, else the terminal when standard
  // output is one. With neither there is nowhere to show the picture (a
  // launcher, ssh without a terminal): that is said, not run unseen.
  std::string window_error = "no display (DISPLAY and WAYLAND_DISPLAY are not set)";
  if (DisplayAnswers()) {
    if (auto h = start(host::MakeWindowHost(options))) return h;
    window_error = error;
  }
  if (isatty(STDOUT_FILENO) == 1) return start(host::MakeTerminalHost(options));
  error = "nowhere to show the picture: " + window_error +
          ", and standard output is not a terminal (--video=headless runs without either)";
  return nullptr;
}

// The files the run is to write, looked at before anything starts: a
// device, FIFO, socket or directory in their place is a bad command line,
// and is left as it is.
bool OutputsMayBeWritten(const host::HostOptions& options, std::string& error) {
  std::vector<std::string> outputs;
  if (!options.render_png.empty()) outputs.push_back(options.render_png);
  if (!options.snapshot.empty()) {
    outputs.push_back(options.snapshot + ".png");
    outputs.push_back(options.snapshot + ".json");
  }
  for (const std::string& path : outputs) {
    if (host::CheckOutputPath(path, error) == host::OutputStatus::Refused) return false;
  }
  // Never the picture itself (--render=x.ans x.ans), as cp copies no file
  // onto itself.
  struct stat in, out;
  if (!options.render_png.empty() && !options.program_args.empty() && stat(options.render_png.c_str(), &out) == 0 &&
      stat(options.program_args.front().c_str(), &in) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino) {
    error = "cannot write " + options.render_png + ": it is the picture " + options.program_args.front() + " itself";
    return false;
  }
  return true;
}

// --render: no host, no display; the loader's closing line (not found,
// MISSING ANSI COMMAND, a run-time error) goes to stderr as the viewer's would.
int RenderToPng(const host::HostOptions& options) {
  // An archive holds pictures, not one: the user means one of them or all.
  if (host::IsArchiveFile(options.program_args.front())) {
    ErrorLine("--render=" + options.render_png + ": " + options.program_args.front() +
              " is an archive: name a picture in it (ARCHIVE/NAME.ANS), or convert them all with --out-dir=DIR");
    return host::kUsageExitCode;
  }
  std::string message;
  std::string error;
  const host::RunSignals signals;
  std::string notes;
  const int code = host::RenderFileToPng(options, message, error, &notes);
  if (signals.Signal() != 0) {
    // Whatever the render had come to, no temporary file is left; the PNG
    // is in its place only when it was renamed there before the signal.
    ErrorLine("interrupted: " + options.render_png + (code == 0 ? " was written before it" : " was not written"));
    return host::InterruptedExitCode(signals.Signal());
  }
  if (!message.empty()) std::fprintf(stderr, "%s\n", message.c_str());
  if (!error.empty()) ErrorLine(error);
  // The program's notes (a picture cut short, what the classic reading
  // missed) last, as after a view.
  std::fputs(notes.c_str(), stderr);
  return code;
}

// --info FILE: the SAUCE record's fields on standard output.
int PrintSauceInfo(const host::HostOptions& options) {
  if (options.program_args.empty()) {
    ErrorLine("--info needs a FILE to read");
    return host::kUsageExitCode;
  }
  std::string text;
  std::string error;
  const int code = host::SauceInfoText(options.program_args[0], text, error, options.columns);
  std::fputs(text.c_str(), stdout);
  if (code != 0) ErrorLine(error);
  return code;
}

// The viewer: the host of --video started, the program run on it, the
// user's terminal or desktop given back, then what the program said.
int View(const host::HostOptions& options) {
  std::string error;
  bool headless = false;
  std::unique_ptr<host::Host> h = StartHost(options, headless, error);
  if (h == nullptr) {
    ErrorLine(error);
    return host::kHostFailureExitCode;
  }

  // Whatever happens from here on, the user gets the terminal back.
  struct RestoreOnExit {
    host::Host* h;
    ~RestoreOnExit() { h->Restore(); }
  } restore_on_exit{h.get()};

  const host::ProgramFile file = host::ViewerFileOf(options.program_args, options.modern);
  const shell::ProgramOptions program_options = host::ProgramOptionsFor(options);
  const host::ProgramRun run = host::RunProgramOnMachine(
      host::MachineOptionsFor(options, file, headless), h.get(), file, [&] { shell::ProgramMainWith(program_options); },
      [&](platform::Machine& machine, int code) { h->ProgramEnded(machine, code); });
  h->Restore();
  // The program's closing line, every byte shown as its CP437 glyph (no
  // byte of a file reaches the terminal raw), the host's reason for a
  // run-time error, and what the program wrote on its standard error (a
  // picture cut short, what the classic reading missed): the run ends with it.
  if (!run.closing_line.empty()) std::fprintf(stderr, "%s\n", run.closing_line.c_str());
  if (!run.error_reason.empty()) ErrorLine(run.error_reason);
  std::fputs(run.notes.c_str(), stderr);
  return h->OutputFailed() ? host::kHostFailureExitCode : run.exit_code;
}

int Run(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  host::HostOptions options;
  std::string error;
  switch (host::ParseCommandLine(args, options, error, host::OptionsFilePath())) {
    case host::CommandLineAction::Error:
      ErrorLine(error);
      return host::kUsageExitCode;
    case host::CommandLineAction::Help:
      std::fputs(host::UsageText().c_str(), stdout);
      return 0;
    case host::CommandLineAction::Version:
      std::fputs(host::VersionText().c_str(), stdout);
      return 0;
    case host::CommandLineAction::Run:
      break;
  }
  if (options.info) return PrintSauceInfo(options);
  if (!options.gallery_dir.empty()) return host::RunGallery(options);
  if (!options.out_dir.empty()) return host::RunBatchExport(options);
  if (!OutputsMayBeWritten(options, error)) {
    ErrorLine(error);
    return host::kUsageExitCode;
  }
  if (!options.render_png.empty()) return RenderToPng(options);
  return View(options);
}

}  // namespace

int main(int argc, char** argv) {
  // Past the file size limit (ulimit -f) a write fails with EFBIG, which is
  // reported like any failed write, instead of the process being killed
  // with its temporary file left behind.
  std::signal(SIGXFSZ, SIG_IGN);
  try {
    const int code = Run(argc, argv);
    // What --help, --version and --info printed must have reached its place
    // (a full disk, a closed pipe): said, and the run fails, as coreutils do.
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
      const int saved = errno;
      std::fprintf(stderr, "vornview: write error%s%s\n", saved != 0 ? ": " : "",
                   saved != 0 ? std::strerror(saved) : "");
      return host::kHostFailureExitCode;
    }
    return code;
  } catch (const std::exception& e) {
    ErrorLine(std::string("internal error: ") + e.what());
  } catch (const platform::ProgramExit& e) {
    ErrorLine("the program ended outside its run (exit code " + std::to_string(e.code) + ")");
  } catch (...) {
    ErrorLine("internal error");
  }
  return host::kHostFailureExitCode;
}
