// --render-frames=DIR: the frames of a picture played at --baud, for
// people who make videos of ANSImations. The program runs headless in
// virtual time with no keys; at every frame the machine presents (70 a
// second in the text modes) the screen is drawn by the one renderer, and a
// frame that differs from the one before is written as DIR/frame-NNNNN.png.
// The program leaves the picture once it is drawn, so the last frame is the
// picture as the drawing left the screen.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/host.h"
#include "host/render/png.h"
#include "host/render/render.h"
#include "host/terminal_text.h"

namespace host {

namespace {

// A run of a picture of hours at a slow rate stops here, and says so.
constexpr int kMostFrames = 100000;

class FramesHost final : public Host {
 public:
  explicit FramesHost(const HostOptions& options) : dir_(options.render_frames) {}

  bool Start(std::string& error) override {
    struct stat st {};
    if (stat(dir_.c_str(), &st) != 0) {
      if (errno != ENOENT || mkdir(dir_.c_str(), 0777) != 0) {
        error = "--render-frames=" + SafeForTerminal(dir_) + ": " + std::strerror(errno);
        return false;
      }
    } else if (!S_ISDIR(st.st_mode)) {
      error = "--render-frames=" + SafeForTerminal(dir_) + ": not a folder";
      return false;
    }
    return true;
  }

  void Pump(platform::Machine& /*machine*/, platform::Ticks /*may_block*/) override {
    if (failed_ || count_ >= kMostFrames) throw platform::ProgramExit{0, ""};
  }

  void Present(const platform::Machine& machine) override { Take(machine); }

  void ProgramEnded(platform::Machine& machine, int /*exit_code*/) override {
    Take(machine);
    if (count_ >= kMostFrames && !failed_) {
      std::fprintf(stderr, "vornview: --render-frames stopped at %d frames\n", kMostFrames);
    }
  }

  bool OutputFailed() const override { return failed_; }
  void Restore() override {}

 private:
  void Take(const platform::Machine& machine) {
    if (failed_ || count_ >= kMostFrames) return;
    RenderFrame(machine, machine.Now(), frame_);
    if (count_ > 0 && frame_ == last_) return;
    ++count_;
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%05d.png", count_);
    std::string error;
    if (!WritePng(dir_ + name, frame_, error)) {
      std::fprintf(stderr, "vornview: %s\n", SafeForTerminal(error).c_str());
      failed_ = true;
      return;
    }
    std::swap(last_, frame_);
  }

  std::string dir_;
  Frame frame_;
  Frame last_;
  int count_ = 0;
  bool failed_ = false;
};

}  // namespace

std::unique_ptr<Host> MakeFramesHost(const HostOptions& options) { return std::make_unique<FramesHost>(options); }

}  // namespace host
