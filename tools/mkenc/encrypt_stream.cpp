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
  void operator()(std::FILE* FILE) const { std::fclose(FILE); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

void lf_initSodium() {
  static const int result = sodium_init();
  if (result < 0) throw std::runtime_error("libsodium could not be initialised");
}

std::size_t lf_read(std::FILE* FILE, unsigned char* DATA, std::size_t SIZE, const std::string& PATH) {
  const std::size_t count = std::fread(DATA, 1, SIZE, FILE);
  if (count < SIZE && std::ferror(FILE)) throw std::runtime_error("Could not read input file: " + PATH);
  return count;
}

void lf_write(std::FILE* FILE, const unsigned char* DATA, std::size_t SIZE, const std::string& PATH) {
  if (std::fwrite(DATA, 1, SIZE, FILE) != SIZE) throw std::runtime_error("Could not write output file: " + PATH);
}

void lf_encrypt(const DataFileKey& KEY, std::FILE* INPUT, std::FILE* OUTPUT, const std::string& INPUT_PATH,
                const std::string& OUTPUT_PATH) {
  crypto_secretstream_xchacha20poly1305_state state;
  unsigned char header[dataFileHeaderBytes];
  if (crypto_secretstream_xchacha20poly1305_init_push(&state, header, KEY.data()) != 0) {
    throw std::runtime_error("Encryption failed");
  }
  lf_write(OUTPUT, header, sizeof header, OUTPUT_PATH);

  unsigned char plain[plainChunkBytes];
  unsigned char cipher[cipherChunkBytes];
  std::size_t count = lf_read(INPUT, plain, sizeof plain, INPUT_PATH);
  for (;;) {
    // A full chunk may still be the last one: look one byte ahead.
    int next = EOF;
    if (count == sizeof plain) {
      next = std::fgetc(INPUT);
      if (next == EOF && std::ferror(INPUT)) throw std::runtime_error("Could not read input file: " + INPUT_PATH);
    }
    const bool last = next == EOF;
    unsigned long long cipherCount = 0;
    const unsigned char tag =
        last ? crypto_secretstream_xchacha20poly1305_TAG_FINAL : crypto_secretstream_xchacha20poly1305_TAG_MESSAGE;
    if (crypto_secretstream_xchacha20poly1305_push(&state, cipher, &cipherCount, plain, count, nullptr, 0, tag) != 0) {
      throw std::runtime_error("Encryption failed");
    }
    lf_write(OUTPUT, cipher, static_cast<std::size_t>(cipherCount), OUTPUT_PATH);
    if (last) return;
    plain[0] = static_cast<unsigned char>(next);
    count = 1 + lf_read(INPUT, plain + 1, sizeof plain - 1, INPUT_PATH);
  }
}

}  // namespace

void gf_encryptStream(const DataFileKey& KEY, const std::string& INPUT_PATH, const std::string& OUTPUT_PATH) {
  lf_initSodium();
  const FilePtr input(std::fopen(INPUT_PATH.c_str(), "rb"));
  if (!input) throw std::runtime_error("Could not open input file: " + INPUT_PATH);
  FilePtr output(std::fopen(OUTPUT_PATH.c_str(), "wb"));
  if (!output) throw std::runtime_error("Could not open output file: " + OUTPUT_PATH);
  try {
    lf_encrypt(KEY, input.get(), output.get(), INPUT_PATH, OUTPUT_PATH);
    if (std::fclose(output.release()) != 0) throw std::runtime_error("Could not write output file: " + OUTPUT_PATH);
  } catch (...) {
    output.reset();
    std::error_code ec;
    std::filesystem::remove(OUTPUT_PATH, ec);
    throw;
  }
}

}  // namespace qhv
