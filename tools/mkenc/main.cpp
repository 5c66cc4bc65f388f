// mkenc: encrypts a plain data file (an XML source) into the secret stream
// that the program decrypts. Usage: mkenc [--key HEX] IN OUT; the key
// defaults to the project's data file key.
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "encrypt_stream.h"

namespace {

int lf_usage() {
  fmt::print(stderr, "usage: mkenc [--key HEX] IN OUT\n"
                     "  encrypts IN into OUT; HEX is the 64-digit data file key (default: the project's key)\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string keyHex(qhv::defaultDataFileKeyHex);
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--key") {
      if (++i == argc) return lf_usage();
      keyHex = argv[i];
    } else if (arg == "-h" || arg == "--help") {
      lf_usage();
      return 0;
    } else {
      paths.emplace_back(arg);
    }
  }
  if (paths.size() != 2) return lf_usage();
  try {
    qhv::gf_encryptStream(qhv::gf_parseDataFileKey(keyHex), paths[0], paths[1]);
  } catch (const std::exception& error) {
    fmt::print(stderr, "mkenc: {}\n", error.what());
    return 1;
  }
  return 0;
}
