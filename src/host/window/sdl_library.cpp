#include "host/window/sdl_library.h"

#include <mutex>

#include "platform/runtime_library.h"

namespace host {

const SdlLibrary* LoadSdlLibrary(std::string& error) {
  static std::once_flag once;
  static SdlLibrary library;
  static const SdlLibrary* loaded = nullptr;
  static std::string load_error;
  std::call_once(once, [] {
    platform::RuntimeLibrary sdl("libSDL2-2.0.so.0", "the SDL2 library");
#define VORN_SDL_RESOLVE(name) sdl.Find(library.name, #name, " (SDL 2.0.12 or later is needed)");
    VORN_SDL_FUNCTIONS(VORN_SDL_RESOLVE)
#undef VORN_SDL_RESOLVE
    load_error = sdl.error();
    if (load_error.empty()) loaded = &library;
  });
  if (loaded == nullptr) error = load_error;
  return loaded;
}

}  // namespace host
