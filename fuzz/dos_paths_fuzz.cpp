// Any text as a DOS or host path: resolving, searching and opening it never
// faults, and the selection screen's path operations keep their texts
// within 80 characters.
#include <cstddef>
#include <cstdint>
#include <string>

#include "picker/file_list.h"
#include "picker/picker_window.h"
#include "platform/dos.h"
#include "platform/machine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 300) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  static platform::Machine* machine = [] {
    platform::MachineOptions options;
    options.start_directory = "/tmp";
    return new platform::Machine(options);
  }();
  platform::DosFileSystem& dos = machine->Dos();
  std::string host_path;
  (void)dos.Resolve(text, host_path);
  platform::SearchRec rec;
  if (dos.FindFirst(text, 0x37, rec) == 0) {
    for (int i = 0; i < 64 && dos.FindNext(rec) == 0; ++i) {
    }
  }
  int handle = 0;
  if (dos.Open(text, handle) == 0) dos.Close(handle);

  picker::ResetPickerState();
  picker::PickerState.StartDir = "C:\\TMP";
  picker::PickerState.MaskText = picker::Cut(text);
  picker::SplitMask();
  const std::string checks[] = {picker::PickerState.CurrentDir, picker::FileMask,        picker::AddBackslash(text),
                                picker::RemoveBackslash(text),  picker::ParentDir(text), picker::SubDir(text)};
  for (const std::string& s : checks) {
    if (s.size() > picker::kTextMax) __builtin_trap();
  }
  return 0;
}
