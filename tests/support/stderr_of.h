#pragma once

#include <gtest/gtest.h>

#include <string>

namespace orbel::test {

/// What an action writes on descriptor 2.
template <typename Action>
std::string stderrOf(Action action) {
  ::testing::internal::CaptureStderr();
  action();
  return ::testing::internal::GetCapturedStderr();
}

}  // namespace orbel::test
