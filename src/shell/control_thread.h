// The body of the control thread that WM_APP+1 starts for every run: the
// start-up sequence (folders, settings, version check, reference data,
// Prepar3D and RealTraffic detection, scans, park airports), then the run,
// and always lf_closingDown at the end.
#pragma once

#include <cstdint>
#include <filesystem>

namespace qhv {

void controlThread();
// The working folders below the working folder, created when missing.
void createFolders();
// The state of the main window's controls for a new run.
void prepareControls();
// <SIM_INSTALL_PATH>/Scenery, the simulator's own airports.
void setStockSceneryPath();
std::filesystem::path gf_stockSceneryPath();
void gf_clearStockSceneryPath();

// MAX_LIVE_SEL when the run started; clearing the park airport puts it back.
int32_t gf_savedMaxLive();
void gf_setSavedMaxLive(int32_t value);
// RANGE when the run started, or as the user last chose it by hand: what
// switching AUTO_RANGE off goes back to.
int32_t gf_runStartRange();
void gf_setRunStartRange(int32_t value);

// Back to the values of a new process: no stock scenery path, the database
// not read yet, no saved MAX_LIVE_SEL or start range.
void gf_resetStartupValues();

}  // namespace qhv
