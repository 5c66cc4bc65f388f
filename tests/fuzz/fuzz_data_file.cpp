// Fuzz target: an encrypted data file (input/*.enc, also as downloaded)
// decrypted with the project's key, and the key setting's hex text.
#include <stdexcept>

#include "foundation/data_file_decrypt.h"
#include "fuzz_support.h"

using namespace qhv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const DataFileKey key = gf_parseDataFileKey(defaultDataFileKeyHex);
  const auto encrypted = fuzz::scratchFolder() / "data.enc";
  const auto plain = fuzz::scratchFolder() / "data.xml";
  fuzz::writeBytes(encrypted, fuzz::asText(data, size));
  gf_streamDecrypt(encrypted, plain, key);
  try {
    gf_parseDataFileKey(fuzz::asText(data, std::min<size_t>(size, 80)));
  } catch (const std::invalid_argument&) {
    // Not 64 hexadecimal digits.
  }
  return 0;
}
