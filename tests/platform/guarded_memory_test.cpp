// In the guarded build (sanitizers, fuzzing) the WorkArea and the four video planes lie between
// inaccessible pages: a step past either end stops the program at once, whatever the
// sanitizer sees. Elsewhere there is nothing to check.
#include <gtest/gtest.h>

#include "platform/machine.h"

namespace orv::platform {
namespace {

#ifdef ORV_GUARDED_MEMORY
constexpr bool kGuarded = true;
#else
constexpr bool kGuarded = false;
#endif

// Through a volatile pointer, so that the access is made as written.
void Touch(u8* at) { *static_cast<volatile u8*>(at) = 1; }
u8 Look(const u8* at) { return *static_cast<const volatile u8*>(at); }

class GuardedMemory : public testing::TestWithParam<u16> {
 protected:
  void SetUp() override {
    if (!kGuarded) GTEST_SKIP() << "not a guarded build";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
  }
};

TEST_P(GuardedMemory, WorkAreaIsWholeAndEndsAtAGuard) {
  Memory memory(GetParam());
  Touch(memory.Data());
  Touch(memory.Data() + memory.Bytes() - 1);
  EXPECT_DEATH(Touch(memory.Data() + memory.Bytes()), "");
  EXPECT_DEATH(Look(memory.Data() + memory.Bytes() + 15), "");
}

// Below the start: an inaccessible page when the size is whole pages, and bytes the sanitizer
// holds out of bounds when it is not.
TEST_P(GuardedMemory, NothingBeforeTheWorkAreaIsReached) {
  Memory memory(GetParam());
  EXPECT_DEATH(Look(memory.Data() - 1), "");
}

INSTANTIATE_TEST_SUITE_P(Sizes, GuardedMemory, testing::Values(kMinimumWorkParagraphs, 3000, 4096, kDefaultWorkParagraphs),
                         [](const auto& size) { return "Paragraphs" + std::to_string(size.param); });

TEST(GuardedPlanes, EachPlaneIsWholeBetweenGuards) {
  if (!kGuarded) GTEST_SKIP() << "not a guarded build";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Vga vga;
  for (int p = 0; p < 4; ++p) {
    SCOPED_TRACE(p);
    Touch(vga.MutablePlane(p));
    Touch(vga.MutablePlane(p) + kPlaneBytes - 1);
    EXPECT_DEATH(Touch(vga.MutablePlane(p) + kPlaneBytes), "");
    EXPECT_DEATH(Look(vga.Plane(p) - 1), "");
  }
}

}  // namespace
}  // namespace orv::platform
