// The main of every test program: before each test the process-wide state
// is reset and the working folder is the one the program started in, so a
// test passes alone, in any order and after any other.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/testsupport.h"

namespace {

class ProcessReset final : public ::testing::EmptyTestEventListener {
 public:
  ProcessReset() : startFolder_(std::filesystem::current_path()) {}
  void OnTestStart(const ::testing::TestInfo&) override {
    std::error_code ec;
    std::filesystem::current_path(startFolder_, ec);
    qhv::test::gf_resetProcessState();
  }

 private:
  std::filesystem::path startFolder_;
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new ProcessReset);
  return RUN_ALL_TESTS();
}
