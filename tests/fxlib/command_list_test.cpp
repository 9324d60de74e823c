// Command lists: every special value and type, in the three modes, with the
// host calls each step makes and the call on which the list goes on.
#include <string>
#include <vector>

#include "fxlib/command_list.h"
#include "tests/fxlib/fx_fixture.h"

namespace fxtest {
namespace {

enum StartForm { kActorNormal, kActorAlt, kCaster };

struct ListCase {
  const char* what;
  StartForm form;
  std::vector<CommandItem> items;
  int calls;
  // Per call (frame = call number): the list's result and the host calls
  // it made ("Name args", motion-poll and actor-object calls shortened to
  // their names).
  std::vector<std::string> expect;
};
void PrintTo(const ListCase& c, std::ostream* os) { *os << c.what; }

class CommandListTest : public FxTest {
 protected:
  void Start(StartForm form, const CommandItem* items, host::World w = {}) {
    w.battle.caster = 4;
    w.battle.targets = {7};
    w.characters.motion_frames = 3;
    w.characters.motion_frames_by_motion[176] = 5;
    Bind(w);
    BattleContextSetup(w.effect.handle);
    if (form == kActorAlt) BattleContextSetupAlt();
    host().ClearEvents();
    if (form == kCaster)
      CommandListStartCaster(0, &state_, items);
    else
      CommandListStartActor(-1, &state_, items);
  }
  // One step in frame `frame`, described as "result: call call ...".
  std::string Step(int frame) {
    host().SetFrame(frame);
    Mark();
    int r = CommandListStep(&state_);
    std::string s = std::to_string(r) + ":";
    const auto& ev = host().Events();
    for (size_t i = mark_; i < ev.size(); ++i) {
      std::string name(host::Routines()[ev[i].routine].name);
      s += " " + name;
      if (name == "CharacterStartMotion" || name == "CharacterSetState" || name == "CharacterSetMotionSpeed" ||
          name == "ActorStartMotion" || name == "ActorStartMotionInSet" || name == "ActorSetMotionFrame" ||
          name == "ActorSetMotionRate" || name == "ActorRefresh")
        s += ev[i].Json();
    }
    return s;
  }
  CommandListState state_{};
};

class Lists : public CommandListTest, public ::testing::WithParamInterface<ListCase> {};

TEST_P(Lists, StepAsTheItemsSay) {
  const ListCase& c = GetParam();
  Start(c.form, c.items.data());
  std::vector<std::string> got;
  for (int f = 1; f <= c.calls; ++f) got.push_back(Step(f));
  EXPECT_EQ(got, c.expect) << c.what;
}

// In the default world: caster 4 (actor "actor:4"), target position 0 is
// character 7; motions run 3 frames, motion 176 runs 5.
INSTANTIATE_TEST_SUITE_P(
    Items, Lists,
    ::testing::Values(
        ListCase{"frame 0, then a motion that ends the list", kActorNormal, {{-3, 0}, {189, -4}}, 2,
                 {"1: ActorSetMotionFrame[\"actor:4\",0] CharacterStartMotion[4,189]", "1:"}},
        ListCase{"motion to its end, a frame wait, then a repeating motion", kActorNormal,
                 {{176, -2}, {177, 2}, {16, -7}}, 13,
                 {"0: CharacterStartMotion[4,176]", "0: CharacterMotionDone", "0: CharacterMotionDone",
                  "0: CharacterMotionDone", "0: CharacterMotionDone",
                  "0: CharacterMotionDone CharacterStartMotion[4,177]", "0:",
                  "0: CharacterStartMotion[4,16]", "0:", "0:", "0: CharacterStartMotion[4,16]", "0:", "0:"}},
        ListCase{"type 0 waits for the motion like -2", kActorNormal, {{20, 0}, {21, -4}}, 5,
                 {"0: CharacterStartMotion[4,20]", "0: CharacterMotionDone", "0: CharacterMotionDone",
                  "1: CharacterMotionDone CharacterStartMotion[4,21]", "1:"}},
        ListCase{"frame counts keep their low 16 bits", kActorNormal, {{-1, 65536 + 2}, {-1, -4}}, 3,
                 {"0:", "0:", "1:"}},
        ListCase{"below -7 counts as frames", kActorNormal, {{-1, -65536 + 2}, {-1, -4}}, 3, {"0:", "0:", "1:"}},
        ListCase{"value -2 sets the speed and reads on", kActorNormal, {{-2, 0}, {-2, 256}, {-1, -4}}, 1,
                 {"1: CharacterSetMotionSpeed[4,0] CharacterSetMotionSpeed[4,256]"}},
        ListCase{"value -4 refreshes the position's actor", kActorNormal, {{-4, 0}, {-1, -4}}, 1,
                 {"1: ActorRefresh[\"actor:4\"]"}},
        ListCase{"value -5 ends the actions", kActorNormal, {{-5, -4}}, 1, {"1: ActorActionsEnd"}},
        ListCase{"end with state 0", kActorNormal, {{-1, -1}}, 1, {"1: CharacterSetState[4,0]"}},
        ListCase{"end with state 1", kActorNormal, {{-1, -3}}, 1, {"1: CharacterSetState[4,1]"}},
        ListCase{"end with state 3", kActorNormal, {{-1, -5}}, 1, {"1: CharacterSetState[4,3]"}},
        ListCase{"end with state 2", kActorNormal, {{-1, -6}}, 1, {"1: CharacterSetState[4,2]"}},
        ListCase{"repeat of no motion waits one frame", kActorNormal, {{-1, -7}}, 3, {"0:", "0:", "0:"}},
        ListCase{"actor mode: reset, start, end; waits poll the actor", kActorAlt, {{30, -2}, {31, -1}}, 5,
                 {"0: ActorResetMotion ActorStartMotion[\"alt:4\",30] ActorGetMotionEnd", "0: ActorIsMotionPlaying",
                  "0: ActorIsMotionPlaying",
                  "1: ActorIsMotionPlaying ActorResetMotion ActorStartMotion[\"alt:4\",31] ActorGetMotionEnd", "1:"}},
        ListCase{"actor mode: value -2 is the object's rate, negative as 256", kActorAlt, {{-2, -1}, {-1, -4}}, 1,
                 {"1: ActorSetMotionRate[\"alt:4\",256]"}},
        ListCase{"caster form: motions in set 1 on the position's object, -4 and -2 on the caster", kCaster,
                 {{-4, 0}, {-2, 0}, {40, -3}}, 1,
                 {"1: ActorRefresh[\"actor:4\"] CharacterSetMotionSpeed[4,0] ActorResetMotion "
                  "ActorStartMotionInSet[\"actor:7\",1,40] ActorGetMotionEnd"}},
        ListCase{"caster form: -3 rewinds the position's object", kCaster, {{-3, 0}, {-1, -4}}, 1,
                 {"1: ActorSetMotionFrame[\"actor:7\",0]"}}));

TEST_F(CommandListTest, RepeatWithoutAPositiveLengthStartsMotion16) {
  static const CommandItem items[] = {{50, -7}};
  Start(kActorNormal, items);
  int calls = 0;
  host().Override<host::Routine::CharacterStartMotion>(
      [&](const host::args::CharacterStartMotion& a) { return a.motion == 16 ? 2 : 0; });
  EXPECT_EQ(Step(1), "0: CharacterStartMotion[4,50] CharacterStartMotion[4,16]");
  EXPECT_EQ(Step(2), "0:");
  EXPECT_EQ(Step(3), "0: CharacterStartMotion[4,50] CharacterStartMotion[4,16]");
  host().Override<host::Routine::CharacterStartMotion>([&](const auto&) {
    ++calls;
    return -1;
  });
  EXPECT_EQ(Step(4), "0:");
  EXPECT_EQ(Step(5), "0: CharacterStartMotion[4,50] CharacterStartMotion[4,16]") << "at least one frame";
  EXPECT_EQ(Step(6), "0: CharacterStartMotion[4,50] CharacterStartMotion[4,16]");
  EXPECT_EQ(state_.cursor, -1);
}

TEST_F(CommandListTest, StartFormsFillTheState) {
  static const CommandItem items[] = {{-1, -4}};
  Start(kActorNormal, items);
  EXPECT_EQ(state_.list, items);
  EXPECT_EQ(state_.position, -1);
  EXPECT_EQ(state_.character, 4);
  EXPECT_EQ(state_.cursor, -1);
  EXPECT_EQ(state_.ended, 0);
  EXPECT_EQ(state_.wait, 1);
  EXPECT_EQ(state_.mode, kCmdCharacter);
  Start(kCaster, items);
  EXPECT_EQ(state_.position, -1);
  EXPECT_EQ(state_.character, 4);
  EXPECT_EQ(state_.object, BattleContextActorObject(0));
  EXPECT_EQ(state_.mode, kCmdActorSet1);
  Start(kActorAlt, items);
  EXPECT_EQ(state_.mode, kCmdActor);
  EXPECT_EQ(state_.object, Battle.casterObject);
  CommandListBind(items);
  EXPECT_EQ(GlobalCommandList.position, -1);
  EXPECT_EQ(GlobalCommandList.character, 4);
  EXPECT_EQ(CommandListStepGlobal(), 1);
  EXPECT_EQ(CommandListStepGlobal(), 1);
}

TEST_F(CommandListTest, ListValueOnTargetsAboveTheCharacterRange) {
  static const CommandItem items[] = {{-1, -4}};
  host::World w;
  w.battle.targets = {40};
  Bind(w);
  BattleContextSetup(w.effect.handle);
  host().ClearEvents();
  ActorApplyListValue(0, -1);
  EXPECT_EQ(Args("ActorSetMotionRate"), std::vector<std::string>{"[\"actor:40\",-1]"})
      << "normal mode, character 40: object form, the value as it is";
  (void)items;
}

}  // namespace
}  // namespace fxtest
