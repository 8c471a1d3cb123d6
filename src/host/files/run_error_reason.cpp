#include "host/files/run_error_reason.h"

#include "platform/dos.h"

namespace host {

namespace {

constexpr int kHeapOverflow = 203;

// What a run-time error number means where no file is to blame.
std::string Meaning(int code) {
  switch (code) {
    case kHeapOverflow:
      return "not enough memory on the emulated PC";
    case 103:
      return "a file that is not open";
    default:
      return "DOS error " + std::to_string(code);
  }
}

}  // namespace

std::string RunErrorReason(platform::Machine& machine, const std::string& typed_name) {
  const int code = machine.RunErrorCode();
  if (code == 0) return {};
  const auto& failure = machine.Dos().LastFailure();
  if (code == kHeapOverflow || !failure) return "run-time error " + std::to_string(code) + ": " + Meaning(code);
  std::string name = failure->host_path;
  if (!typed_name.empty()) {
    const std::string argument = machine.ParamStr(1);
    std::string argument_host;
    machine.Dos().Resolve(argument, argument_host);  // a missing file still has its place
    if (failure->host_path == argument_host || failure->host_path == argument) name = typed_name;
  }
  return name + ": " + failure->reason;
}

}  // namespace host
