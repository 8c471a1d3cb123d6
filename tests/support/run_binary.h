// Runs the real vornview binary (VORN_BINARY) with arguments, without a
// shell, and collects its exit status and output.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace testbin {

struct Result {
  int status = -1;  // the exit status, or -1 when it did not exit normally
  std::string out;
  std::string err;
};

inline std::string Slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs `argv` (argv[0] looked up on PATH when it has no slash) in directory
// `cwd` (empty: the current one), in this process's environment without the
// variables named in `unset` and with the NAME=VALUE entries of `set`.
inline Result RunCommand(const std::vector<std::string>& argv_s, const std::filesystem::path& cwd = {},
                         const std::vector<std::string>& unset = {}, const std::vector<std::string>& set = {}) {
  namespace fs = std::filesystem;
  static int counter = 0;
  const fs::path base =
      fs::temp_directory_path() / ("vorn_run_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
  const std::string out_path = base.string() + ".out";
  const std::string err_path = base.string() + ".err";

  std::vector<std::string> args = argv_s;
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::string cwd_s = cwd.string();
  const fs::path old_cwd = fs::current_path();
  if (!cwd_s.empty()) fs::current_path(cwd);
  std::vector<std::string> set_s = set;
  std::vector<char*> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry(*e);
    bool keep = true;
    for (const std::string& name : unset) {
      if (entry.substr(0, name.size() + 1) == name + "=") keep = false;
    }
    for (const std::string& pair : set_s) {
      if (entry.substr(0, pair.find('=') + 1) == pair.substr(0, pair.find('=') + 1)) keep = false;
    }
    if (keep) env.push_back(*e);
  }
  for (auto& pair : set_s) env.push_back(pair.data());
  env.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), env.data());
  if (!cwd_s.empty()) fs::current_path(old_cwd);
  posix_spawn_file_actions_destroy(&actions);
  Result r;
  if (rc != 0) return r;
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  if (WIFEXITED(wstatus)) r.status = WEXITSTATUS(wstatus);
  r.out = Slurp(out_path);
  r.err = Slurp(err_path);
  fs::remove(out_path);
  fs::remove(err_path);
  return r;
}

// Runs VORN_BINARY with `args`, as RunCommand does.
inline Result Run(const std::vector<std::string>& args, const std::filesystem::path& cwd = {},
                  const std::vector<std::string>& unset = {}) {
  std::vector<std::string> argv = {VORN_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunCommand(argv, cwd, unset);
}

}  // namespace testbin
