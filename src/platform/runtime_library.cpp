#include "platform/runtime_library.h"

#include <dlfcn.h>

#include <utility>

namespace platform {

RuntimeLibrary::RuntimeLibrary(const char* soname, std::string what) : what_(std::move(what)) {
  handle_ = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char* why = dlerror();
    error_ = what_ + " cannot be loaded: " + (why ? why : "not found");
  }
}

void* RuntimeLibrary::Symbol(const char* name, const char* needs) {
  if (handle_ == nullptr) return nullptr;
  void* symbol = dlsym(handle_, name);
  if (symbol == nullptr && error_.empty()) error_ = what_ + " lacks " + name + needs;
  return symbol;
}

}  // namespace platform
