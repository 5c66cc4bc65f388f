// Downloads from the download server: one small class around a libcurl easy
// handle that fetches a url straight into a file, and the fetch of a data file
// of the running major version. The server's base url (scheme and host, for
// example "https://example.org") is a setting; an empty one means the program
// downloads nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace qhv {

// The limits of one transfer. A transfer slower than `lowSpeedLimit_BPS` for
// `lowSpeedTime_S` seconds is given up as stalled.
struct DownloadLimits {
  long connectTimeout_S = 15;
  long lowSpeedTime_S = 30;
  long lowSpeedLimit_BPS = 1;
  // At most this many bytes are received (0: no cap); a larger answer fails.
  std::uint64_t maxBytes = 0;
};

// Made on the stack for each use; owns one easy handle.
class Downloader {
 public:
  explicit Downloader(DownloadLimits limits = {});
  ~Downloader();
  Downloader(const Downloader&) = delete;
  Downloader& operator=(const Downloader&) = delete;

  // Fetches url into destination (created or truncated; "wb" when binary,
  // else "w"). True only when the transfer completed with a 2xx status.
  // Redirects are not followed. Only https is used, and http only to this
  // machine (a local server that DOWNLOAD_URL names with "http://"); any
  // other URL is refused without a request. The transfer is given up when it stalls (see
  // `DownloadLimits`) and as soon as a stop flag is set. A failed transfer
  // leaves what was received, and an answer with a status outside 2xx leaves
  // an empty destination.
  bool download(const std::string& url, const std::filesystem::path& destination, bool binary);

  // libcurl's write callback: writes the block to file (a std::file*) and
  // returns the number of items written.
  static std::size_t writeCallback(char* data, std::size_t size, std::size_t count, void* file);

 private:
  void* handle_;  // CURL*
  DownloadLimits limits_;
};

// The protocols libcurl may use for URL: "https", or "http" for an http URL
// of this machine (localhost, 127.x.x.x, [::1]); empty when the URL may not
// be fetched.
std::string gf_allowedDownloadProtocol(std::string_view url);

// True when baseUrl names a download server. An empty one gives false and,
// the first time in the process, the log line "No download server set:
// downloads are off".
bool gf_downloadServerSet(std::string_view baseUrl);
// Lets the next empty base URL log that line again (a new process).
void gf_resetDownloadServerNotice();

// baseUrl (a trailing '/' dropped) followed by path ("/downloads/...").
std::string gf_downloadUrl(std::string_view baseUrl, std::string_view path);

// Fetches name from "/downloads/<major>/" of the server at baseUrl (the major
// number of `programVersion`) into "<destination>.part" and renames that over
// destination only on success, so a failed update leaves the installed file
// as it was. Logs "Downloaded '{}' to '{}'" or the warning "Downloading '{}'
// failed !". False without a request when baseUrl is empty.
bool gf_downloadDataFile(const std::string& name, const std::filesystem::path& destination, std::string_view baseUrl);

}  // namespace qhv
