// Comparison of log text that shows both sides escaped and in hex when they differ.
#pragma once

#include <gtest/gtest.h>
#include <stdio.h>

#include <string>

inline std::string escaped_and_hex(const std::string &s) {
  std::string text, hex;
  for (unsigned char c : s) {
    char b[8];
    if (c >= 0x20 && c < 0x7f)
      text += static_cast<char>(c);
    else {
      snprintf(b, sizeof b, "\\x%02x", c);
      text += b;
    }
    snprintf(b, sizeof b, "%02x ", c);
    hex += b;
  }
  return "\"" + text + "\"\n  hex: " + hex;
}

inline testing::AssertionResult SameText(const char *actual_expr, const char *expected_expr,
                                         const std::string &actual, const std::string &expected) {
  if (actual == expected) return testing::AssertionSuccess();
  return testing::AssertionFailure() << actual_expr << " differs from " << expected_expr
                                     << "\n  actual:   " << escaped_and_hex(actual)
                                     << "\n  expected: " << escaped_and_hex(expected);
}

#define EXPECT_TEXT(actual, expected) EXPECT_PRED_FORMAT2(SameText, actual, expected)
