// The Downloader (libcurl's easy interface into a file, with a connect
// time-out, a stall limit, an abort on the stop flags and only 2xx counted as
// success) and the data-file fetch that replaces the installed file only once
// the new one arrived whole.
#include "foundation/download.h"

#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <system_error>

#include <curl/curl.h>
#include <fmt/format.h>

#include "foundation/folder_cleanup.h"
#include "foundation/log.h"
#include "foundation/stop_flags.h"
#include "foundation/version.h"

namespace qhv {

namespace {

constexpr const char* userAgent = "QLHV";
constexpr std::string_view partSuffix = ".part";

// The global set-up of libcurl runs once per process and its result is kept, so after a failed
// set-up this returns null from then on. A null handle makes `download` return false before it
// touches the destination.
CURL* lf_newHandle() {
  static std::once_flag once;
  static CURLcode globalResult = CURLE_OK;
  std::call_once(once, [] { globalResult = curl_global_init(CURL_GLOBAL_DEFAULT); });
  return globalResult == CURLE_OK ? curl_easy_init() : nullptr;
}

// libcurl's progress callback: a non-zero result aborts the transfer.
int lf_abortWhenStopping(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) { return gf_stopping() ? 1 : 0; }

// Drops the result of fclose, so it serves the early exits; `download` closes the file by hand
// where a failed flush must count.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

bool lf_successStatus(long status) { return status >= 200 && status < 300; }

// The file and the cap of one transfer, for the write callback.
struct Sink {
  std::FILE* file;
  std::uint64_t written;
  std::uint64_t maxBytes;
};

// A block that would pass the cap is refused whole: with maxBytes 1000 and 900 written, 100 more
// bytes pass and 101 do not. Returning 0 for a non-empty block makes libcurl fail with a write
// error.
std::size_t lf_writeCapped(char* data, std::size_t size, std::size_t count, void* sinkIn) {
  auto* sink = static_cast<Sink*>(sinkIn);
  const std::uint64_t bytes = static_cast<std::uint64_t>(size) * count;
  if (sink->maxBytes != 0 && sink->written + bytes > sink->maxBytes) return 0;  // libcurl ends the transfer
  sink->written += bytes;
  return Downloader::writeCallback(data, size, count, sink->file);
}

// Folds the case of text alone, so prefix must be given in lower case.
bool lf_startsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  return true;
}

}  // namespace

Downloader::Downloader(DownloadLimits limits) : handle_(lf_newHandle()), limits_(limits) {}

Downloader::~Downloader() {
  if (handle_) curl_easy_cleanup(static_cast<CURL*>(handle_));
}

std::size_t Downloader::writeCallback(char* data, std::size_t size, std::size_t count, void* file) {
  return std::fwrite(data, size, count, static_cast<std::FILE*>(file));
}

