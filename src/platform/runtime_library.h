// A library the program loads when it is first needed instead of linking
// it, so that a run that never uses it does not pay for loading and binding
// it at start-up. It stays loaded for the rest of the process.
#pragma once

#include <string>

namespace platform {

class RuntimeLibrary {
 public:
  // Loads the library of that soname; `what` names it in error().
  RuntimeLibrary(const char* soname, std::string what);

  // Sets `function` to the library's function `name`, or to nullptr when
  // the library was not loaded or lacks it; then error() says so (the first
  // such fault), with `needs` after the function's name.
  template <typename Function>
  void Find(Function*& function, const char* name, const char* needs = "") {
    function = reinterpret_cast<Function*>(Symbol(name, needs));
  }

  // Empty while the library is loaded and had every function asked for.
  const std::string& error() const { return error_; }

 private:
  void* Symbol(const char* name, const char* needs);

  void* handle_ = nullptr;
  std::string what_;
  std::string error_;
};

}  // namespace platform
