// Encrypts a plain file into the data files' secret stream. The plain file is
// read in 4096-byte steps one chunk ahead, so the chunk that reaches the end
// of the file is the one tagged final.
#include "encrypt_stream.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <system_error>

#include <sodium.h>

namespace qhv {

namespace {

struct FileCloser {
  // The result of fclose is dropped here, so this closer suits the input and the error paths;
  // gf_encryptStream closes a finished output itself to see that result.
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

void lf_initSodium() {
  // The static runs sodium_init once and keeps its result, so after a failure each later call
  // throws too. A return of 1 means already initialised and passes.
  static const int result = sodium_init();
  if (result < 0) throw std::runtime_error("libsodium could not be initialised");
}

// A count below size means the end of the file, since a read error throws instead.
std::size_t lf_read(std::FILE* file, unsigned char* data, std::size_t size, const std::string& path) {
  const std::size_t count = std::fread(data, 1, size, file);
  if (count < size && std::ferror(file)) throw std::runtime_error("Could not read input file: " + path);
  return count;
}

void lf_write(std::FILE* file, const unsigned char* data, std::size_t size, const std::string& path) {
  if (std::fwrite(data, 1, size, file) != size) throw std::runtime_error("Could not write output file: " + path);
}

void lf_encrypt(const DataFileKey& key, std::FILE* input, std::FILE* output, const std::string& inputPath,
                const std::string& outputPath) {
  crypto_secretstream_xchacha20poly1305_state state;
  unsigned char header[dataFileHeaderBytes];
  if (crypto_secretstream_xchacha20poly1305_init_push(&state, header, key.data()) != 0) {
    throw std::runtime_error("Encryption failed");
  }
  // The header goes out ahead of the chunks because decryption needs it to set up its state.
  lf_write(output, header, sizeof header, outputPath);

  unsigned char plain[plainChunkBytes];
  unsigned char cipher[cipherChunkBytes];
  std::size_t count = lf_read(input, plain, sizeof plain, inputPath);
  for (;;) {
    // A full chunk may still be the last one: look one byte ahead.
    int next = EOF;
    // A short chunk, even one of 0 bytes, has already met the end. An empty file therefore still
    // yields one final chunk, and 8192 bytes yield two full ones, the second tagged final.
    if (count == sizeof plain) {
      next = std::fgetc(input);
      if (next == EOF && std::ferror(input)) throw std::runtime_error("Could not read input file: " + inputPath);
    }
    const bool last = next == EOF;
    unsigned long long cipherCount = 0;
    const unsigned char tag =
        last ? crypto_secretstream_xchacha20poly1305_TAG_FINAL : crypto_secretstream_xchacha20poly1305_TAG_MESSAGE;
    if (crypto_secretstream_xchacha20poly1305_push(&state, cipher, &cipherCount, plain, count, nullptr, 0, tag) != 0) {
      throw std::runtime_error("Encryption failed");
    }
    lf_write(output, cipher, static_cast<std::size_t>(cipherCount), outputPath);
    if (last) return;
    // The byte read ahead opens the next chunk: with 4097 bytes, the second round encrypts just
    // this one, count being 1 + 0.
    plain[0] = static_cast<unsigned char>(next);
    count = 1 + lf_read(input, plain + 1, sizeof plain - 1, inputPath);
  }
}

}  // namespace

void gf_encryptStream(const DataFileKey& key, const std::string& inputPath, const std::string& outputPath) {
  lf_initSodium();
  const FilePtr input(std::fopen(inputPath.c_str(), "rb"));
  if (!input) throw std::runtime_error("Could not open input file: " + inputPath);
  FilePtr output(std::fopen(outputPath.c_str(), "wb"));
  if (!output) throw std::runtime_error("Could not open output file: " + outputPath);
  try {
    lf_encrypt(key, input.get(), output.get(), inputPath, outputPath);
    // Buffered data may fail to reach the disk until fclose. Releasing first leaves output empty,
    // so the reset below cannot close the file twice.
    if (std::fclose(output.release()) != 0) throw std::runtime_error("Could not write output file: " + outputPath);
  } catch (...) {
    output.reset();
    std::error_code ec;
    // The error code overload keeps a failed removal from replacing the exception being rethrown.
    std::filesystem::remove(outputPath, ec);
    throw;
  }
}

}  // namespace qhv
