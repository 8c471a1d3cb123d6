// A scratch directory of the tests, removed with everything in it at the end.
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace testsupport {

// A fresh host directory, removed again at the end. Its name fits 8.3, so
// it is its own DOS name whatever other tests create beside it meanwhile (a
// long name's ~N alias could change under a running test).
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vpXXXXXX").string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = buf.data();
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }
  void File(const std::string& relative, const std::string& content = "x") const {
    const auto p = path_ / relative;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
  }
  void Dir(const std::string& relative) const { std::filesystem::create_directories(path_ / relative); }
  // F01.ANS .. Fnn.ANS in `relative`: sorted by name they come in number order.
  void Numbered(int count, const std::string& relative = ".") const {
    for (int i = 1; i <= count; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "F%02d.ANS", i);
      File(relative + "/" + name);
    }
  }

 private:
  std::filesystem::path path_;
};

}  // namespace testsupport
