// Spawns helper programs such as xdg-open with posix_spawnp and waits for
// them with a bound; programs that outlive the wait are remembered and reaped
// later so that they leave no zombie behind.
#include "platform/shell_open.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <thread>

extern char** environ;

namespace qhv {

namespace {

constexpr std::chrono::milliseconds POLL_INTERVAL{10};

// Children that were still running when their wait ended.
std::mutex lateChildrenMutex;
std::vector<pid_t> lateChildren;

void lf_reapLateChildren() {
  std::lock_guard lock(lateChildrenMutex);
  std::erase_if(lateChildren, [](pid_t pid) {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    return done == pid || (done < 0 && errno == ECHILD);
  });
}

class SpawnSetup {
 public:
  SpawnSetup() {
    okActions_ = ::posix_spawn_file_actions_init(&actions_) == 0;
    okAttributes_ = ::posix_spawnattr_init(&attributes_) == 0;
  }
  ~SpawnSetup() {
    if (okActions_) ::posix_spawn_file_actions_destroy(&actions_);
    if (okAttributes_) ::posix_spawnattr_destroy(&attributes_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  bool prepare() {
    if (!okActions_ || !okAttributes_) return false;
    // No standard stream of ours: a file browser that lives on must not keep a
    // pipe of whoever reads this program's output open.
    if (::posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0) != 0 ||
        ::posix_spawn_file_actions_addopen(&actions_, STDOUT_FILENO, "/dev/null", O_WRONLY, 0) != 0 ||
        ::posix_spawn_file_actions_addopen(&actions_, STDERR_FILENO, "/dev/null", O_WRONLY, 0) != 0)
      return false;
    // The child starts with default signal handling whatever this process ignores.
    sigset_t all;
    sigfillset(&all);
    sigset_t none;
    sigemptyset(&none);
    return ::posix_spawnattr_setsigdefault(&attributes_, &all) == 0 &&
           ::posix_spawnattr_setsigmask(&attributes_, &none) == 0 &&
           ::posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK) == 0;
  }
  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attributes() const { return &attributes_; }

 private:
  posix_spawn_file_actions_t actions_{};
  posix_spawnattr_t attributes_{};
  bool okActions_ = false;
  bool okAttributes_ = false;
};

}  // namespace

bool gf_runProgram(const std::vector<std::string>& argvIn, std::chrono::milliseconds timeout) {
  lf_reapLateChildren();
  if (argvIn.empty() || argvIn.front().empty()) return false;
  std::vector<char*> argv;
  argv.reserve(argvIn.size() + 1);
  for (const std::string& argument : argvIn) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  SpawnSetup setup;
  if (!setup.prepare()) return false;
  pid_t pid = 0;
  if (::posix_spawnp(&pid, argv[0], setup.actions(), setup.attributes(), argv.data(), environ) != 0) return false;

  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (done < 0 && errno != EINTR) return false;
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(POLL_INTERVAL);
  }
  std::lock_guard lock(lateChildrenMutex);
  lateChildren.push_back(pid);
  return false;
}

bool gf_openFolderOf(const std::filesystem::path& path) {
  std::error_code ec;
  if (path.empty() || !std::filesystem::exists(path, ec)) return false;
  // An absolute folder path never starts with '-', so xdg-open cannot take it for an option.
  const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  if (ec) return false;
  const std::filesystem::path folder = absolute.lexically_normal().parent_path();
  if (folder.empty() || !path.has_parent_path()) return false;
  return gf_runProgram({"xdg-open", folder.string()}, OPEN_FOLDER_TIMEOUT_S);
}

}  // namespace qhv
