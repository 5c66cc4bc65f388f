// Downloads against a loopback HTTP server: a 200 arrives whole, every other
// status fails with an empty destination, redirects are not followed, stalls
// and stop flags end the transfer quickly, and a failed data-file update
// leaves the installed file as it was.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "foundation/download.h"
#include "foundation/log.h"
#include "foundation/stop_flags.h"
#include "support/http_test_server.h"
#include "support/testsupport.h"

namespace qhv {
namespace {

using test::HttpReply;
using test::HttpTestServer;
using test::readFile;
using test::TempDir;
using test::writeFile;
using Clock = std::chrono::steady_clock;

// Runs the downloader over real HTTP. Each test gets its own server, temporary folder and open log
// from the fixture, registers canned replies by path, starts the transfer, and then checks up to
// three places: the bytes on disk, the requests the server recorded, and the log text. A reply has
// to be registered before the transfer starts, because a path without one counts as a failed
// download, which some tests rely on. The stop flags are process-wide, so the test that raises
// them lowers them again before it checks its results.
std::string lf_binaryBody() {
  std::string body;
  // Byte values run from 0 to 255 and start over: 39 full rounds plus 16 bytes, and 4 line-end
  // bytes after them make 10004. NUL and both line-end bytes are therefore inside, so a text-mode
  // write or C-string handling would change the length or the content.
  for (int i = 0; i < 10000; ++i) body += static_cast<char>(i % 256);
  return body + "\r\n\n\r";
}

class DownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The server is on loopback; no proxy of the environment may step in.
    ::setenv("no_proxy", "127.0.0.1", 1);
    ::setenv("NO_PROXY", "127.0.0.1", 1);
    gf_openLogAt(dir / "Log.txt");
  }
  // Runs before the members are destroyed, so the log is closed while dir still exists.
  void TearDown() override { gf_closeLog(); }

  std::string logText() {
    // The log is still open here, so anything buffered has to reach the file before it is read.
    gf_flushLog();
    return readFile(dir / "Log.txt");
  }

  // Seconds that function took.
  template <typename Function>
  static double secondsOf(Function function) {
    const auto start = Clock::now();
    function();
    return std::chrono::duration<double>(Clock::now() - start).count();
  }

  HttpTestServer server;
  TempDir dir;
};

TEST_F(DownloadTest, OkAnswerArrivesByteForByteWithTheUserAgent) {
  const std::string body = lf_binaryBody();
  server.setReply("/downloads/versions.json", HttpReply::ok(body));
  // The old file is 58 bytes longer and ends in the same bytes as the new body, so writing over it
  // without truncation would leave 58 extra bytes at the end.
  writeFile(dir / "versions.json", "an older and longer file than the new one, to be truncated" + body);
  EXPECT_TRUE(Downloader().download(server.url("/downloads/versions.json"), dir / "versions.json", true));
  EXPECT_EQ(readFile(dir / "versions.json"), body);
  const auto requests = server.requests();
  // Stops the test on a mismatch, since requests[0] below would be out of range on an empty list.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, "/downloads/versions.json");
  // The line breaks on both sides pin the whole header line, so a longer agent value would not
  // match.
  EXPECT_NE(requests[0].head.find("\r\nUser-Agent: QLHV\r\n"), std::string::npos) << requests[0].head;
}

TEST_F(DownloadTest, StatusOutside2xxFailsWithAnEmptyDestination) {
  // The target answers 200, so following the redirect would show twice: as a success and as a
  // request for /file.
  server.setReply("/moved", HttpReply::redirect(server.url("/file")));
  server.setReply("/file", HttpReply::ok("the file"));
  server.setReply("/broken", HttpReply::withStatus(500, "server error page"));
  // 304 lies below 400, so code that took only 4xx and 5xx as failures would pass the other
  // targets except /moved and this one.
  server.setReply("/nocontent", HttpReply::withStatus(304, ""));
  for (const char* target : {"/missing", "/broken", "/moved", "/nocontent"}) {
    SCOPED_TRACE(target);
    // Refilled in each round, so an empty file afterwards is the work of this round's download.
    writeFile(dir / "out.bin", "previous content");
    EXPECT_FALSE(Downloader().download(server.url(target), dir / "out.bin", true));
    // Has to hold before the next line, because file_size throws on a missing file.
    ASSERT_TRUE(std::filesystem::exists(dir / "out.bin"));
    EXPECT_EQ(std::filesystem::file_size(dir / "out.bin"), 0u);
  }
  // The redirect was not followed.
  for (const auto& request : server.requests()) EXPECT_NE(request.target, "/file");
}

