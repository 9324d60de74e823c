// A plug-in's own world: read from NAME.world.json beside the plug-in's file,
// whatever the file is called, and a test's world applied on top of it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "host/host.h"
#include "tests/common/play.h"

namespace {

class PluginWorldBeside : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/fx-plugin-world-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
  }
  void TearDown() override {
    for (const std::string& f : written_) unlink(f.c_str());
    rmdir(dir_.c_str());
  }
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = dir_ + "/" + name;
    std::ofstream(path) << text;
    written_.push_back(path);
    return path;
  }
  std::string dir_;
  std::vector<std::string> written_;
};

TEST_F(PluginWorldBeside, IsReadByTheFilesOwnName) {
  Write("renamed.world.json", R"({"resources": {"shard_mesh_entries": 100}})");
  for (const char* file : {"renamed.so", "renamed.dll", "renamed"}) {
    SCOPED_TRACE(file);
    host::World w;
    std::string error;
    ASSERT_TRUE(host::LoadPluginWorld(dir_ + "/" + file, &w, &error)) << error;
    EXPECT_EQ(w.resources.shard_mesh_entries, 100);
  }
  // Another name has no world of its own: the world is left as it was.
  host::World w;
  w.battle.caster = 5;
  std::string error;
  ASSERT_TRUE(host::LoadPluginWorld(dir_ + "/other.so", &w, &error)) << error;
  EXPECT_EQ(host::WorldFileText(w), [] {
    host::World plain;
    plain.battle.caster = 5;
    return host::WorldFileText(plain);
  }());
}

TEST_F(PluginWorldBeside, ARefusedFileIsNamed) {
  const std::string path = Write("bad.world.json", R"({"battle": {"castor": 1}})");
  host::World w;
  std::string error;
  EXPECT_FALSE(host::LoadPluginWorld(dir_ + "/bad.so", &w, &error));
  EXPECT_EQ(error, "world file " + path + ": battle.castor: is no field of this section");
}

// What a test changes from the plain defaults wins; what it leaves at them
// is the plug-in's.
TEST(PluginWorld, ATestsWorldAppliesOnTopOfThePluginsOwn) {
  host::World own;
  own.resources.shard_mesh_entries = 100;
  own.resources.texture_palettes = true;
  own.signals.default_schedule[0] = {{0, 1}};
  host::World test = fxtest::WorldWithTargets(1);
  test.resources.shard_mesh_entries = 40;
  test.sound.busy_calls = 7;
  const host::World w = host::WorldOver(own, test);
  EXPECT_EQ(w.resources.shard_mesh_entries, 40);
  EXPECT_TRUE(w.resources.texture_palettes);
  EXPECT_EQ(w.signals.default_schedule, own.signals.default_schedule);
  EXPECT_EQ(w.battle.targets, (std::vector<int>{1}));
  EXPECT_EQ(w.sound.busy_calls, 7);
}

// The playthrough helpers play a plug-in in its own world.
TEST(PluginWorld, TheHelpersPlayAPluginInItsOwnWorld) {
  auto plugin = fxtest::OpenPlugin("task_chain_probe", false);
  ASSERT_NE(plugin, nullptr);
  const host::World w = fxtest::WorldFor(*plugin, fxtest::WorldWithTargets(1));
  EXPECT_TRUE(w.characters.host_resets_parts);
  EXPECT_EQ(w.battle.targets, (std::vector<int>{1}));
}

}  // namespace
