// The catalogue's invariants that the store and the main window rely on:
// combos bounded by their first and last choice with a default among them,
// one shared count list, unique control ids, the start-up lists holding every
// stored setting once.
#include <gtest/gtest.h>

#include <set>

#include "foundation/parameter_catalogue.h"

namespace qhv {
namespace {

// Checks that the settings tables agree with themselves: the limits of the shown combos match
// their choices, the shown controls have ids of their own that lead back to them, and no stored
// setting is listed twice for start-up. One template serves the integer and the float combos; it
// stops at an empty list, because front and back need at least one choice. The catalogue objects
// are globals that these tests only read.
template <class Combo>
void lf_expectBoundedByChoices(const Combo& combo) {
  ASSERT_FALSE(combo.choices.empty()) << combo.name;
  EXPECT_EQ(combo.minimumValue, combo.choices.front()) << combo.name;
  EXPECT_EQ(combo.maximumValue, combo.choices.back()) << combo.name;
  EXPECT_GE(combo.choiceIndex(combo.defaultValue), 0) << combo.name;
  EXPECT_TRUE(std::is_sorted(combo.choices.begin(), combo.choices.end())) << combo.name;
}

TEST(SettingsCatalogue, CombosAreBoundedByTheirChoicesAndDefaultToOne) {
  for (const ShownSetting& setting : gf_shownSettings()) {
    // get_if returns null for the other kinds of setting, so a setting that is no combo passes by.
    // The variant holds pointers, hence the double dereference.
    if (auto* combo = std::get_if<ComboParameter*>(&setting)) lf_expectBoundedByChoices(**combo);
    if (auto* combo = std::get_if<FloatComboParameter*>(&setting)) lf_expectBoundedByChoices(**combo);
  }
  EXPECT_EQ(MAX_LIVE_SEL.choices, MAX_PARK_SEL.choices);
  EXPECT_EQ(AR_ABOVE_HEIGHT.choices.size(), 11u);
  EXPECT_EQ(parking_percentage.choices.size(), 21u);
  // choiceIndex answers -1 for a value that is not among the choices; it does not pick the nearest
  // one.
  EXPECT_EQ(MAX_FIT_FL.choiceIndex(11.0f), -1);
}

TEST(SettingsCatalogue, ControlIdsAreUniqueAndFoundByLookup) {
  std::set<uint16_t> ids;
  for (const ShownSetting& setting : gf_shownSettings()) {
    const ParameterControl& control = gf_controlOf(setting);
    // insert reports false when the id is already in the set, which makes a duplicate fail with
    // its number.
    EXPECT_TRUE(ids.insert(control.controlId).second) << control.controlId;
    // Compares addresses: the lookup must return the entry of the list itself, not a copy of it.
    EXPECT_EQ(gf_findShownSetting(control.controlId), &setting);
    EXPECT_GE(control.rowY, 119);
    EXPECT_LE(control.rowY, 371);
  }
  EXPECT_EQ(ids.size(), 42u);
  EXPECT_EQ(gf_findShownSetting(1), nullptr);
  const ShownSetting* range = gf_findShownSetting(32818);
  ASSERT_NE(range, nullptr);
  EXPECT_EQ(std::get<ComboParameter*>(*range), &RANGE);
  EXPECT_EQ(RANGE.label, "Radius:");
  EXPECT_EQ(RANGE.labelAfter, "nm, or");
  EXPECT_EQ(std::get<ParameterButton*>(*gf_findShownSetting(32830))->name, "cs->oid:");
}

TEST(SettingsCatalogue, StartupListsHoldEveryStoredSettingOnce) {
  const StartupLists& lists = gf_startupLists();
  std::vector<std::string> names;
  for (auto* p : lists.bools) names.push_back(p->name);
  for (auto* p : lists.checkBoxes) names.push_back(p->name);
  for (auto* p : lists.ints) names.push_back(p->name);
  for (auto* p : lists.combos) names.push_back(p->name);
  for (auto* p : lists.strings) names.push_back(p->name);
  for (auto* p : lists.edits) names.push_back(p->name);
  EXPECT_EQ(lists.checkBoxes.size(), 22u);
  EXPECT_EQ(lists.ints.size(), 14u);
  EXPECT_EQ(lists.combos.size(), 7u);
  // A set drops duplicates, so equal sizes mean that no name occurs twice, neither within one list
  // nor across two of them.
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
  // The older integers must also be in ints, or they would be missing from the names checked
  // above.
  for (auto* older : lists.olderInts)
    EXPECT_NE(std::find(lists.ints.begin(), lists.ints.end(), older), lists.ints.end()) << older->name;
  // Kept out of parameters.xml: never read at start.
  for (const char* name : {"ALL_INSTALL_PATH", "CALLSIGN_2_OBJECTID", "parking_percentage", "MAX_FIT_FL", "tblo"})
    EXPECT_EQ(std::count(names.begin(), names.end(), name), 0) << name;
  EXPECT_EQ(std::count(names.begin(), names.end(), "LAST_EPOCH_TIME:"), 1);
}

}  // namespace
}  // namespace qhv
