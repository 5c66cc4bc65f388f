// The setting classes on their own: the log line forms, the control
// operations before and after the main window made its controls, the
// callsign list, and texts handed between threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "foundation/parameter_catalogue.h"
#include "foundation/stop_flags.h"
#include "test_settings_support.h"

namespace qhv {
namespace {

class SettingClassesTest : public test::SettingsFolderTest {};

TEST_F(SettingClassesTest, LogLinesByKindAndNoneWhileStopping) {
  BoolParameter flag{"FLAG", false};
  IntParameter number{"NUMBER", -3, -5, 5};
  StringParameter text{"TEXT", ""};
  flag.log();
  number.log();
  text.log();
  // One of the two flags is enough to silence log; stopRequested stays false here.
  closeRequested = true;
  StringParameter("LATE", "x").log();
  EXPECT_TRUE(logHasLine("FLAG=false"));
  EXPECT_TRUE(logHasLine("NUMBER=-3"));
  EXPECT_TRUE(logHasLine("TEXT=\"\""));
  EXPECT_EQ(logText().find("LATE"), std::string::npos);
}

TEST_F(SettingClassesTest, ControlOperationsWaitForTheControls) {
  // Nothing installed: nothing happens, nothing is logged.
  AIRP_RANGE.fillComboBox();
  setControlValue(AIRP_RANGE);
  setControlText(DESTINATION);
  EXPECT_EQ(logText().find("GetDlgItem"), std::string::npos);

  test::RecordingControls controls;
  // Ids that are not listed here stand for controls the window has not made yet.
  controls.created = {AIRP_RANGE.controlId, DESTINATION.controlId};
  gf_setSettingControls(&controls);
  AIRP_RANGE.value = 15;
  AIRP_RANGE.fillComboBox();
  EXPECT_EQ(controls.entries.at(AIRP_RANGE.controlId), (std::vector<std::string>{"5", "10", "15", "20", "25", "30"}));
  // 15 is the third choice, so its index is 2.
  EXPECT_EQ(controls.selected.at(AIRP_RANGE.controlId), 2);
  AIRP_RANGE.value = 17;  // between two choices: no entry selected
  AIRP_RANGE.fillComboBox();
  EXPECT_EQ(controls.selected.at(AIRP_RANGE.controlId), -1);
  DESTINATION.value = std::string("EDDF");
  setControlText(DESTINATION);
  EXPECT_EQ(controls.texts.at(DESTINATION.controlId), "EDDF");
  // The setting is a global; emptied so that later tests do not see EDDF.
  DESTINATION.value = std::string();

  MAX_FIT_FL.fillComboBox();  // not created: nothing
  EXPECT_EQ(controls.entries.count(MAX_FIT_FL.controlId), 0u);
  controls.created.insert(MAX_FIT_FL.controlId);
  MAX_FIT_FL.fillComboBox();
  EXPECT_EQ(controls.entries.at(MAX_FIT_FL.controlId).front(), "0.5");
  EXPECT_EQ(controls.entries.at(MAX_FIT_FL.controlId).back(), "24.0") << "choices are written \"{:.1f}\"";
}

TEST_F(SettingClassesTest, CallsignListSelectsTheFirstEntryStartingWithTheValue) {
  test::RecordingControls controls;
  controls.created = {CALLSIGN_2_OBJECTID.controlId};
  gf_setSettingControls(&controls);

  gf_fillCallsignChoices();  // only the empty text
  EXPECT_EQ(controls.entries.at(CALLSIGN_2_OBJECTID.controlId), std::vector<std::string>{""});
  EXPECT_EQ(controls.selected.at(CALLSIGN_2_OBJECTID.controlId), 0);

  callsignChoices->replace({"BAW12", "KLM1234", "KLM17"});
  // The match ignores case and takes the first hit: klm1 gives KLM1234 at 1, although KLM17 fits
  // too. The empty value is the start of any text and so gives entry 0, and DLH fits none.
  const struct {
    const char* value;
    int selected;
  } cases[] = {{"klm1", 1}, {"KLM17", 2}, {"", 0}, {"DLH", -1}};
  for (const auto& c : cases) {
    CALLSIGN_2_OBJECTID.value = std::string(c.value);
    gf_fillCallsignChoices();
    EXPECT_EQ(controls.selected.at(CALLSIGN_2_OBJECTID.controlId), c.selected) << c.value;
  }
}

TEST_F(SettingClassesTest, TextsAndListsChangedByOneThreadReadWholeByAnother) {
  const std::string shortText = "KLM1";
  const std::string longText(200, 'X');
  callsignChoices->replace({});
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 0; i < 20000; ++i) {
      // Alternates between 4 and 200 characters, so a read in the middle of a change would show a
      // wrong length or mixed letters.
      BLOCK_CALLSIGN.value = i % 2 ? shortText : longText;
      // The list length runs from 0 to 6, so its size keeps changing under the reader as well.
      callsignChoices->replace(std::vector<std::string>(static_cast<std::size_t>(i % 7), shortText));
    }
    done = true;
  });
  int torn = 0;
  while (!done) {
    const std::string seen = BLOCK_CALLSIGN.value;
    // The empty text is allowed because the reader may look before the first write.
    if (seen != shortText && seen != longText && !seen.empty()) ++torn;
    const auto list = callsignChoices->snapshot();
    // A whole list holds nothing but KLM1, so any other entry counts as torn. An empty list adds
    // nothing.
    torn += static_cast<int>(std::count_if(list->begin(), list->end(), [&](const std::string& e) { return e != shortText; }));
  }
  writer.join();
  EXPECT_EQ(torn, 0);
  BLOCK_CALLSIGN.value = std::string();
}

}  // namespace
}  // namespace qhv