TEST_F(DownloadTest, StalledAnswerFailsWithinTheLowSpeedTime) {
  server.setReply("/slow", HttpReply::stalled());
  DownloadLimits limits;
  limits.lowSpeedTime_S = 1;
  // Starts as true, so the check below passes only on a false that download itself returned.
  bool result = true;
  const double seconds = secondsOf([&] { result = Downloader(limits).download(server.url("/slow"), dir / "out", true); });
  EXPECT_FALSE(result);
  EXPECT_LT(seconds, 10.0);
}

TEST_F(DownloadTest, EitherStopFlagAbortsATransferAtOnce) {
  server.setReply("/slow", HttpReply::stalled());
  for (std::atomic<bool>* flag : {&stopRequested, &closeRequested}) {
    *flag = false;
    // The delay of 300 ms lets the transfer begin, so the flag is raised in the middle of it and
    // not before the call.
    std::thread stopper([flag] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      *flag = true;
    });
    bool result = true;
    // The stall limit stays at its default of 30 s: only the flag can end it.
    const double seconds = secondsOf([&] { result = Downloader().download(server.url("/slow"), dir / "out", true); });
    // Joined before the flag is lowered; otherwise a late stopper could raise it again and leave
    // it set for the next round.
    stopper.join();
    *flag = false;
    EXPECT_FALSE(result);
    EXPECT_LT(seconds, 5.0);
  }
}

TEST_F(DownloadTest, DestinationInAMissingFolderIsLoggedAndNothingIsFetched) {
  const auto destination = dir / "no-such-folder" / "out";
  EXPECT_FALSE(Downloader().download(server.url("/file"), destination, false));
  EXPECT_NE(logText().find(fmt::format("\nCould not open output file: {}\n", destination.string())), std::string::npos);
  // With no request recorded, the destination must have been opened before the server was
  // contacted.
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(DownloadTest, DataFileComesFromTheMajorVersionFolderAndReplacesTheInstalledOne) {
  // The base address with and without a closing slash has to give the same request path, with no
  // double slash.
  for (const std::string& base : {server.baseUrl(), server.baseUrl() + "/"}) {
    SCOPED_TRACE(base);
    // The reply contains the base, so the second round cannot pass on the file left by the first.
    server.setReply("/downloads/11/dbase.enc", HttpReply::ok("new " + base));
    writeFile(dir / "dbase.enc", "installed");
    ASSERT_TRUE(gf_downloadDataFile("dbase.enc", dir / "dbase.enc", base));
    EXPECT_EQ(readFile(dir / "dbase.enc"), "new " + base);
    EXPECT_FALSE(std::filesystem::exists(dir / "dbase.enc.part"));
    EXPECT_NE(logText().find(fmt::format("\nDownloaded '{}' to '{}'\n", server.url("/downloads/11/dbase.enc"),
                                         (dir / "dbase.enc").string())),
              std::string::npos);
  }
  EXPECT_EQ(server.requests().back().target, "/downloads/11/dbase.enc");
}

TEST_F(DownloadTest, FailedDataFileUpdateLeavesTheInstalledFileWhole) {
  // The reply breaks off after some bytes have arrived, so those bytes must not have gone into the
  // installed file.
  server.setReply("/downloads/11/airports.enc", HttpReply::cut("the first part of a new file"));
  for (const char* name : {"airports.enc", "dbase.enc"}) {  // cut short; 404
    SCOPED_TRACE(name);
    writeFile(dir / name, "installed");
    EXPECT_FALSE(gf_downloadDataFile(name, dir / name, server.baseUrl()));
    EXPECT_EQ(readFile(dir / name), "installed");
    EXPECT_FALSE(std::filesystem::exists(dir / (std::string(name) + ".part")));
    EXPECT_NE(logText().find(fmt::format("\n==> Downloading '{}' failed !\n", server.url("/downloads/11/") + name)),
              std::string::npos);
  }
}

TEST_F(DownloadTest, EmptyServerMeansNoDownloadsSaidOnce) {
  writeFile(dir / "dbase.enc", "installed");
  EXPECT_FALSE(gf_downloadServerSet(""));
  EXPECT_FALSE(gf_downloadDataFile("dbase.enc", dir / "dbase.enc", ""));
  EXPECT_TRUE(gf_downloadServerSet(server.baseUrl()));
  EXPECT_EQ(readFile(dir / "dbase.enc"), "installed");
  // Asking whether a server is set sends no request either, not even for the real address.
  EXPECT_TRUE(server.requests().empty());
  const std::string text = logText();
  const std::string line = "\nNo download server set: downloads are off\n";
  const auto first = text.find(line);
  EXPECT_NE(first, std::string::npos);
  // Two calls above had an empty base, so a line for each call would be found again from first +
  // 1.
  EXPECT_EQ(text.find(line, first + 1), std::string::npos);
}

}  // namespace
}  // namespace qhv
