// Compares the traces of a plug-in's two builds: equal and not empty, or the
// first line where they part.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace fxtest {

inline ::testing::AssertionResult SameTrace(const std::string& so, const std::string& dll) {
  if (so.empty()) return ::testing::AssertionFailure() << "the shared object's trace is empty";
  if (so == dll) return ::testing::AssertionSuccess();
  std::istringstream a(so), b(dll);
  std::string la, lb;
  int n = 1;
  for (;; ++n) {
    const bool more_a = static_cast<bool>(std::getline(a, la));
    const bool more_b = static_cast<bool>(std::getline(b, lb));
    if (!more_a || !more_b) {
      if (!more_a) la = "(end)";
      if (!more_b) lb = "(end)";
      break;
    }
    if (la != lb) break;
  }
  return ::testing::AssertionFailure() << "the traces part at line " << n << ":\n  so:  " << la << "\n  dll: " << lb;
}

}  // namespace fxtest
