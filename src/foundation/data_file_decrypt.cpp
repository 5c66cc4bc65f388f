// The pull side of the data files' secret stream: reads the header and the
// chunks in 4113-byte steps with two fixed buffers, verifies each chunk and
// writes its plain bytes, and insists on a final chunk that ends the file.
#include "foundation/data_file_decrypt.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <system_error>

#include <fmt/format.h>
#include <sodium.h>

#include "foundation/folder_cleanup.h"
#include "foundation/log.h"
#include "foundation/text_utils.h"

namespace qhv {

static_assert(dataFileKeyBytes == crypto_secretstream_xchacha20poly1305_KEYBYTES);
static_assert(dataFileHeaderBytes == crypto_secretstream_xchacha20poly1305_HEADERBYTES);
static_assert(chunkOverheadBytes == crypto_secretstream_xchacha20poly1305_ABYTES);

namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

void lf_initSodium() {
  static std::once_flag once;
  static int result = 0;
  std::call_once(once, [] { result = sodium_init(); });
  if (result < 0) throw std::runtime_error("libsodium could not be initialised");
}

// The output file of one decryption: removed again unless `commit` was
// reached, so no partial output survives a failure.
class PlainOutput {
 public:
  explicit PlainOutput(const std::string& path) : path_(path), file_(std::fopen(path.c_str(), "wb")) {
    if (!file_) throw std::runtime_error("Could not open output file: " + path);
  }
  ~PlainOutput() {
    if (committed_) return;
    file_.reset();
    std::error_code ec;
    std::filesystem::remove(path_, ec);
  }
  PlainOutput(const PlainOutput&) = delete;
  PlainOutput& operator=(const PlainOutput&) = delete;

  void write(const unsigned char* data, std::size_t size) {
    if (size > 0 && std::fwrite(data, 1, size, file_.get()) != size) {
      throw std::runtime_error("Could not write output file: " + path_);
    }
  }
  void commit() {
    if (std::fclose(file_.release()) != 0) throw std::runtime_error("Could not write output file: " + path_);
    committed_ = true;
  }

 private:
  std::string path_;
  FilePtr file_;
  bool committed_ = false;
};

// Reads up to size bytes; fewer only at the end of the file.
std::size_t lf_read(std::FILE* file, unsigned char* data, std::size_t size, const std::string& path) {
  const std::size_t count = std::fread(data, 1, size, file);
  if (count < size && std::ferror(file)) throw std::runtime_error("Could not read input file: " + path);
  return count;
}

}  // namespace

DataFileKey gf_parseDataFileKey(std::string_view hex) {
  DataFileKey key{};
  std::size_t length = 0;
  if (hex.size() != 2 * dataFileKeyBytes ||
      sodium_hex2bin(key.data(), key.size(), hex.data(), hex.size(), nullptr, &length, nullptr) != 0 ||
      length != key.size()) {
    throw std::invalid_argument(
        fmt::format("The data file key must be {} hexadecimal digits", 2 * dataFileKeyBytes));
  }
  return key;
}

void decryptStream(const DataFileKey& key, const std::string& inputPath, const std::string& outputPath) {
  lf_initSodium();
  const FilePtr input(std::fopen(inputPath.c_str(), "rb"));
  if (!input) throw std::runtime_error("Could not open input file: " + inputPath);
  PlainOutput output(outputPath);

  unsigned char header[dataFileHeaderBytes];
  crypto_secretstream_xchacha20poly1305_state state;
  if (lf_read(input.get(), header, sizeof header, inputPath) != sizeof header ||
      crypto_secretstream_xchacha20poly1305_init_pull(&state, header, key.data()) != 0) {
    throw std::runtime_error("Invalid header or key");
  }

  unsigned char cipher[cipherChunkBytes];
  unsigned char plain[plainChunkBytes];
  for (;;) {
    const std::size_t count = lf_read(input.get(), cipher, sizeof cipher, inputPath);
    // A stream must end with its final chunk: running out of bytes first
    // means the file was cut short.
    if (count == 0) throw std::runtime_error("Decryption failed");
    unsigned long long plainCount = 0;
    unsigned char tag = 0;
    if (crypto_secretstream_xchacha20poly1305_pull(&state, plain, &plainCount, &tag, cipher, count, nullptr, 0) != 0) {
      throw std::runtime_error("Decryption failed");
    }
    output.write(plain, static_cast<std::size_t>(plainCount));
    if (tag == crypto_secretstream_xchacha20poly1305_TAG_FINAL) break;
  }
  // Nothing may follow the final chunk.
  unsigned char extra = 0;
  if (lf_read(input.get(), &extra, 1, inputPath) != 0) throw std::runtime_error("Decryption failed");
  output.commit();
}

bool gf_streamDecrypt(const std::filesystem::path& encryptedPath, const std::filesystem::path& outputPath,
                      const DataFileKey& key) {
  try {
    decryptStream(key, encryptedPath.string(), outputPath.string());
    return true;
  } catch (const std::exception& error) {
    gf_log(fmt::format("{} exception: {}", "gf_streamDecrypt", error.what()));
    gf_removeIfExists(outputPath);
    return false;
  }
}

std::string gf_dataFileFault(const std::filesystem::path& encryptedPath) {
  std::error_code ec;
  const std::filesystem::path full = std::filesystem::absolute(encryptedPath, ec);
  const std::string shown = path_to_utf8(ec ? encryptedPath : full);
  if (!std::filesystem::exists(encryptedPath, ec))
    return fmt::format("{} is missing", shown);
  return fmt::format("{} could not be decrypted (damaged, or not a data file of this program)", shown);
}

}  // namespace qhv
