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
  // Starts ARGUMENTS[0] with the rest as its arguments in WORKING_FOLDER.
  // ENVIRONMENT entries replace or add variables; an empty value removes one.
  ProgramRun(const std::vector<std::string>& ARGUMENTS, const std::filesystem::path& WORKING_FOLDER,
             const std::map<std::string, std::string>& ENVIRONMENT, const std::filesystem::path& OUTPUT_FILE);
  // Kills a child that is still running.
  ~ProgramRun();
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;

  void signal(int SIGNAL);
  // The exit status (0..255), or -SIGNAL when a signal ended it; nullopt
  // when it still runs after TIMEOUT.
  std::optional<int> wait(std::chrono::milliseconds TIMEOUT);
  bool running();
  std::string output() const;
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
  std::filesystem::path outputFile_;
};

// Waits until PREDICATE holds, testing every 50 ms; false after TIMEOUT.
bool waitFor(const std::function<bool()>& PREDICATE, std::chrono::milliseconds TIMEOUT);

}  // namespace qhv::test
