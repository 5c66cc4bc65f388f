// Helpers of the fuzz targets: the input as text or bytes, a private folder
// for targets whose parser reads files, and the source tree for fixtures.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

namespace qhv::fuzz {

inline std::string_view asText(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

inline std::span<const std::byte> asBytes(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const std::byte*>(data), size};
}

// The name of this process's private folder below the system's temp folder.
inline std::filesystem::path scratchFolderPath() {
  return std::filesystem::temp_directory_path() / ("qhv-fuzz-" + std::to_string(::getpid()));
}

// A folder of this process below the system's temp folder, made once and
// removed with everything in it when the process ends.
inline const std::filesystem::path& scratchFolder() {
  static const struct Folder {
    std::filesystem::path path = scratchFolderPath();
    Folder() { std::filesystem::create_directories(path); }
    ~Folder() {
      std::error_code error;
      std::filesystem::remove_all(path, error);
    }
  } folder;
  return folder.path;
}

inline void writeBytes(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::filesystem::path sourceFolder() { return QHV_SOURCE_DIR; }

}  // namespace qhv::fuzz