bool Downloader::download(const std::string& url, const std::filesystem::path& destination, bool binary) {
  if (!handle_) return false;
  CURL* curl = static_cast<CURL*>(handle_);
  const std::string protocol = gf_allowedDownloadProtocol(url);
  if (protocol.empty()) {
    gf_logUnlessStopping(fmt::format("Download of '{}' refused: only https, or http to this machine", url));
    return false;
  }
  try {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(destination.c_str(), binary ? "wb" : "w"));
    if (!file) {
      gf_log(fmt::format("Could not open output file: {}", destination.string()));
      return false;
    }
    char errorText[CURL_ERROR_SIZE] = {};
    // Clears the options of an earlier download on this handle, among them the pointer to that
    // call's `sink`, which no longer exists.
    curl_easy_reset(curl);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_USERAGENT, userAgent);
    Sink sink{file.get(), 0, limits_.maxBytes};
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &lf_writeCapped);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    // Refuses at the start a file whose announced size is over the cap; `lf_writeCapped` catches
    // an answer that announces no size.
    if (limits_.maxBytes != 0)
      curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits_.maxBytes));
    // Turns a status of 400 or more into a transfer error without writing its body. A redirect
    // still completes, which is why the status is checked again below.
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, protocol.c_str());
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // Keeps libcurl from using signals for its time-outs, which would be unsuitable with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, limits_.connectTimeout_S);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, limits_.lowSpeedLimit_BPS);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, limits_.lowSpeedTime_S);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &lf_abortWhenStopping);
    // libcurl calls the progress function only when this is 0; without it a stop flag would not
    // end a running transfer.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);

    const CURLcode result = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // The handle outlives `errorText`, so it must not keep the pointer.
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    // Closing flushes the buffered bytes, so a full disk may show only here. It must also come
    // before the resize below, or a late flush could refill the emptied file.
    const bool closed = std::fclose(file.release()) == 0;

    if (result != CURLE_OK) {
      gf_logUnlessStopping(fmt::format("Download of '{}' failed: {}", url,
                                       errorText[0] ? errorText : curl_easy_strerror(result)));
      return false;
    }
    if (!lf_successStatus(status)) {
      // Whatever the server sent with a status outside 2xx is not the file.
      std::error_code ec;
      std::filesystem::resize_file(destination, 0, ec);
      gf_logUnlessStopping(fmt::format("Download of '{}' failed: HTTP status {}", url, status));
      return false;
    }
    if (!closed) {
      gf_log(fmt::format("Could not write output file: {}", destination.string()));
      return false;
    }
    return true;
  } catch (const std::exception& error) {
    gf_log(fmt::format("Downloader exception: '{}', {} => {}", error.what(), url, destination.string()));
    return false;
  }
}

std::string gf_allowedDownloadProtocol(std::string_view url) {
  if (lf_startsWithNoCase(url, "https://")) return "https";
  if (!lf_startsWithNoCase(url, "http://")) return "";
  std::string_view host = url.substr(7);
  host = host.substr(0, host.find_first_of("/?#"));
  if (const auto at = host.rfind('@'); at != std::string_view::npos) return "";  // no user names in the URL
  // Tested before the port is cut off, because the first ':' of "[::1]:8080" lies inside the
  // brackets.
  if (host.rfind("[::1]", 0) == 0) return "http";
  host = host.substr(0, host.find(':'));
  const bool loopbackAddress = host.rfind("127.", 0) == 0 && host.find_first_not_of("0123456789.") == std::string_view::npos;
  if (host == "localhost" || loopbackAddress) return "http";
  return "";
}

namespace {
std::atomic<bool> noServerSaid{false};
}  // namespace

bool gf_downloadServerSet(std::string_view baseUrl) {
  if (!baseUrl.empty()) return true;
  // The exchange sets the flag and reads its old value in one step, so of several threads just one
  // logs.
  if (!noServerSaid.exchange(true)) gf_log("No download server set: downloads are off");
  return false;
}

void gf_resetDownloadServerNotice() { noServerSaid = false; }

std::string gf_downloadUrl(std::string_view baseUrl, std::string_view path) {
  if (!baseUrl.empty() && baseUrl.back() == '/') baseUrl.remove_suffix(1);
  return fmt::format("{}{}", baseUrl, path);
}

bool gf_downloadDataFile(const std::string& name, const std::filesystem::path& destination, std::string_view baseUrl) {
  if (!gf_downloadServerSet(baseUrl)) return false;
  const std::string url = gf_downloadUrl(baseUrl, fmt::format("/downloads/{}/{}", programVersion.major, name));
  std::filesystem::path part = destination;
  // Appends to the file name ("dbase.enc" becomes "dbase.enc.part"), which keeps both files in one
  // folder and the rename within one file system.
  part += partSuffix;

  bool ok = Downloader().download(url, part, true);
  if (ok) {
    std::error_code ec;
    std::filesystem::rename(part, destination, ec);
    if (ec) {
      gf_logWarning(fmt::format("could not rename {} => {}: {}", part.string(), destination.string(), ec.message()));
      ok = false;
    }
  }
  if (ok) {
    gf_log(fmt::format("Downloaded '{}' to '{}'", url, destination.string()));
  } else {
    // `download` leaves behind what it received, and a failed rename leaves the complete part
    // file; both are cleared here.
    gf_removeIfExists(part);
    gf_logWarning(fmt::format("Downloading '{}' failed !", url));
  }
  return ok;
}

}  // namespace qhv
