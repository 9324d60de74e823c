// The world as a file: the default world printed and read back, fields set
// by section and name, and refusals that name the field and leave the world
// as it was.
#include "host/world_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::HasSubstr;

TEST(WorldFile, TheDefaultWorldReadsBackAsItself) {
  const std::string text = host::WorldFileText(host::World{});
  host::World w;
  w.battle.targets = {7};
  w.characters.playing_sense = host::CharactersWorld::PlayingSense::NonzeroWhenDone;
  std::string error;
  ASSERT_TRUE(host::ReadWorldFile(text, &w, &error)) << error;
  EXPECT_EQ(host::WorldFileText(w), text);
  EXPECT_THAT(text, HasSubstr("\"screen_param_a\": 1.5"));  // floats as their shortest decimals
}

TEST(WorldFile, SetsNamedFieldsAndKeepsTheRest) {
  host::World w;
  std::string error;
  ASSERT_TRUE(host::ReadWorldFile(R"({
      "effect": {"seed": 4294967295, "frame_step": 3},
      "battle": {"targets": [4, 5], "hits": {"4": 2}},
      "characters": {"large_characters": [5], "kinds": {"5": 3}, "playing_sense": "nonzero_when_done",
                     "points": {"5,2": {"x": 1, "y": -2.5, "z": 0}}, "no_attachments": [[5, 0]]},
      "sound": {"busy_spells": [{"frame": 10, "group": 2, "calls": 4}]},
      "template_object": {"elements": [{"set": 1, "kill_frame": 40}], "finale": ["release_all"]},
      "signals": {"schedule": {"1": {"30": 1}}}})",
                                  &w, &error))
      << error;
  EXPECT_EQ(w.effect.seed, 4294967295u);
  EXPECT_EQ(w.effect.frame_step, 3);
  EXPECT_EQ(w.effect.handle, host::EffectWorld{}.handle);
  EXPECT_EQ(w.battle.targets, (std::vector<int>{4, 5}));
  EXPECT_EQ(w.battle.hits, (std::map<int, int32_t>{{4, 2}}));
  EXPECT_EQ(w.characters.large_characters, std::vector<int>{5});
  EXPECT_EQ(w.characters.kinds.at(5), 3);
  EXPECT_EQ(w.characters.playing_sense, host::CharactersWorld::PlayingSense::NonzeroWhenDone);
  EXPECT_EQ(w.characters.points.at({5, 2}).y, -2.5f);
  EXPECT_FALSE(w.characters.HasAttachment(5, 0));
  EXPECT_EQ(w.characters.motion_frames, host::CharactersWorld{}.motion_frames);
  ASSERT_EQ(w.sound.busy_spells.size(), 1u);
  EXPECT_EQ(w.sound.busy_spells[0].calls, 4);
  ASSERT_EQ(w.template_object.elements.size(), 1u);
  EXPECT_EQ(w.template_object.elements[0].set, 1);
  EXPECT_EQ(w.template_object.elements[0].kill_frame, 40);
  EXPECT_EQ(w.template_object.elements[0].start_frame, 1);  // an element's own default
  EXPECT_EQ(w.template_object.finale, std::vector<host::TemplateWorld::Op>{host::TemplateWorld::Op::ReleaseAll});
  EXPECT_EQ(w.signals.schedule.at(1).at(30), 1);
}

TEST(WorldFile, RefusesWithTheFieldNamedAndNothingApplied) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {R"({"battle": {"caster": 2}, "weather": {}})", "weather: is no section"},
      {R"({"battle": {"caster": 2, "castor": 1}})", "battle.castor: is no field"},
      {R"({"battle": {"caster": "2"}})", "battle.caster: must be an integer, not string"},
      {R"({"battle": {"caster": 2.5}})", "battle.caster: must be an integer"},
      {R"({"battle": {"caster": 2147483648}})", "battle.caster: must lie from"},
      {R"({"effect": {"seed": -1}})", "effect.seed: must lie from 0 to 4294967295"},
      {R"({"effect": {"frame_step": 0}})", "effect.frame_step: must lie from 1 to 100"},
      {R"({"battle": {"targets": [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22,
                                  23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33]}})",
       "battle.targets: holds more than 32 items"},
      {R"({"battle": {"hits": {"two": 2}}})", "battle.hits.two: key \"two\" is not a number"},
      {R"({"camera": {"eye": [0, 1, 2]}})", "camera.eye: must be a list of 4"},
      {R"({"camera": {"projection": 1e300}})", "camera.projection: is out of the range of a float"},
      {R"({"characters": {"playing_sense": "sometimes"}})", "characters.playing_sense: must be one of"},
      {R"({"characters": {"dead": [3, 3]}})", "characters.dead.1: is listed twice"},
      {R"({"characters": {"check_restored": 1}})", "characters.check_restored: must be true or false"},
      {R"({"sound": {"busy_spells": [{"frame": 1, "grup": 2}]}})", "sound.busy_spells.0.grup: is no field"},
      {R"({"tasks": {"turn_word": 5}})", "tasks.turn_word: must lie from 3 to 4"},
      {R"([1, 2])", "must be an object of sections"},
      {R"({"battle": )", "not valid JSON"},
  };
  for (const Case& c : cases) {
    host::World w;
    const std::string before = host::WorldFileText(w);
    std::string error;
    EXPECT_FALSE(host::ReadWorldFile(c.text, &w, &error)) << c.text;
    EXPECT_THAT(error, HasSubstr(c.message)) << c.text;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    EXPECT_EQ(host::WorldFileText(w), before) << c.text;
  }
}

}  // namespace
