// Command lists: every special value and type, in the three modes, with the
// host calls each step makes and the call on which the list goes on.
#include <string>
#include <vector>

#include "fxlib/command_list.h"
#include "tests/common/fx_fixture.h"

namespace fxtest {
namespace {

// Runs command lists against a simulated host and compares what each step returns and which host
// calls it makes. A test binds a world and starts a list on the fixture's state, or binds the
// global list, then steps it once per frame. The start form decides whether the list drives a
// character through the Character calls or an actor object through the Actor calls. The start has
// to come before the first step, because it sets up the battle context and puts the list's cursor
// before its first item.
enum StartForm { kActorNormal, kActorAlt, kCaster };

struct ListCase {
  const char* what;
  StartForm form;
  // Each item is a pair. A first number of 0 or more is a motion, -1 is none, and -2 to -5 are
  // special actions. The second is the argument of -2 and -3, and otherwise says how the list goes
  // on: 0 and -2 wait for the motion, -7 repeats, and -1, -3, -4, -5 and -6 end it. Other numbers
  // are frames taken from the low 16 bits, so 65538 and -65534 both mean 2: read in call 1, next
  // item in call 3.
  std::vector<CommandItem> items;
  // Has to equal the size of expect, since the results are compared as whole vectors. Where it
  // runs one call past the end, the last entry "1:" shows that an ended list keeps returning 1 and
  // calls nothing.
  int calls;
  // Per call (frame = call number): the list's result and the host calls
  // it made ("Name args", motion-poll and actor-object calls shortened to
  // their names).
  std::vector<std::string> expect;
};
// GoogleTest finds this overload by the argument's type and prints the case's name instead of its
// raw bytes.
void PrintTo(const ListCase& c, std::ostream* os) { *os << c.what; }

class CommandListTest : public FxTest {
 protected:
  // Overwrites the caster, the targets and the motion lengths in w, so a caller's own values for
  // these are lost. The list is kept by address, so items must outlive the steps; the tests below
  // use static arrays for this.
  void Start(StartForm form, const CommandItem* items, host::World w = {}) {
    w.battle.caster = 4;
    w.battle.targets = {7};
    w.characters.motion_frames = 3;
    // The lengths are counted from the frame a motion starts in: started in frame 1, a motion of 3
    // frames is done at the poll in frame 4, and motion 176 with 5 frames at the poll in frame 6.
    w.characters.motion_frames_by_motion[176] = 5;
    Bind(w);
    BattleContextSetup(w.effect.handle);
    // Runs on top of the normal setup, after which the caster's object appears in the calls as
    // alt:4 instead of actor:4.
    if (form == kActorAlt) BattleContextSetupAlt();
    // Drops the calls made by the setup, so that the log holds the list's own.
    host().ClearEvents();
    if (form == kCaster)
      CommandListStartCaster(0, &state_, items);
    else
      CommandListStartActor(-1, &state_, items);
  }
  // One step in frame `frame`, described as "result: call call ...".
  std::string Step(int frame) {
    // The frame is set before the step because the motion polls inside it depend on the current
    // frame.
    host().SetFrame(frame);
    // Remembers the end of the log, so the loop below picks up just this step's calls.
    Mark();
    int r = CommandListStep(&state_);
    std::string s = std::to_string(r) + ":";
    const auto& ev = host().Events();
    for (size_t i = mark_; i < ev.size(); ++i) {
      std::string name(host::Routines()[ev[i].routine].name);
      s += " " + name;
      // These calls get their arguments appended as JSON, which tells apart the character, object,
      // motion or value used. The others appear as a bare name, which keeps the expected strings
      // short.
      if (name == "CharacterStartMotion" || name == "CharacterSetState" || name == "CharacterSetMotionSpeed" ||
          name == "ActorStartMotion" || name == "ActorStartMotionInSet" || name == "ActorSetMotionFrame" ||
          name == "ActorSetMotionRate" || name == "ActorRefresh")
        s += ev[i].Json();
    }
    return s;
  }
  // Starts zeroed and may be started again within one test; each Start fills it anew.
  CommandListState state_{};
};

class Lists : public CommandListTest, public ::testing::WithParamInterface<ListCase> {};

TEST_P(Lists, StepAsTheItemsSay) {
  const ListCase& c = GetParam();
  Start(c.form, c.items.data());
  std::vector<std::string> got;
  // Frames begin at 1 and rise by one per call, so entry i of expect belongs to frame i + 1.
  for (int f = 1; f <= c.calls; ++f) got.push_back(Step(f));
  EXPECT_EQ(got, c.expect) << c.what;
}

// In the default world: caster 4 (actor "actor:4"), target position 0 is
// character 7; motions run 3 frames, motion 176 runs 5.
INSTANTIATE_TEST_SUITE_P(
    Items, Lists,
    ::testing::Values(
        ListCase{.what = "frame 0, then a motion that ends the list", .form = kActorNormal,
                 .items = {{-3, 0}, {189, -4}}, .calls = 2,
                 .expect = {"1: ActorSetMotionFrame[\"actor:4\",0] CharacterStartMotion[4,189]", "1:"}},
        ListCase{.what = "motion to its end, a frame wait, then a repeating motion", .form = kActorNormal,
                 .items = {{176, -2}, {177, 2}, {16, -7}}, .calls = 13,
                 .expect = {"0: CharacterStartMotion[4,176]", "0: CharacterMotionDone", "0: CharacterMotionDone",
                            "0: CharacterMotionDone", "0: CharacterMotionDone",
                            "0: CharacterMotionDone CharacterStartMotion[4,177]", "0:",
                            "0: CharacterStartMotion[4,16]", "0:", "0:", "0: CharacterStartMotion[4,16]", "0:", "0:"}},
        ListCase{.what = "type 0 waits for the motion like -2", .form = kActorNormal, .items = {{20, 0}, {21, -4}},
                 .calls = 5,
                 .expect = {"0: CharacterStartMotion[4,20]", "0: CharacterMotionDone", "0: CharacterMotionDone",
                            "1: CharacterMotionDone CharacterStartMotion[4,21]", "1:"}},
        ListCase{.what = "frame counts keep their low 16 bits", .form = kActorNormal,
                 .items = {{-1, 65536 + 2}, {-1, -4}}, .calls = 3,
                 .expect = {"0:", "0:", "1:"}},
        ListCase{.what = "below -7 counts as frames", .form = kActorNormal, .items = {{-1, -65536 + 2}, {-1, -4}},
                 .calls = 3, .expect = {"0:", "0:", "1:"}},
        ListCase{.what = "value -2 sets the speed and reads on", .form = kActorNormal,
                 .items = {{-2, 0}, {-2, 256}, {-1, -4}}, .calls = 1,
                 .expect = {"1: CharacterSetMotionSpeed[4,0] CharacterSetMotionSpeed[4,256]"}},
        ListCase{.what = "value -4 refreshes the position's actor", .form = kActorNormal, .items = {{-4, 0}, {-1, -4}},
                 .calls = 1,
                 .expect = {"1: ActorRefresh[\"actor:4\"]"}},
        ListCase{.what = "value -5 ends the actions", .form = kActorNormal, .items = {{-5, -4}}, .calls = 1,
                 .expect = {"1: ActorActionsEnd"}},
        ListCase{.what = "end with state 0", .form = kActorNormal, .items = {{-1, -1}}, .calls = 1,
                 .expect = {"1: CharacterSetState[4,0]"}},
        ListCase{.what = "end with state 1", .form = kActorNormal, .items = {{-1, -3}}, .calls = 1,
                 .expect = {"1: CharacterSetState[4,1]"}},
        ListCase{.what = "end with state 3", .form = kActorNormal, .items = {{-1, -5}}, .calls = 1,
                 .expect = {"1: CharacterSetState[4,3]"}},
        ListCase{.what = "end with state 2", .form = kActorNormal, .items = {{-1, -6}}, .calls = 1,
                 .expect = {"1: CharacterSetState[4,2]"}},
        ListCase{.what = "repeat of no motion waits one frame", .form = kActorNormal, .items = {{-1, -7}}, .calls = 3,
                 .expect = {"0:", "0:", "0:"}},
        ListCase{.what = "actor mode: reset, start, end; waits poll the actor", .form = kActorAlt,
                 .items = {{30, -2}, {31, -1}}, .calls = 5,
                 .expect = {"0: ActorResetMotion ActorStartMotion[\"alt:4\",30] ActorGetMotionEnd",
                            "0: ActorIsMotionPlaying",
                            "0: ActorIsMotionPlaying",
                            "1: ActorIsMotionPlaying ActorResetMotion ActorStartMotion[\"alt:4\",31] ActorGetMotionEnd",
                            "1:"}},
        ListCase{.what = "actor mode: value -2 is the object's rate, negative as 256", .form = kActorAlt,
                 .items = {{-2, -1}, {-1, -4}}, .calls = 1,
                 .expect = {"1: ActorSetMotionRate[\"alt:4\",256]"}},
        ListCase{.what = "caster form: motions in set 1 on the position's object, -4 and -2 on the caster",
                 .form = kCaster,
                 .items = {{-4, 0}, {-2, 0}, {40, -3}}, .calls = 1,
                 .expect = {"1: ActorRefresh[\"actor:4\"] CharacterSetMotionSpeed[4,0] ActorResetMotion "
                            "ActorStartMotionInSet[\"actor:7\",1,40] ActorGetMotionEnd"}},
        ListCase{.what = "caster form: -3 rewinds the position's object", .form = kCaster,
                 .items = {{-3, 0}, {-1, -4}}, .calls = 1,
                 .expect = {"1: ActorSetMotionFrame[\"actor:7\",0]"}}));

TEST_F(CommandListTest, RepeatWithoutAPositiveLengthStartsMotion16) {
  // A repeat does not poll for the motion's end. It waits for the number of frames that
  // CharacterStartMotion returned, so the overrides below control the timing directly.
  static const CommandItem items[] = {{50, -7}};
  Start(kActorNormal, items);
  int calls = 0;
  // Motion 50 reports length 0, so motion 16 is started in its place and its 2 frames become the
  // wait: started in step 1, quiet in step 2, started again in step 3.
  host().Override<host::Routine::CharacterStartMotion>(
      [&](const host::args::CharacterStartMotion& a) { return a.motion == 16 ? 2 : 0; });
  EXPECT_EQ(Step(1), "0: CharacterStartMotion[4,50] CharacterStartMotion[4,16]");
  EXPECT_EQ(Step(2), "0:");
  EXPECT_EQ(Step(3), "0: CharacterStartMotion[4,50] CharacterStartMotion[4,16]");
  host().Override<host::Routine::CharacterStartMotion>([&](const auto&) {
    ++calls;
    return -1;
  });
  // Still the second of the 2 frames obtained in step 3, so the new override is not reached until
  // step 5.
  EXPECT_EQ(Step(4), "0:");
  // Both starts now return -1. The wait is raised to one frame, so step 6 starts the pair again
  // instead of stalling on a negative count.
  EXPECT_EQ(Step(5), "0: CharacterStartMotion[4,50] CharacterStartMotion[4,16]") << "at least one frame";
  EXPECT_EQ(Step(6), "0: CharacterStartMotion[4,50] CharacterStartMotion[4,16]");
  // The repeat puts the cursor back before its item, here to the same -1 a fresh list has, so the
  // next read finds item 0 again.
  EXPECT_EQ(state_.cursor, -1);
}

TEST_F(CommandListTest, StartFormsFillTheState) {
  static const CommandItem items[] = {{-1, -4}};
  Start(kActorNormal, items);
  EXPECT_EQ(state_.list, items);
  EXPECT_EQ(state_.position, -1);
  EXPECT_EQ(state_.character, 4);
  // The cursor stands before the first item and the wait is 1, so the first step uses up the wait,
  // moves to item 0 and carries it out in the same call.
  EXPECT_EQ(state_.cursor, -1);
  EXPECT_EQ(state_.ended, 0);
  EXPECT_EQ(state_.wait, 1);
  EXPECT_EQ(state_.mode, kCmdCharacter);
  Start(kCaster, items);
  // The 0 passed to the caster form selects the object, here the first target's; position and
  // character stay those of the caster.
  EXPECT_EQ(state_.position, -1);
  EXPECT_EQ(state_.character, 4);
  EXPECT_EQ(state_.object, BattleContextActorObject(0));
  EXPECT_EQ(state_.mode, kCmdActorSet1);
  Start(kActorAlt, items);
  EXPECT_EQ(state_.mode, kCmdActor);
  EXPECT_EQ(state_.object, Battle.casterObject);
  // Takes just the items; character 4 comes from the world that Start bound.
  CommandListBind(items);
  EXPECT_EQ(GlobalCommandList.position, -1);
  EXPECT_EQ(GlobalCommandList.character, 4);
  EXPECT_EQ(CommandListStepGlobal(), 1);
  EXPECT_EQ(CommandListStepGlobal(), 1);
}

// The global list ends at once in both modes; only a battle character's
// list leaves the character in the state.
TEST_F(CommandListTest, EffectActorSetStateEndsTheGlobalList) {
  // The first item waits on motion 176, so the list is still running when the state is set. The
  // second would end it without setting a character state, so a state seen below comes from
  // EffectActorSetState.
  static const CommandItem items[] = {{176, -2}, {-1, -4}};
  for (uint16_t mode : {kCmdCharacter, kCmdActorSet1}) {
    Start(kActorNormal, items);
    CommandListBind(items);
    // Set after the bind, so that both modes run on an otherwise equally prepared list.
    GlobalCommandList.mode = mode;
    ASSERT_EQ(CommandListStepGlobal(), 0);
    // Placed after the first step, so the motion it started is not counted among the calls checked
    // below.
    Mark();
    EffectActorSetState(2);
    EXPECT_EQ(GlobalCommandList.ended, 1) << mode;
    EXPECT_EQ(CommandListStepGlobal(), 1) << mode;
    if (mode == kCmdCharacter) {
      EXPECT_EQ(CallsSinceMark(), std::vector<std::string>{"CharacterSetState"});
      EXPECT_EQ(host().world().characters.character_state[4], 2);
    } else {
      EXPECT_TRUE(CallsSinceMark().empty()) << "no character state in model mode 2";
    }
  }
}

TEST_F(CommandListTest, ListValueOnTargetsAboveTheCharacterRange) {
  static const CommandItem items[] = {{-1, -4}};
  host::World w;
  w.battle.targets = {40};
  Bind(w);
  BattleContextSetup(w.effect.handle);
  host().ClearEvents();
  // Applies the value directly, without a list. In actor mode a list's value -2 turned -1 into
  // 256; here -1 reaches the host unchanged.
  ActorApplyListValue(0, -1);
  EXPECT_EQ(Args("ActorSetMotionRate"), std::vector<std::string>{"[\"actor:40\",-1]"})
      << "normal mode, character 40: object form, the value as it is";
  (void)items;
}

}  // namespace
}  // namespace fxtest
