// Golden-frame comparison: a frame against a reference PNG in tests/golden.
// A missing or different reference writes NAME-ACTUAL.png beside it and
// fails; look at that file, and when it is right, rename it to NAME.png.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "host/render/png.h"
#include "host/render/render.h"

namespace host::testing {

inline std::string GoldenPath(const std::string& name) { return std::string(VORN_TESTS_DIR) + "/golden/" + name; }

inline ::testing::AssertionResult MatchesGolden(const Frame& frame, const std::string& name) {
  const std::string reference = GoldenPath(name + ".png");
  const std::string actual = GoldenPath(name + "-ACTUAL.png");
  Frame expected;
  std::string error;
  const bool have = ReadPng(reference, expected, error);
  if (have && expected == frame) {
    std::remove(actual.c_str());
    return ::testing::AssertionSuccess();
  }
  std::string write_error;
  WritePng(actual, frame, write_error);
  if (!have)
    return ::testing::AssertionFailure() << "no reference " << reference << " (" << error << "); wrote " << actual;
  int differing = 0;
  int first_x = -1, first_y = -1;
  if (expected.width == frame.width && expected.height == frame.height) {
    for (int y = 0; y < frame.height; ++y)
      for (int x = 0; x < frame.width; ++x)
        if (expected.At(x, y) != frame.At(x, y) && differing++ == 0) {
          first_x = x;
          first_y = y;
        }
  }
  return ::testing::AssertionFailure() << reference << " differs: " << frame.width << "x" << frame.height << " against "
                                       << expected.width << "x" << expected.height << ", " << differing
                                       << " pixels differ, first at (" << first_x << ", " << first_y << "); wrote "
                                       << actual;
}

}  // namespace host::testing
