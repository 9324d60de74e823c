// Calls into the test host's table as a plug-in would, for the model tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "host/host.h"

namespace hm {

// Calls the routine at a table offset of the live host with the C calling
// convention; 64-bit keys go as one uint64_t argument (two stack words).
template <class R = void, class... A>
R Call(uint32_t offset, A... args) {
  using Fn = R (*)(A...);
  return reinterpret_cast<Fn>(static_cast<uintptr_t>(host::CurrentHost()->Table()->words[offset / 4]))(args...);
}

// Whether some finding contains a text.
inline bool HasFinding(const host::HostCore& h, const std::string& text) {
  for (const std::string& f : h.Findings())
    if (f.find(text) != std::string::npos) return true;
  return false;
}

inline std::string AllFindings(const host::HostCore& h) {
  std::string s;
  for (const std::string& f : h.Findings()) s += f + "\n";
  return s;
}

}  // namespace hm
