// Character and bone nodes: moves, the motion watch, the hide countdown,
// the release and the source nodes.
#include "tests/common/ego_fixture.h"

namespace egotest {
namespace {

using World = host::World;

class ChrTest : public EgoSceneTest {
 protected:
  // Reads the host's position table, not the node's own fields, so a test sees what the node
  // really sent. A character with no entry gives -1e9 on the three axes, which matches no expected
  // value, so a missing position fails instead of passing as the origin.
  host::Place Pos(int ch) {
    auto& p = host().world().characters.positions;
    auto it = p.find(ch);
    return it != p.end() ? it->second : host::Place{-1e9f, -1e9f, -1e9f};
  }
  // Counts calls whose complete word list equals the given one. Floats and pointers must be passed
  // as their 32-bit words, and a call with a differing number of words does not count.
  int CallsWith(const char* routine, std::vector<uint32_t> words) {
    int n = 0;
    for (const host::Event* e : host().CallsTo(routine))
      if (e->Words() == words) ++n;
    return n;
  }
};
// With 4 frames and a delay of 3, the host gets positions on frames 4, 5, 6 and 7. The move flag
// is still set on frame 7 and is found clear afterwards, so code that waits for the flag sees the
// end one frame after the character has arrived.
TEST_F(ChrTest, TimedMoveHoldsForItsDelayThenReachesTheEndOnItsLastStep) {
  struct Case {
    int frames, delay;
  };
  for (const Case& k : {Case{.frames = 4, .delay = 0},
                        Case{.frames = 4, .delay = 3},
                        Case{.frames = 1, .delay = 2},
                        Case{.frames = 7, .delay = 1}}) {
    Bind(World{});
    Scene();
    EgoChr chr = {};
    EgoChrCreate(&chr, &SceneRoot, 1);
    chr.start = Vec4{100.0f, -20.0f, 0.0f, 1.0f};
    chr.end = Vec4{10.0f, 0.0f, 40.0f, 1.0f};
    chr.totalFrames = static_cast<float>(k.frames);
    chr.framesLeft = k.frames;
    chr.delay = static_cast<uint16_t>(k.delay);
    chr.flags |= kEgoChrTimedMove;
    std::vector<int> set_frames;
    // The two extra frames past the last step let the flag clear and show that no further position
    // is sent.
    for (int f = 1; f <= k.delay + k.frames + 2; ++f) {
      Frame();
      const auto sets = FramesOf("CharacterSetPosition");
      // Frame numbers restart with each Bind, so the last recorded call can be compared with f
      // directly. Two sets in one frame would be listed once.
      if (!sets.empty() && sets.back() == f) set_frames.push_back(f);
      if (f == k.delay + k.frames) {
        EXPECT_EQ(Pos(1).x, 10.0f);
        EXPECT_EQ(Pos(1).y, 0.0f);
        EXPECT_EQ(Pos(1).z, 40.0f);
        EXPECT_TRUE(chr.flags & kEgoChrTimedMove);
      }
      // The first step already moves: it leaves frames - 1 of the distance. For 4 frames x is 10 +
      // 90 * 3 / 4 = 77.5, and for 1 frame it is 10, which is the end itself.
      if (f == k.delay + 1) { EXPECT_FLOAT_EQ(Pos(1).x, 10.0f + 90.0f * (k.frames - 1) / k.frames); }
    }
    std::vector<int> expected;
    for (int f = k.delay + 1; f <= k.delay + k.frames; ++f) expected.push_back(f);
    EXPECT_EQ(set_frames, expected) << k.frames << " frames, delay " << k.delay;
    EXPECT_FALSE(chr.flags & kEgoChrTimedMove) << "cleared on the frame after the last step";
  }
}

TEST_F(ChrTest, EasingMoveCoversItsRateOfTheRestEachFrameAndNeverStops) {
  host::World w;
  w.characters.positions[1] = {0.0f, 0.0f, 0.0f};
  Bind(w);
  Scene();
  EgoChr chr = {};
  EgoChrCreate(&chr, &SceneRoot, 1);
  chr.end = Vec4{64.0f, -32.0f, 16.0f, 1.0f};
  chr.easeRate = 0.5f;
  chr.flags |= kEgoChrEasing;
  // At rate 0.5 half of the remaining distance to 64 goes each frame: 0, 32, 48, 56, 60. Halving
  // is exact in floats, so the comparison can be exact too.
  const float after[4] = {32.0f, 48.0f, 56.0f, 60.0f};
  for (float x : after) {
    Frame();
    EXPECT_EQ(Pos(1).x, x);
  }
  // After four halvings 15/16 of the way is done, and -32 * 15 / 16 = -30.
  EXPECT_EQ(Pos(1).y, -30.0f);
  EXPECT_TRUE(chr.flags & kEgoChrEasing) << "the node never clears the easing bit itself";
  // A timed move takes precedence over the easing move while both are set.
  chr.start = Vec4{0.0f, 0.0f, 0.0f, 1.0f};
  chr.totalFrames = 2.0f;
  chr.framesLeft = 2;
  chr.flags |= kEgoChrTimedMove;
  Frame();
  // The value tells the two moves apart: the timed move gives 0 + 64 / 2 = 32, while one more
  // easing step from 60 would give 62.
  EXPECT_EQ(Pos(1).x, 32.0f);
}

TEST_F(ChrTest, ModelFormSkipsEveryCharacterOperation) {
  EgoChr chr = {};
  chr.cls = &EgoChrClass;
  EgoChrInit({&chr, &SceneRoot, 5, kEgoChrModel});
  EXPECT_EQ(host().CountCalls("CharacterGetActorAlt"), 1);
  EXPECT_EQ(host().CountCalls("CharacterGetActor"), 0);
  // The three movement bits are set together so that each per-frame character path has a reason to
  // run. The zero counts below then show that the model form holds them back.
  chr.flags |= kEgoChrTimedMove | kEgoChrEasing | kEgoChrFalling;
  chr.framesLeft = 3;
  chr.totalFrames = 3.0f;
  // The sevens show whether the record is written: reading it from a model must leave the caller's
  // buffer as it was.
  float rec[4] = {7, 7, 7, 7};
  EgoChrGetRecord(&chr, rec);
  EgoChrSetRecord(&chr, rec);
  EgoChrStartMotion(&chr, 12);
  Frames(3);
  EXPECT_EQ(rec[0], 7.0f);
  for (const char* r : {"CharacterSetPosition", "CharacterGetPosition", "CharacterGetHomePosition", "CharacterStartMotion",
                        "CharacterMotionDone"})
    EXPECT_EQ(host().CountCalls(r), 0) << r;
  EXPECT_EQ(host().CountCalls("ActorResetMotion"), 1);
  // The watch takes a nonzero answer as finished; this host answers nonzero
  // while the motion plays, so the watch ends at once (the sense is open).
  EXPECT_EQ(host().CountCalls("ActorIsMotionPlaying"), 1);
  EXPECT_FALSE(chr.flags & kEgoChrMotionWatch);
  float scale[4];
  EgoChrGetScale({&chr, scale});
  EXPECT_EQ(scale[3], 1.0f) << "ActorGetScale x 0.001";
  EXPECT_EQ(host().CountCalls("ActorGetScaleX"), 1);
}

// A fade over 10 frames hides on evaluation 11, one after the fade has ended. The countdown also
// runs below 0 for alpha 0.5, so the target alpha, not the countdown alone, decides whether the
// node hides.
TEST_F(ChrTest, FadeToZeroHidesOnceWhenTheCountdownRunsOut) {
  struct Case {
    bool model;
    float alpha;
    int hide_evaluation;  // 0: never
  };
  for (const Case& k : {Case{.model = false, .alpha = 0.0f, .hide_evaluation = 11},
                        Case{.model = true, .alpha = 0.0f, .hide_evaluation = 11},
                        Case{.model = false, .alpha = 0.5f, .hide_evaluation = 0},
                        Case{.model = true, .alpha = 0.5f, .hide_evaluation = 0}}) {
    Bind(World{});
    Scene();
    EgoChr chr = {};
    chr.cls = &EgoChrClass;
    EgoChrInit({&chr, &SceneRoot, 2, static_cast<uint8_t>(k.model ? kEgoChrModel : 0)});
    EgoChrShowAndApply({&chr, k.alpha, 10});
    EXPECT_EQ(host().CountCalls(k.model ? "ActorFadeTo" : "CharacterFade"), 1);
    const char* hide = k.model ? "ActorSetHidden" : "CharacterSetVisible";
    // The two routines have opposite senses: a model is hidden by passing its object and 1, a
    // character by passing its number and visible = 0. The object address is cut to 32 bits to
    // match the host's event words.
    const std::vector<uint32_t> hidden =
        k.model ? std::vector<uint32_t>{static_cast<uint32_t>(reinterpret_cast<uintptr_t>(chr.object)), 1u}
                : std::vector<uint32_t>{2u, 0u};
    int first = 0;
    // Running to frame 30 goes well past evaluation 11, so a second hide would show up in the
    // count after the loop.
    for (int f = 1; f <= 30; ++f) {
      Frame();
      if (first == 0 && CallsWith(hide, hidden) > 0) first = f;
    }
    EXPECT_EQ(first, k.hide_evaluation) << (k.model ? "model " : "character ") << k.alpha;
    EXPECT_EQ(CallsWith(hide, hidden), k.hide_evaluation ? 1 : 0) << "hidden once; the countdown goes on below 0";
    EXPECT_LT(chr.hideCountdown, 0);
  }
}

TEST_F(ChrTest, MotionWatchLoopsOrFallsBackToTheIdleMotion) {
  World w;
  w.characters.motion_frames = 5;
  for (bool loop : {true, false}) {
    Bind(w);
    Scene();
    EgoChr chr = {};
    EgoChrCreate(&chr, &SceneRoot, 3);
    EgoChrStartMotionWith(&chr, 40, loop ? kEgoChrMotionLooping : kEgoChrMotionStandard);
    EXPECT_TRUE(chr.flags & kEgoChrMotionWatch);
    EXPECT_EQ(chr.motion, 40);
    // With a motion of 5 frames, 16 frames contain three ends, at 5, 10 and 15. The looping watch
    // restarts motion 40 at those points; the standard one starts the idle motion at the first end
    // and drops its watch bit, so the later frames add nothing.
    Frames(16);
    int restarts = 0, idle = 0;
    for (const host::Event* e : host().CallsTo("CharacterStartMotion")) {
      // Frame 0 holds the calls made during the setup, among them the first start of motion 40.
      // Counting them would make the restarts one too many.
      if (e->frame == 0) continue;
      if (e->Words()[1] == 40u) ++restarts;
      if (e->Words()[1] == static_cast<uint32_t>(kEgoChrIdleMotion)) ++idle;
    }
    if (loop) {
      EXPECT_EQ(restarts, 3) << "restarted each time the motion reports done (frames 5, 10, 15)";
      EXPECT_EQ(idle, 0);
      EXPECT_TRUE(chr.flags & kEgoChrMotionWatch);
    } else {
      EXPECT_EQ(restarts, 0);
      EXPECT_EQ(idle, 1);
      EXPECT_FALSE(chr.flags & kEgoChrMotionWatch);
    }
  }
}

// Runs the four combinations of character or model with nothing saved (-1) or a saved setting of
// 5. The setting goes back just for a character that has one, while the attached matrix and the
// placement are undone for both forms.
TEST_F(ChrTest, ReleaseGivesBackWhatTheNodeChanged) {
  for (bool model : {false, true}) {
    for (int32_t setting : {-1, 5}) {
      Bind(World{});
      Scene();
      EgoChr chr = {};
      chr.cls = &EgoChrClass;
      EgoChrInit({&chr, &SceneRoot, 4, static_cast<uint8_t>(model ? kEgoChrModel : 0)});
      EXPECT_EQ(chr.savedSetting, -1);
      EXPECT_EQ(chr.endState, 0);
      chr.savedSetting = setting;
      chr.endState = 3;
      EgoStdMat mat = {};
      EgoStdMatCreate(&mat, &EgoRootMatrix, &EgoRootPosition, &EgoRootRotation, &EgoRootScale);
      // The attachment gives the release something to undo. Without it the empty attached list and
      // the restored placement below would prove nothing.
      EgoChrAttachMatrix(&chr, &mat);
      EgoChrApplyToModels({&chr, 200});
      Frame();
      EgoChrRelease(&chr);
      EXPECT_EQ(chr.parent, &SceneRoot) << "the release leaves the node linked";
      EXPECT_EQ(host().CountCalls("CharacterSetState"), model ? 0 : 1);
      EXPECT_EQ(host().CountCalls("CharacterRestoreSetting"), !model && setting != -1 ? 1 : 0);
      const auto& st = host().Get<host::Characters>();
      EXPECT_TRUE(st.attached.empty());
      const std::string name = st.placements.begin()->first;
      EXPECT_EQ(name, model ? "alt:4" : "actor:4");
      const auto p = st.placements.at(name);
      // The placement is back at the host's own spot for this character: x is 10 times the number,
      // so 40 for character 4, and z is 20.
      EXPECT_EQ(p[0], 40.0f);
      EXPECT_EQ(p[2], 20.0f);
      EXPECT_EQ(host().CountCalls("ActorReset"), 1);
      EXPECT_EQ(st.levels.at(name), 0);
      EXPECT_EQ(host().CountCalls("ActorSetPlacement"), 1);
      host().RunEndChecks();
      // The streamed message is evaluated only when the check fails, so front() is not called on
      // an empty list.
      EXPECT_TRUE(host().Findings().empty()) << host().Findings().front();
    }
  }
}

// Smaller y is higher here. From -120 the character bounces until bouncesLeft reaches 0 and must
// end exactly on the ground value, with no leftover from the last step.
TEST_F(ChrTest, FallLandsExactlyOnTheGroundAndGivesTheSettingBack) {
  for (bool large : {false, true}) {
    World w;
    w.characters.positions[5] = {50.0f, -120.0f, 20.0f};
    if (large) w.characters.large_characters = {5};
    Bind(w);
    Scene();
    host().world().characters.positions[5] = {50.0f, -120.0f, 20.0f};
    EgoChr chr = {};
    EgoChrCreate(&chr, &SceneRoot, 5);
    chr.fallSpeed = 6.0f;
    chr.gravity = 1.5f;
    chr.drag = 0.05f;
    chr.bounceFactor = 0.5f;
    chr.bounceSpeed = 8.0f;
    chr.bouncesLeft = 3;
    chr.flags |= kEgoChrFalling;
    // The host's ground of this character is the y of its home (-120):
    // the fall runs from there up and down again.
    const float ground = -120.0f + (large ? 8.0f : 0.0f);
    int contacts = 0;
    float last_y = 0.0f;
    int f = 0;
    // The limit of 400 keeps a fall that never ends from hanging the test; the check after the
    // loop turns that case into a failure.
    for (; f < 400 && (chr.flags & kEgoChrFalling); ++f) {
      const uint16_t before = chr.bouncesLeft;
      Frame();
      last_y = Pos(5).y;
      if (chr.bouncesLeft != before) {
        ++contacts;
        // A contact that leaves bounces over puts the character at ground - 8 * 0.5, so at -124,
        // or -116 for a large one. Both of these contacts give the same height, and the third ends
        // the fall instead.
        if (chr.bouncesLeft != 0) { EXPECT_EQ(last_y, ground - 4.0f) << "bounce speed x factor above the ground"; }
      }
      EXPECT_LE(last_y, ground);
    }
    EXPECT_LT(f, 400);
    EXPECT_EQ(contacts, 3);
    EXPECT_EQ(last_y, ground);
    EXPECT_EQ(host().Get<host::Characters>().restored_settings.at(5), -1) << "given back even when none was saved";
    EXPECT_EQ(host().CountCalls("CharacterRestoreSetting"), 1);
  }
}

// Covers three ways of reading a character: position sources in each mode on a model, an angle
// source pulled twice with one stamp, and the direct facing query.
TEST_F(ChrTest, SourcesReadByModeAndChrAngOnEveryPull) {
  EgoChr model = {};
  model.cls = &EgoChrClass;
  EgoChrInit({&model, &SceneRoot, 6, kEgoChrModel});
  for (uint8_t mode : {kEgoChrPos2Alt, kEgoChrPos2Ref, kEgoChrPos2Home}) {
    EgoChrPos2 p = {};
    EgoChrPos2Init({&p, &SceneRoot, &model});
    EXPECT_EQ(p.mode, kEgoChrPos2Aux);
    EXPECT_EQ(p.point, 6);
    p.mode = mode;
    p.value = Vec4{1.0f, 2.0f, 3.0f, 1.0f};
    p.offset[0] = 1.0f, p.offset[1] = -2.0f, p.offset[2] = 0.5f;
    Frames(3);
    // No mode reads a position for a model, so value keeps its start and gains the offset each
    // frame: 1 + 3 * 1 = 4, 2 - 3 * 2 = -4 and 3 + 3 * 0.5 = 4.5.
    EXPECT_EQ(p.value.x, 4.0f) << "mode " << int(mode) << " reads nothing for a model: offsets add up";
    EXPECT_EQ(p.value.y, -4.0f);
    EXPECT_EQ(p.value.z, 4.5f);
    // p lives on the stack of this loop pass but is linked under SceneRoot. Left linked, it would
    // be visited by the next Frames call after its lifetime has ended.
    EgoNodeDetach(&p);
  }
  EXPECT_EQ(host().CountCalls("CharacterGetAltPosition") + host().CountCalls("CharacterGetRefPosition") +
                host().CountCalls("CharacterGetHomePosition"),
            0);

  host().world().characters.character_yaws[7] = 0.0f;
  EgoChrAng ang = {};
  EgoChrAngInit(&ang);
  ang.character = 7;
  ang.value = EgoIVec4{11, 22, 33, 44};
  ++EgoFrameStamp;
  EgoPull(&ang, EgoFrameStamp);
  // The same stamp is used on purpose. A node that trusted its stamp would skip this second pull,
  // and the yaw would be asked for once.
  EgoPull(&ang, EgoFrameStamp);
  EXPECT_EQ(host().CountCalls("CharacterGetYaw"), 2) << "asked on every pull";
  // A yaw of 0 becomes 49152, which is three quarters of 65536. The source writes y alone; x and z
  // keep the 11 and 33 set above.
  EXPECT_EQ(ang.value.y, 49152);
  EXPECT_EQ(ang.value.x, 11);
  EXPECT_EQ(ang.value.z, 33);
  ang.offset = 100;
  EgoPull(&ang, EgoFrameStamp);
  EXPECT_EQ(ang.value.y, 49252);

  // Unlike the angle source, the direct query fills the whole triple: the nines in x and z must
  // turn to 0.
  int32_t facing[3] = {9, 9, 9};
  EgoChr battle = {};
  EgoChrCreate(&battle, &SceneRoot, 7);
  EgoChrFacingAngle(&battle, facing);
  EXPECT_EQ(facing[0], 0);
  EXPECT_EQ(facing[1], 49152);
  EXPECT_EQ(facing[2], 0);
}

TEST_F(ChrTest, BonePositionAddsItsOffset) {
  EgoBonePos b = {};
  void* actor = Host::CharacterGetActor(1);
  EgoBonePosInit({&b, &SceneRoot, actor, 12});
  EXPECT_EQ(b.value.w, 1.0f);
  b.offset = Vec4{1.0f, 2.0f, 3.0f, 0.0f};
  Frame();
  // The host places bone k k units above the actor (10, 0, 20).
  EXPECT_EQ(b.value.x, 11.0f);
  EXPECT_EQ(b.value.y, -10.0f);
  EXPECT_EQ(b.value.z, 23.0f);
  EXPECT_EQ(b.value.w, 1.0f);
}

}  // namespace
}  // namespace egotest
