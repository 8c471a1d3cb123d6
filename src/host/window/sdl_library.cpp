#include "host/window/sdl_library.h"

#include <dlfcn.h>

#include <mutex>

namespace host {

const SdlLibrary* LoadSdlLibrary(std::string& error) {
  static std::once_flag once;
  static SdlLibrary library;
  static const SdlLibrary* loaded = nullptr;
  static std::string load_error;
  std::call_once(once, [] {
    void* handle = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* why = dlerror();
      load_error = std::string("the SDL2 library cannot be loaded: ") + (why ? why : "not found");
      return;
    }
#define VORN_SDL_RESOLVE(name)                                                       \
  library.name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name));          \
  if (library.name == nullptr) {                                                     \
    load_error = "the SDL2 library lacks " #name " (SDL 2.0.12 or later is needed)"; \
    return;                                                                          \
  }
    VORN_SDL_FUNCTIONS(VORN_SDL_RESOLVE)
#undef VORN_SDL_RESOLVE
    loaded = &library;
  });
  if (loaded == nullptr) error = load_error;
  return loaded;
}

}  // namespace host
