// Helpers for tests of code that reads the environment or opens folders: a
// scoped environment variable, and a fake xdg-open first on PATH that records
// its arguments and exits with a chosen status.
#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "support/testsupport.h"

namespace qhv::test {

// Sets or unsets one environment variable for a scope and restores the
// previous state afterwards.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) previous_ = old;
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (previous_)
      ::setenv(name_.c_str(), previous_->c_str(), 1);
    else
      ::unsetenv(name_.c_str());
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> previous_;
};

// dir/bin/xdg-open, first on PATH while the object lives: writes each of its
// arguments on a line of dir/args.txt and exits with the status given.
class FakeOpener {
 public:
  explicit FakeOpener(const std::filesystem::path& dir, int exitStatus = 0)
      : args_(dir / "args.txt"), path_("PATH", (dir / "bin").string() + ":/usr/bin:/bin") {
    const auto script = dir / "bin" / "xdg-open";
    writeFile(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> \"" + args_.string() +
                          "\"\nexit " + std::to_string(exitStatus) + "\n");
    ::chmod(script.c_str(), 0755);
  }
  // The recorded arguments, "(not run)" when it never ran.
  std::string recordedArgs() const {
    return std::filesystem::exists(args_) ? readFile(args_) : "(not run)";
  }

 private:
  std::filesystem::path args_;
  ScopedEnv path_;
};

}  // namespace qhv::test
