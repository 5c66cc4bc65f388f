// Decryption of the encrypted data files (dbase.enc, airports.enc,
// AIG-regcodes.enc) into plain XML beside them. The files are libsodium secret
// streams (XChaCha20-Poly1305): a 24-byte header, then chunks of up to 4096
// plain bytes plus 17 bytes of tag and authentication code, the last chunk
// tagged final. The 32-byte key is handed in by the caller; its hex text is a
// setting whose default is `defaultDataFileKeyHex`.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace qhv {

inline constexpr std::size_t dataFileKeyBytes = 32;
inline constexpr std::size_t dataFileHeaderBytes = 24;
inline constexpr std::size_t plainChunkBytes = 4096;
inline constexpr std::size_t chunkOverheadBytes = 17;
inline constexpr std::size_t cipherChunkBytes = plainChunkBytes + chunkOverheadBytes;  // 4113

using DataFileKey = std::array<unsigned char, dataFileKeyBytes>;

// The hex text of the key with which the project's data files are encrypted:
// the default of the key setting.
inline constexpr std::string_view defaultDataFileKeyHex =
    "62419c25957011021fa223360ed084e6abd705e9104919a53ac1e65bce800203";

// The key of a text of exactly 64 hexadecimal digits (either case). Throws
// std::invalid_argument otherwise; the text itself is never part of the error.
DataFileKey gf_parseDataFileKey(std::string_view hex);

// Decrypts the secret stream inputPath into outputPath (created or
// truncated). Throws std::runtime_error: "Could not open input file: {}",
// "Could not open output file: {}", "Invalid header or key" (a header shorter
// than 24 bytes or refused), "Decryption failed" (a chunk that does not verify,
// a stream that ends before its final chunk, or bytes after the final chunk),
// "Could not read input file: {}" and "Could not write output file: {}".
// Whenever it throws after the output was opened, the output is removed.
void decryptStream(const DataFileKey& key, const std::string& inputPath, const std::string& outputPath);

// Decrypts encryptedPath into outputPath with key; true on success. On
// failure it logs "gf_streamDecrypt exception: {}", removes the output file
// and returns false.
bool gf_streamDecrypt(const std::filesystem::path& encryptedPath, const std::filesystem::path& outputPath,
                      const DataFileKey& key);

// What is wrong with a data file that did not decrypt, in words for the user:
// "{full path} is missing" or "{full path} could not be decrypted (damaged,
// or not a data file of this program)".
std::string gf_dataFileFault(const std::filesystem::path& encryptedPath);

// How a user brings the data files of input/ back.
inline constexpr std::string_view DATA_FILE_REMEDY =
    "scripts/make-data-files in the source folder (or a reinstall) brings it back";

}  // namespace qhv
