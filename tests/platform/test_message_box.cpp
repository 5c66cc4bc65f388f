// The replaceable message-box handler and its standard-error default.
#include "platform/message_box.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qhv {
namespace {

// Checks where message boxes go: to standard error as "caption: text" by default, or to a handler
// that the program installs. Setting a handler returns the one before it, and setting an empty one
// brings the default back. The handler is shared by the whole process, so each test puts it into a
// known state.
TEST(MessageBox, DefaultWritesCaptionAndTextToStderr) {
  gf_setMessageBoxHandler({});
  ::testing::internal::CaptureStderr();
  gf_messageBox("Could not open folder with parameters.xml", "QLHV", MessageIcon::warning);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "QLHV: Could not open folder with parameters.xml\n");
}

TEST(MessageBox, InstalledHandlerReceivesEveryBoxUntilReplaced) {
  struct Shown {
    std::string text, caption;
    MessageIcon icon;
  };
  // Holds owned strings, because the handler gets views that do not keep their text alive.
  std::vector<Shown> shown;
  const MessageBoxHandler previous = gf_setMessageBoxHandler(
      [&](std::string_view text, std::string_view caption, MessageIcon icon) {
        shown.push_back({std::string(text), std::string(caption), icon});
      });
  // An empty result means that the default was in force before.
  EXPECT_FALSE(previous);
  gf_messageBox("first", "QLHV", MessageIcon::warning);
  gf_messageBox("second", "QLHV", MessageIcon::error);

  // Has to happen before the test ends, as the handler refers to the local list.
  const MessageBoxHandler mine = gf_setMessageBoxHandler({});
  EXPECT_TRUE(mine);
  ::testing::internal::CaptureStderr();
  gf_messageBox("third", "QLHV", MessageIcon::information);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "QLHV: third\n");

  // The third box came after the reset, so it must not be in the list.
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].text, "first");
  EXPECT_EQ(shown[0].caption, "QLHV");
  EXPECT_EQ(shown[0].icon, MessageIcon::warning);
  EXPECT_EQ(shown[1].icon, MessageIcon::error);
}

}  // namespace
}  // namespace qhv
