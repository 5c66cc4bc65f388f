// The sim-standin executable: --setup writes the registry stand-in's
// SetupPath; a served session takes a SimConnect client over loopback,
// obeys the control channel on standard input and leaves its trace.
#include "standin_fixture.h"

#include "platform/registry.h"
#include "sim-standin/registry_setup.h"
#include "aircraft/simconnect_ids.h"
#include "simlink/simconnect_registration.h"

#include <nlohmann/json.hpp>

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>

// POSIX leaves the declaration of this variable to the program that uses it.
extern char** environ;

namespace qhv::test {
namespace {

std::filesystem::path lf_standin() { return binaryDir() / "tools/sim-standin/sim-standin"; }

// The stand-in as a child process with pipes on its standard input and output.
class StandinProcess {
 public:
  StandinProcess(const std::vector<std::string>& argsIn, const std::vector<std::string>& extraEnv = {}) {
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    // The actions run in the child, in the order added, before the program starts.
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    // The child must not keep the parent's end of its own input, or it would never see the end of
    // input when the parent closes it.
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<std::string> args{lf_standin().string()};
    args.insert(args.end(), argsIn.begin(), argsIn.end());
    // Pointers into the strings of args, so they are collected only after that vector has its
    // final size. The same holds for env and envp below.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The extra entries come before the inherited ones, because getenv takes the first match. An
    // XDG_CONFIG_HOME given by a test thus wins over the user's.
    std::vector<std::string> env(extraEnv);
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    // Returns the error number itself instead of setting errno. It takes a path and does not
    // search PATH.
    const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    // The parent has just closed the child's ends. Holding on to the write end of the output would
    // keep readLine from seeing its end after the child exits.
    stdin_ = in[1];
    stdout_ = out[0];
    if (spawned != 0) throw std::runtime_error("posix_spawn failed");
  }
  ~StandinProcess() {
    if (stdin_ >= 0) ::close(stdin_);
    // A child already reaped by wait() is left alone, since its process id may belong to another
    // process by then. Otherwise it is killed and reaped, so that a failed test leaves no process
    // behind.
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(stdout_);
  }
  void writeLine(const std::string& line) {
    const std::string text = line + "\n";
    // A failure here leaves only writeLine. The calling test goes on and fails at the reply it
    // then waits for.
    ASSERT_EQ(::write(stdin_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  // The next line of its output; empty after the timeout or the end.
  std::string readLine(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    // One deadline for the whole line, however many reads it takes.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      // The buffer is searched before anything is read, because one read may bring several lines.
      // What follows the newline stays for the next call.
      if (const auto end = buffer_.find('\n'); end != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return {};
      pollfd pfd{stdout_, POLLIN, 0};
      if (::poll(&pfd, 1, static_cast<int>(left.count())) <= 0) return {};
      char chunk[1024];
      const ssize_t got = ::read(stdout_, chunk, sizeof chunk);
      if (got <= 0) return {};
      buffer_.append(chunk, static_cast<std::size_t>(got));
    }
  }
  // The exit code, or -1 when it did not end in time.
  int wait(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      // WNOHANG makes this a look instead of a wait, which is what lets the timeout work. A child
      // can be reaped once, so the exit code is to be asked for once.
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        // A child ended by a signal has no exit code and also gives -1.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return -1;
  }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
  int stdout_ = -1;
  bool exited_ = false;
  std::string buffer_;
};

TEST(StandinSetup, WritesTheSetupPathOfTheInstallationAsAnInstallerWould) {
  TempDir dir;
  std::filesystem::create_directories(dir / "Prepar3D v5");
  // XDG_CONFIG_HOME leads the child to a registry file in the test's folder, so the user's own is
  // not touched.
  StandinProcess setup({"--install", (dir / "Prepar3D v5").string(), "--setup"},
                       {"XDG_CONFIG_HOME=" + (dir / "config").string()});
  EXPECT_EQ(setup.wait(), 0);
  const auto value = gf_readRegistryValue(dir / "config/registry.ini", P3D_V5_KEY, "SetupPath");
  ASSERT_TRUE(value);
  // The stored path ends in a slash although the argument had none.
  EXPECT_EQ(*value, (dir / "Prepar3D v5").string() + "/");

  // A second installation replaces the value; a missing one writes nothing.
  std::filesystem::create_directories(dir / "other");
  gf_writeSetupPath(dir / "other", dir / "config/registry.ini");
  EXPECT_EQ(gf_readRegistryValue(dir / "config/registry.ini", P3D_V5_KEY, "SetupPath"), (dir / "other").string() + "/");
  StandinProcess missing({"--install", (dir / "missing").string(), "--setup"}, {"XDG_CONFIG_HOME=" + (dir / "config").string()});
  // A folder that does not exist gives 1, while a bad command line gives 2 in the next test.
  EXPECT_EQ(missing.wait(), 1);
  EXPECT_EQ(gf_readRegistryValue(dir / "config/registry.ini", P3D_V5_KEY, "SetupPath"), (dir / "other").string() + "/");
}

TEST(StandinExecutable, RefusesBadCommandLines) {
  // No arguments at all, an option without its value, and an unknown option after a valid one.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"--install"}, {"--install", "/tmp", "--bogus", "1"}}) {
    StandinProcess p(args);
    EXPECT_EQ(p.wait(), 2);
  }
}

TEST(StandinExecutable, ServesAClientObeysTheControlChannelAndTraces) {
  TempDir dir;
  gf_writeInstall(dir / "install");
  writeFile(dir / "scenario.json", R"({"zulu": "2024-02-29T12:00:00Z", "ground_elevation_ft": 100,
      "user": {"lat": 47.46, "lon": 8.55}, "background_ai": []})");
  // Port 0 lets the system choose a free port, so the test has to learn the number from the
  // banner. The executable runs its frames by itself, at 60 a second.
  StandinProcess standin({"--install", (dir / "install").string(), "--scenario", (dir / "scenario.json").string(), "--port",
                          "0", "--frame-rate", "60", "--trace", (dir / "trace.jsonl").string()});
  const std::string banner = standin.readLine();
  // The port follows the last colon, as the banner may have others before it.
  const auto colon = banner.rfind(':');
  ASSERT_NE(colon, std::string::npos) << banner;
  EXPECT_NE(banner.find("3 installed titles"), std::string::npos) << banner;
  writeFile(dir / "SimConnect.cfg", fmt::format("[SimConnect]\nProtocol=IPv4\nAddress=127.0.0.1\nPort={}\n", banner.substr(colon + 1)));
  // The client looks for SimConnect.cfg in the working directory, so the file and this change must
  // both come before the open.
  ScopedCwd cwd(dir.path());

  HANDLE h = nullptr;
  ASSERT_EQ(SimConnect_Open(&h, "Quillhaven_P3D", nullptr, 0, nullptr, 0), S_OK);
  registerSimConnect(h);
  ASSERT_EQ(SimConnect_AICreateNonATCAircraft(h, A320_CONDOR, "CFG77", gf_position(47.461, 8.55, 0, true), req_create_aircraft), S_OK);
  std::vector<Received> got;
  ASSERT_TRUE(gf_dispatchUntil(h, got, [](const auto& g) { return gf_hasKind(g, SIMCONNECT_RECV_ID_EVENT_OBJECT_ADDREMOVE); }));
  // Frames keep coming while the flight is paused.
  standin.writeLine(R"({"cmd":"pause"})");
  EXPECT_EQ(standin.readLine(), R"({"ok":true})");
  const auto frames = [](const std::vector<Received>& g) { return gf_ofKind(g, SIMCONNECT_RECV_ID_EVENT_FRAME).size(); };
  const std::size_t framesAtPause = frames(got);
  // Frame events sent before the pause may still be waiting unread, so the test asks for more than
  // ten further ones.
  ASSERT_TRUE(gf_dispatchUntil(h, got, [&](const auto& g) { return frames(g) > framesAtPause + 10; }));
  standin.writeLine(R"({"cmd":"quit"})");
  EXPECT_EQ(standin.readLine(), R"({"ok":true})");
  ASSERT_TRUE(gf_dispatchUntil(h, got, [](const auto& g) { return gf_hasKind(g, SIMCONNECT_RECV_ID_QUIT); }));
  // The trace is read only after the process has ended, when its last line has been written.
  EXPECT_EQ(standin.wait(), 0);
  EXPECT_LT(SimConnect_TransmitClientEvent(h, 100, gf_clientEventId(SimClientEvent::GEAR_SET), 1, group_ai, 0), 0);
  SimConnect_Close(h);

  int calls = 0;
  bool added = false, quit = false, paused = false;
  std::istringstream lines(readFile(dir / "trace.jsonl"));
  for (std::string line; std::getline(lines, line);) {
    const auto json = nlohmann::json::parse(line);
    calls += json["kind"] == "call";
    // The kind is tested first, because reading a missing key of a const json object is undefined.
    // The other fields are touched only on lines of the matching kind.
    added = added || (json["kind"] == "change" && json["what"] == "added" && json["atc_id"] == "CFG77");
    paused = paused || (json["kind"] == "sim" && json["running"] == false);
    quit = quit || json["kind"] == "quit";
  }
  // 73 is 6 subscriptions, 33 data, 17 mappings, 16 group members and one priority. The event sent
  // after QUIT fails in the client and adds nothing, so the total is 75.
  EXPECT_EQ(calls, 1 + 73 + 1) << "open, the registration, the creation";
  EXPECT_TRUE(added);
  EXPECT_TRUE(paused);
  EXPECT_TRUE(quit);
}

}  // namespace
}  // namespace qhv::test
