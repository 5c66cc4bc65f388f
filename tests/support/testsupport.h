// Helpers shared by the test programs.
#pragma once

#include <filesystem>
#include <cstdint>
#include <string>

namespace qhv::test {

// A fresh empty folder below the system's temp folder, removed when the
// object goes out of scope.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Changes the working folder for the object's life.
class ScopedCwd {
 public:
  explicit ScopedCwd(const std::filesystem::path& dir);
  ~ScopedCwd();

 private:
  std::filesystem::path previous_;
};

std::string readFile(const std::filesystem::path& path);
bool fileExists(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::string& bytes);

// The source tree and the build tree (from the environment CTest sets).
std::filesystem::path sourceDir();
std::filesystem::path binaryDir();

// A TCP port on 127.0.0.1 that nothing listens on right now.
std::uint16_t freeTcpPort();

// Puts every process-wide state of the program (settings, run and display
// values, status line, stop flags, queues, counters, installed hooks, read
// data) back to what a new process starts with. The test programs' main
// calls it before every test, so fixtures need not undo what a test changed.
void gf_resetProcessState();

}  // namespace qhv::test
