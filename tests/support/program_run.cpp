/*
 * Starts a program as a child process with its own folder, environment and output file, and lets a
 * test signal it, wait for it and read what it printed. The constructor forks and executes; after
 * that, wait() is the one place that collects the exit status, and running(), signal() and the
 * destructor all go through it. A child still running at destruction is killed.
 */
#include "support/program_run.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace qhv::test {

ProgramRun::ProgramRun(const std::vector<std::string>& arguments, const std::filesystem::path& workingFolder,
                       const std::map<std::string, std::string>& environment,
                       const std::filesystem::path& outputFile)
    : outputFile_(outputFile) {
  std::map<std::string, std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry(*e);
    const auto eq = entry.find('=');
    if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& [name, value] : environment) {
    // An empty value removes an inherited variable instead of setting it to nothing.
    if (value.empty())
      env.erase(name);
    else
      env[name] = value;
  }
  std::vector<std::string> envText;
  for (const auto& [name, value] : env) envText.push_back(name + "=" + value);

  // Emptied before the child starts, so that no reader sees an earlier run's output.
  std::ofstream(outputFile, std::ios::trunc).close();
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    std::vector<char*> argv;
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);
    // Opened before chdir(), so a relative path means the same file here as in the parent.
    const int out = ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out >= 0) {
      ::dup2(out, 1);
      ::dup2(out, 2);
    }
    // A blocked signal stays blocked across execve(), so the mask is cleared for signal() to reach
    // the program.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (::chdir(workingFolder.c_str()) != 0) ::_exit(126);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
}

ProgramRun::~ProgramRun() {
  if (running()) {
    ::kill(pid_, SIGKILL);
    wait(std::chrono::seconds(5));
  }
}

void ProgramRun::signal(int signal) {
  if (running()) ::kill(pid_, signal);
}

// The status is kept because a child can be collected only once. Exit code 3 gives 3, death by
// SIGKILL gives -9, and an empty result means it is still running.
std::optional<int> ProgramRun::wait(std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!status_) {
    int status = 0;
    const pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
      break;
    }
    if (std::chrono::steady_clock::now() >= end) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return status_;
}

bool ProgramRun::running() { return !wait(std::chrono::milliseconds(0)).has_value(); }

std::string ProgramRun::output() const {
  std::ifstream in(outputFile_, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The predicate is tested before the clock, so it runs at least once even with a timeout of zero.
bool waitFor(const std::function<bool()>& predicate, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!predicate()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

}  // namespace qhv::test
