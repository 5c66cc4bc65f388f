// Runs the program (or a stand-in) as a child process for end-to-end tests:
// its own working folder and environment, standard output and error into a
// file, signals, and waits with a time limit.
#pragma once

#include <chrono>
#include <functional>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace qhv::test {

class ProgramRun {
 public:
  // Starts arguments[0] with the rest as its arguments in workingFolder.
  // environment entries replace or add variables; an empty value removes one.
  ProgramRun(const std::vector<std::string>& arguments, const std::filesystem::path& workingFolder,
             const std::map<std::string, std::string>& environment, const std::filesystem::path& outputFile);
  // Kills a child that is still running.
  ~ProgramRun();
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;

  void signal(int signal);
  // The exit status (0..255), or -signal when a signal ended it; nullopt
  // when it still runs after timeout.
  std::optional<int> wait(std::chrono::milliseconds timeout);
  bool running();
  std::string output() const;
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
  std::filesystem::path outputFile_;
};

// Waits until predicate holds, testing every 50 ms; false after timeout.
bool waitFor(const std::function<bool()>& predicate, std::chrono::milliseconds timeout);

}  // namespace qhv::test
