// The table of user errors: the exception's text, and advice texts that fill
// every placeholder (they are formatted only when an error is shown).
#include <gtest/gtest.h>

#include <string>

#include "foundation/settings_store.h"
#include "foundation/user_errors.h"
#include "support/testsupport.h"

namespace qhv {
namespace {

TEST(UserErrors, TheTextIsTheCodeAndTheMessageOrTheMessageAloneForCode99) {
  EXPECT_STREQ(gf_userError<NO_LIVERIES_FOUND>().what(), "53: no liveries found");
  const UserErrorException unnumbered = gf_userError<LIVERIES_FILE_NOT_SAVED>("output/LiveriesScanned.xml", "disk full");
  EXPECT_STREQ(unnumbered.what(), "Saving output/LiveriesScanned.xml failed: disk full");
  EXPECT_EQ(&unnumbered.error(), &LIVERIES_FILE_NOT_SAVED);
}

TEST(UserErrors, EveryAdviceFillsItsPlaceholders) {
  test::TempDir dir;
  gf_setDataFolder(dir.path());
  for (const UserError* error : gf_userErrors()) {
    SCOPED_TRACE(error->text);
    std::string advice;
    ASSERT_NO_THROW(advice = gf_whatToDo(*error));
    EXPECT_EQ(advice.find_first_of("{}"), std::string::npos) << advice;
    if (std::string(error->whatToDo).find("{parameters}") != std::string::npos) {
      EXPECT_NE(advice.find(gf_parametersPathUtf8()), std::string::npos) << advice;
    }
  }
  gf_setDataFolder({});
}

}  // namespace
}  // namespace qhv
