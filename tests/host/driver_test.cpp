// The driver calls through an overlay table only when the table and the
// routines it calls lie in the plug-in's image.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "frame/overlay.h"
#include "host/host.h"
#include "tests/common/play.h"

namespace {

EffectOverlayTable g_outside = {};
void* OutsideTable(int flag) { return flag == 0 ? &g_outside : nullptr; }
int HostSideRoutine() { return 0; }

TEST(Driver, RefusesAnOverlayTableOrRoutineOutsideTheImage) {
  std::unique_ptr<host::Plugin> plugin = fxtest::OpenPlugin("frame_probe", false);
  ASSERT_NE(plugin, nullptr);
  auto* table = static_cast<EffectOverlayTable*>(plugin->get_table(0));
  ASSERT_NE(table, nullptr);
  {
    host::HostCore h;
    const host::PlayResult r = host::Play(*plugin, h);
    EXPECT_EQ(r.status, host::kEnded) << r.message;
  }
  const OverlayRoutine calc = table->CalcRoutine;
  table->CalcRoutine = &HostSideRoutine;
  {
    host::HostCore h;
    const host::PlayResult r = host::Play(*plugin, h);
    EXPECT_EQ(r.status, host::kCannotLoad);
    EXPECT_EQ(r.message, "the overlay table's calc routine does not lie in the plug-in's image");
    EXPECT_EQ(h.CountCalls(host::Routine::EffectGetCasterId), 0);  // the start routine was not called
  }
  table->CalcRoutine = calc;
  g_outside = *table;
  plugin->get_table = &OutsideTable;
  {
    host::HostCore h;
    const host::PlayResult r = host::Play(*plugin, h);
    EXPECT_EQ(r.status, host::kCannotLoad);
    EXPECT_EQ(r.message, "the overlay table does not lie in the plug-in's image");
  }
}

}  // namespace
