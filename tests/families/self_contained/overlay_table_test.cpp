// The overlay tables of the self-contained effects in both builds: word 7
// holds the address of the member's info block (its head with format word 3,
// head size 0x10 and the member's effect number), except in spell_0483,
// which carries none.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "frame/overlay.h"
#include "tests/common/play.h"

namespace {

struct Member {
  const char* plugin;
  const char* number;  // the effect-number text of its block, or null: no block
};

constexpr Member kMembers[] = {
    {"spell_0184", "0184"}, {"spell_0198", "0198"}, {"spell_0701", "0701"}, {"spell_0703", "0703"},
    {"spell_0705", "0705"}, {"spell_0707", "0707"}, {"spell_0708", "0708"}, {"spell_0483", nullptr},
};

uint32_t Word(const uint8_t* b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b + at, 4);
  return v;
}

TEST(SelfContainedOverlay, Word7IsTheInfoBlockOfEachMemberButSpell0483) {
  for (const Member& m : kMembers) {
    for (bool dll : {false, true}) {
      const std::string what = std::string(m.plugin) + (dll ? " DLL" : " shared object");
      const auto plugin = fxtest::OpenPlugin(m.plugin, dll);
      ASSERT_NE(plugin, nullptr) << what;
      const auto* table = static_cast<const EffectOverlayTable*>(plugin->get_table(0));
      ASSERT_NE(table, nullptr) << what;
      if (m.number == nullptr) {
        EXPECT_EQ(table->InfoBlock, nullptr) << what;
        continue;
      }
      ASSERT_NE(table->InfoBlock, nullptr) << what;
      const auto* block = static_cast<const uint8_t*>(table->InfoBlock);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u) << what;
      EXPECT_EQ(Word(block, 0x00), 3u) << what;
      EXPECT_EQ(Word(block, 0x04), 0x10u) << what;
      EXPECT_EQ(Word(block, 0x08), Word(block, 0x20) + 0x10) << what;
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(block + 0x84), 4), m.number) << what;
    }
  }
}

}  // namespace
