// The host-action opcodes: every opcode 13 to 48 and 50 to 52 on a small
// script (the instruction, a marker native, the end), with the host calls it
// makes and the records it writes; the script goes on right after each
// instruction in the same call. Then the forms that depend on the actor
// mode, on the scene and on whether an instance is still listed, the
// current camera track, and camera opcodes that name no track.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "frame/resource_package.h"
#include "fxlib/camera_track.h"
#include "fxlib/command_list.h"
#include "fxlib/script_writer.h"
#include "host/host.h"
#include "tests/common/fx_fixture.h"

namespace fxtest {
namespace {

// The image size is computed from these counts at compile time, as it is a template argument
// below. Kind 6 gets three items and kind 9 two, so the tests may ask for indices 0 to 2 and 0 to
// 1.
constexpr PackageComposition kOps = PackageCounts({{6, 3}, {9, 2}});
constinit ResourcePackageImage<PackageSize(kOps)> OpsPackage = {};

int marks = 0;
// Runs as the instruction after the one under test. An interpreter that advanced by a wrong size
// would not land on it, so the count checks the size as well as the opcode.
int Marker(ScriptContext*) {
  ++marks;
  return 0;
}

// Script operands are 32-bit words that hold absolute addresses, so this loses nothing only where
// pointers are four bytes wide.
uint32_t W(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }
// Fixed point with 4096 as 1.0: 0.5 becomes 2048. Going through int32_t keeps negative values
// defined, as a negative double may not be cast straight to an unsigned type; -0.5 becomes -2048,
// or 0xfffff800.
uint32_t Fx(double v) { return static_cast<uint32_t>(static_cast<int32_t>(v * 4096.0)); }

class OpsTest : public FxTest {
 protected:
  // The package, the camera tracks and the marker count are globals that outlive a test, so each
  // test rebuilds them here. The base set-up comes first because the battle context takes its
  // effect handle from the host.
  void SetUp() override {
    FxTest::SetUp();
    OpsPackage = BuildResourcePackage<PackageSize(kOps)>(kOps);
    Host::ResourcePackagePrepare(&OpsPackage);
    BattleContextSetup(host().world().effect.handle);
    CameraTrackReset();
    marks = 0;
  }

  // Runs one instruction followed by the marker and the end; the calls it
  // made, as "Name[args]".
  std::vector<std::string> Run(ScriptOp op, int32_t argument, std::vector<uint32_t> operands) {
    const int code = static_cast<int>(op);
    // The size table counts bytes and includes the four-byte head: SoundPlay has size 12, so (12 -
    // 4) / 4 = 2 operands. A wrong operand list would put the marker in the wrong place.
    EXPECT_EQ(operands.size(), static_cast<size_t>((kScriptOpSize[code] - 4) / 4)) << kScriptOpName[code];
    words_.assign(1, ScriptWord{});
    // The argument is cut to 16 bits, so -1 is stored as 0xffff. Some opcodes read that as the
    // signed actor position -1, the camera ones as the current track.
    words_[0].head = {static_cast<uint16_t>(code), static_cast<uint16_t>(argument)};
    for (uint32_t o : operands) words_.emplace_back().u = o;
    words_.emplace_back().head = {7, 0};
    words_.emplace_back().native = &Marker;
    words_.emplace_back().head = {12, 0};
    ScriptContext c{};
    // The context points straight into the vector, so it may start only once all words are added;
    // a later emplace_back could move them.
    ScriptStart(&c, words_.data());
    marks = 0;
    // Only events from here on are collected. Host calls that a test makes itself, before or after
    // the run, stay out of the list.
    const size_t from = host().Events().size();
    EXPECT_EQ(ScriptVmRun(&c), 1);
    // Exactly one marker: zero means that the script stopped, waited or jumped away, and more than
    // one that it ran the marker again.
    EXPECT_EQ(marks, 1) << kScriptOpName[code] << " did not go on with the next instruction";
    last_ = c;
    std::vector<std::string> out;
    const auto& ev = host().Events();
    for (size_t i = from; i < ev.size(); ++i)
      if (ev[i].kind == host::Event::HostCall)
        out.push_back(std::string(host::Routines()[ev[i].routine].name) + ev[i].Json());
    return out;
  }
  // The host's text for an address, in the form in which the recorded calls show it, so that
  // expected calls can be built from pointers.
  std::string D(const void* p) { return host().Describe(W(p)); }
  std::string Item(int kind, int index) { return D(Host::ResourceGetItem(&OpsPackage, kind, index)); }
  using Calls = std::vector<std::string>;

