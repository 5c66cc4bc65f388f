// Process entry of Quillhaven_P3D: installs the subsystems' implementations
// of the shell's run services, then runs the program.
#include "foundation/data_file_decrypt.h"
#include "foundation/parameter_catalogue.h"
#include "refdata/aircraft_database.h"
#include "refdata/airport_list.h"
#include "shell/entry.h"
#include "shell/run_services.h"

namespace qhv {
namespace {

// The start-up work that the reference data and the later subsystems do for
// the control thread.
class ProgramStartup final : public StartupService {
 public:
  void readDbase() override { gf_readDbase(lf_key()); }
  void readAirports() override { gf_readAirports(lf_key()); }
  bool destinationIsKnownAirport(const std::string& CODE) const override { return gf_isKnownAirport(CODE); }

 private:
  static DataFileKey lf_key() { return gf_parseDataFileKey(DATA_FILE_KEY.value.get()); }
};

}  // namespace
}  // namespace qhv

int main() {
  static qhv::ProgramStartup startup;
  qhv::gf_services().startup = &startup;
  return qhv::wWinMain();
}
