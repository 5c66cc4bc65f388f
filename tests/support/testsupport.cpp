#include "support/testsupport.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace qhv::test {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "qhv-test-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

ScopedCwd::ScopedCwd(const std::filesystem::path& DIR) : previous_(std::filesystem::current_path()) {
  std::filesystem::current_path(DIR);
}

ScopedCwd::~ScopedCwd() {
  std::error_code ec;
  std::filesystem::current_path(previous_, ec);
}

std::string readFile(const std::filesystem::path& PATH) {
  std::ifstream in(PATH, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + PATH.string());
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

bool fileExists(const std::filesystem::path& PATH) {
  std::error_code ec;
  return std::filesystem::is_regular_file(PATH, ec);
}

void writeFile(const std::filesystem::path& PATH, const std::string& BYTES) {
  if (PATH.has_parent_path()) std::filesystem::create_directories(PATH.parent_path());
  std::ofstream out(PATH, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + PATH.string());
  out << BYTES;
}

static std::filesystem::path lf_envPath(const char* NAME, const char* FALLBACK) {
  const char* value = std::getenv(NAME);
  return value && *value ? std::filesystem::path(value) : std::filesystem::path(FALLBACK);
}

std::filesystem::path sourceDir() { return lf_envPath("QHV_SOURCE_DIR", QHV_SOURCE_DIR_DEFAULT); }
std::filesystem::path binaryDir() { return lf_envPath("QHV_BINARY_DIR", QHV_BINARY_DIR_DEFAULT); }

}  // namespace qhv::test
