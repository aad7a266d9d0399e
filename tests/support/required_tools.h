// The programs that judge our files and drive our programs in the tests are required: a test
// that finds one missing fails, where a skip would let the suite pass with its judges gone. A
// build configured with TRAXIM_OPTIONAL_TOOLS, for a machine without them, skips instead.
#pragma once
#include <gtest/gtest.h>

#include <string_view>

namespace testing_support {

constexpr bool kToolsOptional = TRAXIM_OPTIONAL_TOOLS;

// Whether the tool is there, for a test that goes on without it; a required tool that is
// missing is also a failure of the running test.
inline bool required_tool(bool present, std::string_view tool) {
  if (!present && !kToolsOptional) {
    ADD_FAILURE() << tool << " is missing: scripts/install-deps.sh installs it (a build configured with "
                  << "TRAXIM_OPTIONAL_TOOLS skips instead)";
  }
  return present;
}

}  // namespace testing_support

// Ends the test (or the void helper) without the tool: a fatal failure, or a skip where tools
// are optional.
#define REQUIRE_TOOL(present, tool)                                               \
  if (present) {                                                                  \
  } else if (!::testing_support::kToolsOptional) {                                \
    GTEST_FAIL() << (tool) << " is missing: scripts/install-deps.sh installs it"; \
  } else                                                                          \
    GTEST_SKIP() << (tool) << " is not installed"
