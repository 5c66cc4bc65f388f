// The answers to --help, --version and to arguments the program does not take.
#include "shell/command_line.h"

#include <fmt/format.h>

#include "foundation/log.h"
#include "foundation/version.h"

namespace qhv {

namespace {

// Decides from the argument list whether the program starts or ends at once with an answer.
// Nothing is printed here: the caller gets the text already split by output stream, and one usage
// text serves both the help request and the refusal.
std::string lf_usage() {
  return fmt::format(
      "usage: quillhaven_p3d [--help | --version]\n"
      "Brings RealTraffic's live air traffic into Prepar3D. Start it without arguments in its\n"
      "own folder (the one with docs/ and input/); settings are in parameters.xml in the\n"
      "per-user folder {}, the log is Log.txt in the working folder.\n"
      "  --help     this text\n"
      "  --version  the program's version\n",
      "$XDG_CONFIG_HOME/Quillhaven_P3D");
}

}  // namespace

std::optional<CommandLineAnswer> gf_answerCommandLine(const std::vector<std::string>& arguments) {
  if (arguments.empty()) return std::nullopt;
  if (arguments.size() == 1 && arguments[0] == "--help") return CommandLineAnswer{0, lf_usage(), ""};
  if (arguments.size() == 1 && arguments[0] == "--version")
    return CommandLineAnswer{0, fmt::format("{} {}\n", productName, programVersion.toString()), ""};
  // Each option counts only as the sole argument, so two or more arguments also end here with
  // status 2, and the message names just the first.
  return CommandLineAnswer{2, "", fmt::format("quillhaven_p3d: unknown argument '{}'\n{}", arguments[0], lf_usage())};
}

}  // namespace qhv