  // Kept as a member so that the words outlive Run, because the context saved from it still points
  // into them.
  std::vector<ScriptWord> words_;
  ScriptContext last_{};
};

TEST_F(OpsTest, CommandLists) {
  CommandListState s{};
  const CommandItem list[] = {{5, kCmdEnd}};
  EXPECT_EQ(Run(ScriptOp::CommandListActor, 0, {W(&s), W(list)}), Calls{"CharacterGetActor[1]"});
  EXPECT_EQ(s.list, list);
  EXPECT_EQ(s.position, 0);
  // Position 0 is the first target, which has character index 1 in this fixture; the caster is
  // position -1 with index 0.
  EXPECT_EQ(s.character, 1);
  EXPECT_EQ(s.mode, kCmdCharacter);
  EXPECT_EQ(s.wait, 1);
  // The caster form: the list runs on the caster's index with the object of
  // the position given, in mode 2.
  s = CommandListState{};
  EXPECT_EQ(Run(ScriptOp::CommandListCaster, 1, {W(&s), W(list)}), Calls{});
  EXPECT_EQ(s.position, -1);
  EXPECT_EQ(s.character, 0);
  EXPECT_EQ(s.object, BattleContextActorObject(1));
  EXPECT_EQ(s.mode, kCmdActorSet1);
  EXPECT_EQ(s.cursor, -1);
  // A family that sets the caster form itself gets the same state.
  ScriptCasterListStart = &CommandListStartCaster;
  // Starts zeroed like the other state and gets the same operands, so fields that the start
  // routine leaves alone compare equal too.
  CommandListState t{};
  Run(ScriptOp::CommandListCaster, 1, {W(&t), W(list)});
  EXPECT_EQ(std::memcmp(&s, &t, sizeof s), 0);
}

TEST_F(OpsTest, ResourcesSoundsAndScene) {
  const std::string pkg = D(&OpsPackage);
  // Halves puts its first value in the low 16 bits and the second in the high ones; here they
  // reach the host as the two ends of the range, in that order.
  EXPECT_EQ(Run(ScriptOp::PackageLoad, 0, {W(&OpsPackage), script::Halves(3, 9)}),
            Calls{"ResourceLoadRange[" + pkg + ",3,9,1]"});
  // The poll flushes only while the group reports busy. The override fixes the answer, first 1 and
  // then 0, so that both paths run whatever the host's own state is.
  host().Override<host::Routine::ResourceGroupBusy2>([](const auto&) { return 1; });
  EXPECT_EQ(Run(ScriptOp::HostPoll, 0, {}), (Calls{"ResourceGroupBusy2[1]", "ResourceGroupFlush[1]"}));
  host().Override<host::Routine::ResourceGroupBusy2>([](const auto&) { return 0; });
  EXPECT_EQ(Run(ScriptOp::HostPoll, 0, {}), Calls{"ResourceGroupBusy2[1]"});

  EXPECT_EQ(Run(ScriptOp::SoundPlay, 2, {W(&OpsPackage), script::Halves(64, 256)}),
            (Calls{"ResourceGetItem[" + pkg + ",6,2]", "SoundPlay[" + Item(6, 2) + ",64,256]"}));
  // The low half 0xfff8 must arrive as -8 and the high half 0xffff as -1. Only the second call is
  // compared, as the item lookup before it is covered above.
  EXPECT_EQ(Run(ScriptOp::SoundPlay, 1, {W(&OpsPackage), script::Halves(-8, -1)})[1],
            "SoundPlay[" + Item(6, 1) + ",-8,-1]") << "signed halves";
  EXPECT_EQ(Run(ScriptOp::ItemBind, 1, {W(&OpsPackage), 3}),
            (Calls{"ResourceGetItem[" + pkg + ",6,1]", "SoundBankLoad[" + Item(6, 1) + ",3,1]"}));
  // The same instruction twice: the first run finds the group busy and stops it, the second finds
  // it idle and only asks. The pair depends on the sound calls made earlier in this test and on
  // its own order.
  EXPECT_EQ(Run(ScriptOp::ItemUnbind, 0, {}), (Calls{"SoundGroupBusy[1]", "SoundGroupStop[1]"}));
  EXPECT_EQ(Run(ScriptOp::ItemUnbind, 0, {}), Calls{"SoundGroupBusy[1]"});
  EXPECT_EQ(Run(ScriptOp::Cue, 1, {W(&OpsPackage), 2}),
            (Calls{"ResourceGetItem[" + pkg + ",9,1]", "ResourceItemInstall[7,2," + Item(9, 1) + "]"}));

  // As a signed 16-bit number 40000 would be -25536. This opcode reads its argument unsigned,
  // unlike those that take an actor position.
  EXPECT_EQ(Run(ScriptOp::SetHostValue, 40000, {}), Calls{"EffectScalarSet[40000]"}) << "unsigned";
  // The operand is passed on as it stands, without the division by 4096 that the fixed-point
  // operands get: 0x20000 is 131072.
  EXPECT_EQ(Run(ScriptOp::HostChannel, 1, {0x20000}), Calls{"SceneSetDistance[1,131072]"});
  // The operand selects the action and is no mask: 1 sets flag 1, and 2 clears that same flag.
  EXPECT_EQ(Run(ScriptOp::RenderMode, 0, {1}), Calls{"SceneFlagsSet[1]"});
  EXPECT_EQ(Run(ScriptOp::RenderMode, 0, {2}), Calls{"SceneFlagsClear[1]"});
}

TEST_F(OpsTest, Instances) {
  UseFakePrograms();
  // The instance is a local that the manager lists by address, so it must be released before the
  // test returns; the first release below does that.
  PppInstance p{};
  PppInstanceCreate(&p, 1.0f, 0, 0);
  ASSERT_EQ(EffectPppManager.instances.count, 1);
  // Argument 1 sets the paused flag and 2 takes it away. Both only change the instance's flags, so
  // no host call appears.
  EXPECT_EQ(Run(ScriptOp::PppPause, 1, {W(&p)}), Calls{});
  EXPECT_EQ(p.flags, kPppLive | kPppPaused);
  Run(ScriptOp::PppPause, 2, {W(&p)});
  EXPECT_EQ(p.flags, kPppLive);
  *CurrentPppManager = nullptr;
  // The current manager was set to null just before, so the check below proves that the
  // instruction installs the manager from its first operand.
  EXPECT_EQ(Run(ScriptOp::PppRelease, 0, {W(&EffectPppManager), W(&p)}), Calls{"PppInstanceRelease[" + D(&p) + "]"});
  EXPECT_EQ(p.flags, 0);
  EXPECT_EQ(*CurrentPppManager, &EffectPppManager);
  EXPECT_EQ(EffectPppManager.instances.count, 0);
  // An instance no longer listed (it ended and was released) is left alone.
  p.flags = kPppLive;
  // The live flag was put back by hand. The instance is no longer in the list, so a release that
  // trusted the flag alone would clear it and make a host call.
  EXPECT_EQ(Run(ScriptOp::PppRelease, 0, {W(&EffectPppManager), W(&p)}), Calls{});
  EXPECT_EQ(p.flags, kPppLive);
}

TEST_F(OpsTest, VisibilityByActorMode) {
  // Taken before the switch to the alternate mode, because the same position gives another object
  // afterwards.
  const std::string caster = D(BattleContextActorObject(-1)), first = D(BattleContextActorObject(0));
  EXPECT_EQ(Run(ScriptOp::ActorSetVisible, -1, {0}), Calls{"CharacterSetVisible[0,0]"});
  EXPECT_EQ(Run(ScriptOp::ActorSetVisible, 0, {1}), Calls{"CharacterSetVisible[1,1]"});
  // This opcode addresses the actor by its object even in the normal mode, while ActorSetVisible
  // uses the character index there.
  EXPECT_EQ(Run(ScriptOp::ActorModelFlag, 0, {1}), Calls{"ActorSetHidden[" + first + ",1]"});
  EXPECT_EQ(Run(ScriptOp::TargetsSetVisible, 0, {0}),
            (Calls{"CharacterSetVisible[1,0]", "CharacterSetVisible[2,0]", "CharacterSetVisible[3,0]"}));
  // The caster is on side A (list 9): the group is list 9.
  Calls group = Run(ScriptOp::GroupSetVisible, 0, {1});
  EXPECT_EQ(group, (Calls{"CharacterIsSideA[0]", "BattleGetCharacterList[9,\"stk\"]", "CharacterSetVisible[0,1]"}));
  Calls except = Run(ScriptOp::GroupSetVisibleExceptCaster, 0, {0});
  EXPECT_EQ(except.back(), "CharacterSetVisible[3,0]");
  // The last call alone would not show a call for the caster made earlier in the list; the count
  // does.
  EXPECT_EQ(except.size(), 5u) << "list 11 without the caster";
  Calls listed = Run(ScriptOp::ListSetVisible, 0, {0});
  EXPECT_EQ(listed, (Calls{"BattleGetCharacterList[9,\"stk\"]", "CharacterSetVisible[0,0]"}));
  // The alternate actor mode: objects, with the opposite sense of the flag.
  BattleContextSetupAlt();
  const std::string alt = D(BattleContextActorObject(-1));
  EXPECT_NE(alt, caster);
  // Operand 0 means not visible, so the hidden flag passed to the host is 1; in this mode the
  // value is inverted on the way.
  EXPECT_EQ(Run(ScriptOp::ActorSetVisible, -1, {0}), Calls{"ActorSetHidden[" + alt + ",1]"});
  EXPECT_EQ(Run(ScriptOp::ActorSetVisible, -1, {1}), Calls{"ActorSetHidden[" + alt + ",0]"});
}

TEST_F(OpsTest, SceneListDecidesTheGroupHiding) {
  // With this scene id the instruction only asks for the scene and hides nobody. The second id
  // takes the other path and ends with character 0 hidden.
  host().world().scene.scene_id = 0x2370000;
  EXPECT_EQ(Run(ScriptOp::GroupHideUnlessListed, 0, {}), Calls{"BattleGetSceneId[]"});
  host().world().scene.scene_id = 0x24a0000;
  Calls c = Run(ScriptOp::GroupHideUnlessListed, 0, {});
  EXPECT_EQ(c.back(), "CharacterSetVisible[0,0]");
}

TEST_F(OpsTest, ActorActions) {
  const std::string first = D(BattleContextActorObject(0));
  // The three scales are fixed point and reach the host as floats, 2048 as 0.5 for example, while
  // the last operand stays a whole number.
  EXPECT_EQ(Run(ScriptOp::ActorColorFade, 0, {Fx(0.5), Fx(1.0), Fx(0.25), 10}),
            Calls{"ActorSetColorScale[" + first + ",0.5,1,0.25,10]"});
  EXPECT_EQ(Run(ScriptOp::ActorScaledValue, 0, {Fx(1.0), 0}), Calls{"CharacterFade[1,1,0]"}) << "full opacity at once";
  EXPECT_EQ(Run(ScriptOp::ActorScaledValue, -1, {Fx(-0.5), 20}), Calls{"CharacterFade[0,-0.5,20]"});
  // The lock state is set in both directions; the operand then decides the second call, 1 for the
  // lock and 0 for the reset.
  EXPECT_EQ(Run(ScriptOp::ActorSwitch, 0, {1}), (Calls{"ActorSetLockState[" + first + ",1]", "ActorLock[" + first + "]"}));
  EXPECT_EQ(Run(ScriptOp::ActorSwitch, 0, {0}),
            (Calls{"ActorSetLockState[" + first + ",0]", "ActorReset[" + first + "]"}));
  EXPECT_EQ(Run(ScriptOp::ActorParam, 1, {7}), Calls{"CharacterSetDrawParam[2,7]"});
  EXPECT_EQ(Run(ScriptOp::ActorCallA, 0, {}), Calls{"ModelActivate[" + first + "]"});
  EXPECT_EQ(Run(ScriptOp::ActorCallB, 0, {}), Calls{"ActorHide[" + first + "]"});
  BattleContextSetupAlt();
  const std::string alt = D(BattleContextActorObject(0));
  // The same opcode as above, but in the alternate mode the fade goes to the actor's object
  // through another host routine, with the value still converted: 1024 / 4096 = 0.25.
  EXPECT_EQ(Run(ScriptOp::ActorScaledValue, 0, {Fx(0.25), 5}), Calls{"ActorFadeTo[" + alt + ",0.25,5]"});
}

TEST_F(OpsTest, CameraPointsAndSelection) {
  const float fov = 640.0f, roll = -0.5f, eye[3] = {1, 2, 3}, target[3] = {4, 5, 6};
  // The eye operand points to three floats only. This value shows whether the copy runs on into
  // the fourth component.
  CameraTracks.tracks[2].eye.w = 9.0f;
  EXPECT_EQ(Run(ScriptOp::CameraSelect, 2, {}), Calls{});
  EXPECT_EQ(CameraTracks.current, 2);
  EXPECT_EQ(CameraTracks.tracks[2].active, 1);
  // These operands are addresses of floats, not fixed-point numbers. Argument 0xffff stands for
  // the current track, which the select above made track 2.
  Run(ScriptOp::CameraSetFov, 0xffff, {W(&fov)});
  Run(ScriptOp::CameraSetRoll, 0xffff, {W(&roll)});
  Run(ScriptOp::CameraSetEye, 0xffff, {W(eye)});
  // Names track 1 outright while track 2 is current, so an explicit number must win over the
  // selection.
  Run(ScriptOp::CameraSetTarget, 1, {W(target)});
  const CameraTrack& t = CameraTracks.tracks[2];
  EXPECT_EQ(t.fov, 640.0f);
  EXPECT_EQ(t.roll, -0.5f);
  EXPECT_EQ(t.eye.x, 1.0f);
  EXPECT_EQ(t.eye.z, 3.0f);
  EXPECT_EQ(t.eye.w, 9.0f) << "w unchanged";
  EXPECT_EQ(CameraTracks.tracks[1].target.y, 5.0f);
  // Selecting another track takes the active flag from the current one.
  Run(ScriptOp::CameraSelect, 0, {});
  EXPECT_EQ(CameraTracks.tracks[2].active, 0);
  EXPECT_EQ(CameraTracks.tracks[0].active, 1);
  EXPECT_EQ(CameraTracks.current, 0);
}

TEST_F(OpsTest, CameraChannels) {
  // Only the addresses and counts stored in the channels are checked. The tracks are never stepped
  // in this test, so the contents of the keys do not matter.
  const float keys[6] = {}, weights[5] = {};
  CameraTrack& t = CameraTracks.tracks[1];
  CameraTracks.current = 1;
  // The first operand picks the channel, 0 for the eye and 1 for the target; then come the keys,
  // their count and the frames per key. Two keys of 10 frames give 20 frames, and the step is 1 /
  // 10, so t covers one key at a time.
  Run(ScriptOp::CameraPath, 0xffff, {0, W(keys), 2, 10});
  EXPECT_EQ(t.eyeChannel.keys, keys);
  EXPECT_EQ(t.eyeChannel.keyCount, 2);
  EXPECT_EQ(t.eyeChannel.frames, 20);
  EXPECT_EQ(t.eyeChannel.step, 0.1f);
  EXPECT_EQ(t.eyeChannel.t, 0.0f);
  EXPECT_EQ(t.eyeChannel.mode, kChannelPath);
  Run(ScriptOp::CameraOrbit, 1, {1, W(keys), 3, 4});
  EXPECT_EQ(t.targetChannel.mode, kChannelOrbit);
  EXPECT_EQ(t.targetChannel.reference, &t.eye) << "the target orbits the eye";
  EXPECT_EQ(t.targetChannel.frames, 12);
  EXPECT_EQ(t.targetChannel.step, 0.25f);
  // With channel 0 the roles swap: the eye orbits the target. One key of one frame gives a length
  // of 1.
  Run(ScriptOp::CameraOrbit, 1, {0, W(keys), 1, 1});
  EXPECT_EQ(t.eyeChannel.reference, &t.target);
  EXPECT_EQ(t.eyeChannel.frames, 1);
  // The eased forms take a weight table after the keys, and their step divides by the whole
  // length: 2 * 8 = 16 frames, so 1 / 16 instead of the 1 / 8 of the plain path.
  Run(ScriptOp::CameraPathEased, 1, {1, W(keys), W(weights), 2, 8});
  EXPECT_EQ(t.targetChannel.mode, kChannelPathEased);
  EXPECT_EQ(t.targetChannel.weights, weights);
  EXPECT_EQ(t.targetChannel.frames, 16);
  EXPECT_EQ(t.targetChannel.step, 1.0f / 16.0f) << "t runs from 0 to 1";
  // Again the whole length counts: 2 * 5 = 10 frames and a step of 1 / 10, where a step for each
  // key would be 1 / 5.
  Run(ScriptOp::CameraOrbitEased, 1, {0, W(keys), W(weights), 2, 5});
  EXPECT_EQ(t.eyeChannel.mode, kChannelOrbitEased);
  EXPECT_EQ(t.eyeChannel.reference, &t.target);
  EXPECT_EQ(t.eyeChannel.step, 0.1f);
  // The curves step by key like the plain path: 3 * 4 = 12 frames with a step of 1 / 4.
  Run(ScriptOp::CameraRollCurve, 1, {W(keys), 3, 4});
  EXPECT_EQ(t.rollChannel.mode, 2);
  EXPECT_EQ(t.rollChannel.frames, 12);
  EXPECT_EQ(t.rollChannel.step, 0.25f);
  Run(ScriptOp::CameraFovCurve, 1, {W(keys), 2, 2});
  EXPECT_EQ(t.fovChannel.mode, 1);
  EXPECT_EQ(t.fovChannel.keyCount, 2);
  EXPECT_EQ(t.fovChannel.frames, 4);
  // The ranges are fixed point, 8192 for 2.0. The two counts share one word, the eye's in the low
  // half and the target's in the high half.
  Run(ScriptOp::CameraShakeOn, 1, {Fx(2.0), Fx(0.5), script::Halves(3, 5)});
  EXPECT_EQ(t.shakeEyeRange, 2.0f);
  EXPECT_EQ(t.shakeTargetRange, 0.5f);
  EXPECT_EQ(t.shakeEyeCount, 3);
  EXPECT_EQ(t.shakeTargetCount, 5);
  EXPECT_EQ(t.shakeOn, 1);
  Run(ScriptOp::CameraShakeOff, 0xffff, {});
  EXPECT_EQ(t.shakeOn, 0);
}

TEST_F(OpsTest, OneKeyPathArrivesAfterOneFrame) {
  const float key[3] = {7, 8, 9};
  // The track is made active by hand, as no select instruction runs here. One key of one frame
  // means a length of 1, so a single step must reach the key and leave the channel idle.
  CameraTracks.tracks[0].active = 1;
  Run(ScriptOp::CameraPath, 0, {1, W(key), 1, 1});
  CameraTrackStep();
  EXPECT_EQ(CameraTracks.tracks[0].target.y, 8.0f);
  EXPECT_EQ(CameraTracks.tracks[0].targetChannel.mode, kChannelIdle);
}

// Builds its scripts itself, because Run expects the marker to be reached and here it must not be.
TEST_F(OpsTest, CameraOpcodesThatNameNoTrackEndTheScript) {
  const float v[3] = {1, 2, 3};
  for (auto [op, arg] : {std::pair{ScriptOp::CameraSelect, 3}, std::pair{ScriptOp::CameraSetEye, 3},
                         std::pair{ScriptOp::CameraShakeOff, 0x7fff}}) {
    // The count comes from the size table: CameraSelect and CameraShakeOff take no operand,
    // CameraSetEye takes one, the address of v.
    std::vector<uint32_t> operands(static_cast<size_t>((kScriptOpSize[static_cast<int>(op)] - 4) / 4), W(v));
    words_.assign(1, ScriptWord{});
    words_[0].head = {static_cast<uint16_t>(op), static_cast<uint16_t>(arg)};
    for (uint32_t o : operands) words_.emplace_back().u = o;
    words_.emplace_back().head = {7, 0};
    words_.emplace_back().native = &Marker;
    words_.emplace_back().head = {12, 0};
    ScriptContext c{};
    ScriptStart(&c, words_.data());
    marks = 0;
    // A fault gives the same result as a normal end, so the marker count and the position checked
    // below tell the two apart.
    EXPECT_EQ(ScriptVmRun(&c), 1);
    EXPECT_EQ(marks, 0);
    EXPECT_EQ(c.pc, words_.data()) << "stopped on the instruction";
  }
  // One text for each of the three scripts.
  EXPECT_EQ(host().Get<host::Lifecycle>().debug_texts.size(), 3u);
  // The eye given to CameraSetEye starts with 1, so a zero in every track shows that nothing was
  // written before the fault was noticed.
  for (const CameraTrack& t : CameraTracks.tracks) EXPECT_EQ(t.eye.x, 0.0f);
}

}  // namespace
}  // namespace fxtest
