// The control model: list search, selection and text by kind, and what a call
// on a missing or unsuitable control does.
#include "platform/gui/control_model.h"

#include <gtest/gtest.h>

namespace qhv::gui {
namespace {

constexpr ControlId listId = 32831;
constexpr ControlId checkId = 32798;
constexpr ControlId editId = 32828;
constexpr ControlId buttonId = 32829;
constexpr ControlId missingId = 1;

class ControlModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    model.add({listId, ControlKind::dropDownList, 375, 254, 100, 0, 300, "", true});
    model.add({checkId, ControlKind::checkBox, 5, 149, 0, 0, 0, "", true});
    model.add({editId, ControlKind::editField, 107, 259, 100, 0, 0, "", false});
    model.add({buttonId, ControlKind::pushButton, 223, 257, 60, 0, 0, "Unblock", false});
  }
  ControlModel model;
};

TEST_F(ControlModelTest, FindsTheFirstEntryAfterTheStartThatBeginsWithThePrefixIgnoringCase) {
  model.setItems(listId, {"BAW123", "baw45", "DLH1", "EZY", ""});
  struct Case {
    std::string_view prefix;
    int after;
    std::optional<int> found;
  };
  const Case cases[] = {
      {"baw", -1, 0}, {"BAW", 0, 1},         {"baw", 1, 0},  // wraps round to the top
      {"dLh", -1, 2}, {"EZY", -1, 3},        {"ezy9", -1, std::nullopt},  // longer than the entry
      {"x", -1, std::nullopt}, {"", -1, 0},  {"", 4, 0},     // the empty prefix matches every entry
      {"DLH1", 7, 2},  // a start beyond the end searches from the top
  };
  for (const Case& c : cases)
    EXPECT_EQ(model.findItem(listId, c.prefix, c.after), c.found) << "prefix '" << c.prefix << "' after " << c.after;
}

TEST_F(ControlModelTest, FindingInAnEmptyListOrAMissingControlFindsNothing) {
  EXPECT_EQ(model.findItem(listId, ""), std::nullopt);
  EXPECT_EQ(model.findItem(missingId, ""), std::nullopt);
  // A list holding only the empty text finds it for the empty value.
  model.setItems(listId, {""});
  EXPECT_EQ(model.findItem(listId, ""), 0);
}

TEST_F(ControlModelTest, TheTextOfAListIsItsSelectionAndNewEntriesClearIt) {
  model.setItems(listId, {"1", "2", "3", "4"});
  EXPECT_EQ(model.selected(listId), std::nullopt);
  EXPECT_EQ(model.text(listId), "");

  EXPECT_TRUE(model.select(listId, 3));
  EXPECT_EQ(model.text(listId), "4");

  EXPECT_FALSE(model.select(listId, 4));  // outside the entries: nothing selected
  EXPECT_EQ(model.selected(listId), std::nullopt);
  EXPECT_FALSE(model.select(listId, -2));

  EXPECT_TRUE(model.setText(listId, "2"));  // selects the equal entry
  EXPECT_EQ(model.selected(listId), 1);
  EXPECT_TRUE(model.setText(listId, "2.5"));  // a value between two entries shows nothing
  EXPECT_EQ(model.selected(listId), std::nullopt);

  model.select(listId, 0);
  model.setItems(listId, {"1", "2"});
  EXPECT_EQ(model.selected(listId), std::nullopt);
}

TEST_F(ControlModelTest, EachKindTakesOnlyItsOwnChanges) {
  EXPECT_EQ(model.text(buttonId), "Unblock");  // a button's text is its caption
  EXPECT_EQ(model.enabled(buttonId), false);   // as created

  EXPECT_TRUE(model.setText(editId, "DLH4AB"));
  EXPECT_EQ(model.text(editId), "DLH4AB");
  EXPECT_TRUE(model.setChecked(checkId, true));
  EXPECT_EQ(model.checked(checkId), true);

  EXPECT_FALSE(model.setChecked(editId, true));
  EXPECT_EQ(model.checked(editId), std::nullopt);
  EXPECT_FALSE(model.setText(checkId, "x"));
  EXPECT_EQ(model.text(checkId), "");
  EXPECT_FALSE(model.setItems(editId, {"a"}));
  EXPECT_FALSE(model.select(checkId, 0));
  EXPECT_EQ(model.items(checkId), std::nullopt);
}

TEST_F(ControlModelTest, AMissingControlChangesNothingAndAnswersNothing) {
  EXPECT_FALSE(model.contains(missingId));
  EXPECT_FALSE(model.setEnabled(missingId, true));
  EXPECT_FALSE(model.setText(missingId, "x"));
  EXPECT_FALSE(model.setChecked(missingId, true));
  EXPECT_EQ(model.text(missingId), std::nullopt);
  EXPECT_EQ(model.enabled(missingId), std::nullopt);
  EXPECT_EQ(model.state(missingId), std::nullopt);
}

TEST_F(ControlModelTest, AnIdExistsOnceAndIdsKeepCreationOrder) {
  EXPECT_THROW(model.add({editId, ControlKind::editField, 0, 0, 10, 0, 0, "", true}), std::invalid_argument);
  EXPECT_EQ(model.ids(), (std::vector<ControlId>{listId, checkId, editId, buttonId}));
}

}  // namespace
}  // namespace qhv::gui
