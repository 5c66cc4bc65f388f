// The driver of the fuzz targets in a build without libFuzzer: runs the
// target once over every file of the folders and files it is given (the
// seed corpus and the crashes kept as tests), in name order, and says how
// many it ran. A crash, a sanitizer report or an escaped exception fails it,
// and so does a scratch folder the target leaves behind in the temp folder.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// Registered before the target makes any folder, so it runs after the
// target's own statics are gone.
void lf_failWhenScratchFolderIsLeft() {
  std::error_code error;
  if (!std::filesystem::exists(qhv::fuzz::scratchFolderPath(), error)) return;
  std::fprintf(stderr, "fuzz replay: %s is left behind\n", qhv::fuzz::scratchFolderPath().c_str());
  std::fflush(stderr);
  std::_Exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  std::atexit(&lf_failWhenScratchFolderIsLeft);
  std::vector<fs::path> inputs;
  for (int i = 1; i < argc; ++i) {
    const fs::path given(argv[i]);
    if (fs::is_directory(given)) {
      for (const auto& entry : fs::directory_iterator(given))
        if (entry.is_regular_file()) inputs.push_back(entry.path());
    } else {
      inputs.push_back(given);
    }
  }
  std::sort(inputs.begin(), inputs.end());
  for (const fs::path& input : inputs) {
    std::ifstream in(input, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<uint8_t> copy(bytes.begin(), bytes.end());  // its own allocation: overreads are seen
    LLVMFuzzerTestOneInput(copy.data(), copy.size());
  }
  std::printf("fuzz replay: %zu inputs ran\n", inputs.size());
  return inputs.empty() ? 1 : 0;
}
