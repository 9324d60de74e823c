// Sound, particle, cross-marker and background nodes.
#include "frame/resource_package.h"
#include "tests/common/ego_fixture.h"

namespace egotest {
namespace {

// Type 6 has three items, so the index 2 used by the sound test is the last one.
RESOURCE_PACKAGE(TestPackage, PackageCounts({{6, 3}, {8, 1}}));

class SinkTest : public EgoTest {
 protected:
  void SetUp() override {
    EgoTest::SetUp();
    EgoRootInit(&SceneRoot, 1);
    EgoRootInit(&ScreenRoot, 0);
    EgoRootMatrixInit();
    Host::ResourcePackagePrepare(&TestPackage);
    // Sound creation takes an item index but no package, so the package has to be set here before
    // a test creates a sound.
    EgoPackage = &TestPackage;
  }
  // As the frame routine: EgoRootMatrix, then the roots (a particle node
  // reads its matrix input without pulling it).
  void Frame() {
    // Nodes do their work once per stamp; without a new one, a second call of this routine would
    // leave them unevaluated.
    ++EgoFrameStamp;
    EgoEvalContext c = {&EgoRootMatrix, 0, EgoFrameStamp, {0, 0}};
    EgoStdMatEvaluate(&c);
    EgoRootEvaluate(&SceneRoot);
    EgoRootEvaluate(&ScreenRoot);
  }
  std::vector<int> FramesOf(const char* routine) { return host().FramesOf(routine); }
  void NextHostFrame() { host().SetFrame(host().frame() + 1); }
};

// --- EgoSe

TEST_F(SinkTest, SoundStartsAfterItsDelayAndThenFollowsItsPoint) {
  EgoVec point;
  EgoVecInit(&point, &SceneRoot);
  point.value = {1, 2, 3, 1};
  struct Case {
    int32_t delay;
    uint32_t flags;
    int start_frame;
  };
  // The sound starts in frame max(delay, 0) + 1: delay 3 gives frame 4, and -1 behaves like 0.
  const Case cases[] = {
      {.delay = 0, .flags = kEgoSeStartPending, .start_frame = 1},
      {.delay = 3, .flags = kEgoSeStartPending, .start_frame = 4},
      {.delay = 2, .flags = kEgoSeStartPending | kEgoSeNotPositional, .start_frame = 3},
      {.delay = -1, .flags = kEgoSeStartPending, .start_frame = 1},
  };
  for (const Case& c : cases) {
    // Events and the host's frame number start over for each case, so the start frames can be
    // compared directly.
    host().ClearEvents();
    host().SetFrame(0);
    EgoSe se = {};
    EgoSeCreate(&se, &EgoRootMatrix, &point, 2);
    EXPECT_EQ(se.cls, &EgoSeClass);
    EXPECT_EQ(se.parent, &SceneRoot);
    EXPECT_EQ(se.sound, Host::ResourceGetItem(&TestPackage, 6, 2));
    EXPECT_EQ(se.volume, 64);
    EXPECT_EQ(se.pitch, 256);
    // Overrides what creation has set, which must happen before the first frame evaluates the
    // node.
    se.delay = c.delay;
    se.flags = c.flags;
    for (int f = 1; f <= 6; ++f) {
      host().SetFrame(f);
      Frame();
    }
    // The node lives in this loop's scope while the scene root is global; left linked, the root
    // would hold a dangling child in the next case.
    EgoNodeDetach(&se);
    const bool positional = !(c.flags & kEgoSeNotPositional);
    EXPECT_EQ(FramesOf(positional ? "SoundPlayAt" : "SoundPlay"), std::vector<int>{c.start_frame})
        << "delay " << c.delay;
    EXPECT_EQ(host().CountCalls(positional ? "SoundPlay" : "SoundPlayAt"), 0);
    // The updates begin in the frame after the start and run to frame 6: a start in frame 4 gives
    // 6 - 4 = 2. A sound without a position gets none.
    EXPECT_EQ(host().CountCalls("SoundUpdateAt"), positional ? 6 - c.start_frame : 0) << "delay " << c.delay;
  }
}

TEST_F(SinkTest, SoundPlaysAtThePointInTheMatrixFrame) {
  std::vector<float> where;
  host().Override<host::Routine::SoundPlayAt>([&where](const host::args::SoundPlayAt& a) {
    // Copies the position during the call, so the check doesn't depend on the host's argument
    // staying alive.
    const std::array<float, 4> p = a.position.Load();
    where.assign(p.begin(), p.end());
  });
  EgoVec pos, scale, point;
  EgoIVec rot;
  // The matrix inputs and the point are given no parent here; their values are set by hand and
  // stay as written.
  EgoNodeInitLoose(&pos, &EgoVecClass);
  pos.value = {10, 0, 0, 1};
  EgoNodeInitLoose(&scale, &EgoVecClass);
  scale.value = {1, 1, 1, 1};
  EgoNodeInitLoose(&rot, &EgoIVecClass);
  // A full turn is 0x10000, so 0x4000 is a quarter turn about z.
  rot.value = {0, 0, 0x4000, 0};
  EgoNodeInitLoose(&point, &EgoVecClass);
  point.value = {1, 0, 0, 1};
  EgoStdMat m = {};
  EgoStdMatCreate(&m, nullptr, nullptr, &pos, &rot, &scale);
  EgoSe se = {};
  EgoSeCreate(&se, &m, &point, 0);
  se.flags = kEgoSeStartPending;
  se.delay = 0;
  Frame();
  ASSERT_EQ(where.size(), 4u);
  // The point (1, 0, 0) turns to (0, 1, 0) and then moves by 10 to (10, 1, 0). Moving before
  // turning would give (0, 11, 0). The tolerance covers the rounding of the quarter turn.
  EXPECT_NEAR(where[0], 10, 1e-5);
  EXPECT_NEAR(where[1], 1, 1e-5);  // x axis turned a quarter about z
  EXPECT_FLOAT_EQ(where[3], 1);
}

// --- EgoNdPart

struct ProgramSetImage {
  // Five rows of 16 bytes. The fixture fills two of them: row 1 starts with the handle of the
  // program list, and row 3 holds the scale read for program 1.
  uint8_t bytes[16 * 5];
};

// Plays the host's side of a particle program: it resolves the handle to two program addresses,
// checks the global state during a step and decides after how many steps the program ends. The
// step counter is shared by all nodes of a test.
class PartTest : public SinkTest {
 protected:
  void SetUp() override {
    SinkTest::SetUp();
    std::memset(set.bytes, 0, sizeof set.bytes);
    const uint32_t handle = 0x77;
    std::memcpy(set.bytes + 16, &handle, 4);
    const float scale1[4] = {2, 3, 4, 1};
    std::memcpy(set.bytes + 16 * 3, scale1, 16);
    host().Override<host::Routine::HandleResolve>([this](const host::args::HandleResolve& a) {
      EXPECT_EQ(a.handle, 0x77);
      return programs;
    });
    host().Override<host::Routine::PppInstanceStep>([this](const host::args::PppInstanceStep& a) {
      // Checked inside the call because the lock and the current manager matter while the step
      // runs; after the frame the lock is back at 0.
      EXPECT_EQ(*LockFlag, 1);
      EXPECT_EQ(*CurrentPppManager, &manager);
      EXPECT_EQ(a.param, 0x30);
      *PppStepState += 0x40;  // the host uses part of the scratch buffer
      // Returning 1 reports that the program has ended. With lifetime 1 this happens in the very
      // first step.
      return ++steps >= lifetime ? 1 : 0;
    });
    EgoProgramSet = set.bytes;
    // The step moves its scratch position on from this cursor, so the cursor must point at the
    // buffer before the first frame.
    ParticleCursor = ParticleCursorBase = scratch;
  }
  // Clears the node and starts program `index` on it, linked under the screen root. The class is
  // set separately because the init arguments don't carry it. Index 1 selects the address 0x6000
  // and the scale (2, 3, 4, 1).
  void Start(EgoNdPart& p, int32_t index = 1) {
    p = {};
    p.cls = &EgoNdPartClass;
    EgoNdPartInit({&p, &ScreenRoot, &EgoRootMatrix, set.bytes, &manager, index});
  }
  ProgramSetImage set;
  void* programs[2] = {reinterpret_cast<void*>(0x5000), reinterpret_cast<void*>(0x6000)};
  PppManager manager = {};
  alignas(16) uint8_t scratch[0x1000];
  int steps = 0;
  // More steps than the tests here take, so a program ends by itself just where a test lowers
  // this.
  int lifetime = 1000;
};

TEST_F(PartTest, StartsItsProgramAndStepsItUnderTheLock) {
  EgoNdPart p;
  Start(p);
  auto starts = host().CallsTo("PppInstanceStart");
  ASSERT_EQ(starts.size(), 1u);
  // The event log keeps arguments as 32-bit words, so the address is cut to its low half before
  // comparing.
  EXPECT_EQ(starts[0]->Words()[0], static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&p.instance)));
  EXPECT_EQ(starts[0]->Words()[1], 0x1000u);
  EXPECT_EQ(starts[0]->Words()[2], 0x6000u);
  EXPECT_EQ(starts[0]->Words()[3], 1u);
  EXPECT_EQ(starts[0]->lock, 1);
  EXPECT_FLOAT_EQ(p.scale.y, 3);
  EXPECT_EQ(ScreenRoot.childCount, 1);
  Frame();
  EXPECT_EQ(steps, 1);
  EXPECT_FLOAT_EQ(p.instance.scale.x, 2);
  EXPECT_FLOAT_EQ(p.instance.scale.z, 4);
  EXPECT_FLOAT_EQ(p.instance.scale.w, 1);
  // Element 5 is the second entry of the second row: the root matrix has 1 there, and the y scale
  // makes it 3.
  EXPECT_FLOAT_EQ(WorldMatrix->m[5], 3);  // rows of the matrix input's world scaled
  // One step took 0x40 bytes, and the node has written the advanced position back to the cursor.
  EXPECT_EQ(ParticleCursor, scratch + 0x40);
  EXPECT_EQ(*LockFlag, 0);
}

TEST_F(PartTest, ProgramEndingInItsFirstStepRemovesTheNodeAtOnce) {
  lifetime = 1;
  // Fails the test from inside the call if callbacks run after the program has ended and its
  // instance was released.
  host().Override<host::Routine::PppRunParticleCallbacks>(
      [](const host::args::PppRunParticleCallbacks&) { ADD_FAILURE() << "callbacks on a released instance"; });
  EgoNdPart p;
  Start(p);
  // Gives the node a callback table that isn't null, so a missing table can't be the reason why no
  // callback runs.
  p.callbackTable = &p;
  Frame();
  EXPECT_EQ(ScreenRoot.childCount, 0);
  EXPECT_TRUE(p.flags & kEgoPartReleased);
  EXPECT_EQ(host().CountCalls("PppInstanceRelease"), 1);
  // Neither a later pull nor the release routines touch the instance again.
  EgoPull(&p, ++EgoFrameStamp);
  EgoNdPartFree(&p);
  EgoEvalContext c = {&p, 0, 0, {0, 0}};
  // Slot 0 is the class's release entry. The released flag makes it skip the instance, so the
  // count stays at 1.
  EgoCallSlot(&p, 0, &c);
  EXPECT_EQ(host().CountCalls("PppInstanceRelease"), 1);
  EXPECT_EQ(steps, 1);
}

TEST_F(PartTest, FadeWritesStartThenEndColourIn4_12) {
  EgoNdPart p;
  Start(p);
  p.fadeStart = {1, 0.5f, 0, 1};
  p.fadeEnd = {0, 0.25f, 1, 0};
  // 30 frames mean 30 intervals: evaluation 1 writes the start colour and evaluation 31 the end
  // colour and clears the flag. In 4.12 form 1 is 4096, 0.5 is 2048 and 0.25 is 1024.
  p.fadeLeft = p.fadeFrames = 30;
  p.flags |= kEgoPartFading;
  Frame();
  EXPECT_EQ(p.instance.color[0], 4096);
  EXPECT_EQ(p.instance.color[1], 2048);
  EXPECT_EQ(p.instance.color[2], 0);
  // Evaluations 2 to 30; the fade must still be on after the last of them.
  for (int i = 2; i <= 30; ++i) Frame();
  EXPECT_TRUE(p.flags & kEgoPartFading);
  Frame();  // the 31st evaluation
  EXPECT_FALSE(p.flags & kEgoPartFading);
  EXPECT_EQ(p.instance.color[0], 0);
  EXPECT_EQ(p.instance.color[1], 1024);
  EXPECT_EQ(p.instance.color[2], 4096);
  EXPECT_EQ(p.instance.color[3], 0);
}

TEST_F(PartTest, WhilePausedTheDelayWaitsAndARunningProgramKeepsStepping) {
  EgoNdPart waiting, running;
  Start(waiting);
  Start(running);
  waiting.delay = 2;
  *HostPauseFlag = 1;
  // Three paused frames: the delay stays at 2, and the three steps all come from the running node.
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_EQ(waiting.delay, 2);
  EXPECT_EQ(steps, 3);
  *HostPauseFlag = 0;
  // The two frames use up the delay while the running node makes steps 4 and 5. The waiting node
  // doesn't step yet in the frame that brings its delay to 0.
  Frame();
  Frame();
  EXPECT_EQ(waiting.delay, 0);
  EXPECT_EQ(steps, 5);
  // Now both nodes step, which takes the count from 5 to 7.
  Frame();
  EXPECT_EQ(steps, 7);
}

TEST_F(PartTest, ReleaseFormsReleaseALiveInstanceOnce) {
  EgoNdPart p;
  Start(p);
  EgoEvalContext c = {&p, 0, 0, {0, 0}};
  EgoCallSlot(&p, 0, &c);
  EXPECT_EQ(host().CountCalls("PppInstanceRelease"), 1);
  EXPECT_EQ(host().CallsTo("PppInstanceRelease")[0]->Words()[0],
            static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&p.instance)));
  EgoNdPart q;
  Start(q);
  // Slot 0 released the first instance but left its node linked, so both nodes count here. Removal
  // below also unlinks its node.
  EXPECT_EQ(ScreenRoot.childCount, 2);
  EgoEvalContext cq = {&q, 0, 0, {0, 0}};
  EgoNdPartRemove(&cq);  // a program ends its particle early
  EXPECT_EQ(q.parent, nullptr);
  EXPECT_EQ(ScreenRoot.childCount, 1);
  EXPECT_EQ(host().CountCalls("PppInstanceRelease"), 2);
  EXPECT_EQ(host().CallsTo("PppInstanceRelease")[1]->Words()[0],
            static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&q.instance)));
}

TEST_F(PartTest, RemovingAReleasedInstanceReleasesNothingMore) {
  // A program removes a node whose program has ended by itself, removes it
  // twice, or removes it and then frees it: the host sees one release each.
  struct Case {
    const char* what;
    bool ends_first;  // the program ends in the node's first step
    int removes;
    bool free_after;
  };
  const Case cases[] = {{"ended, then removed", true, 1, false},
                        {"removed twice", false, 2, false},
                        {"removed, then freed", false, 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host().ClearEvents();
    steps = 0;
    // With 1 the frame below already releases and unlinks the node, so the following removal finds
    // nothing left to do.
    lifetime = c.ends_first ? 1 : 1000;
    EgoNdPart p;
    Start(p);
    Frame();
    for (int i = 0; i < c.removes; ++i) EgoNdPartRemove(&p);
    if (c.free_after) EgoNdPartFree(&p);
    EXPECT_EQ(host().CountCalls("PppInstanceRelease"), 1);
    EXPECT_TRUE(p.flags & kEgoPartReleased);
    EXPECT_EQ(p.parent, nullptr);
    EXPECT_EQ(ScreenRoot.childCount, 0);
    // A new program in the same node is live again and released once more.
    p.cls = &EgoNdPartClass;
    // Starting again must clear the released flag. If it stayed set, the new instance would be
    // taken for a released one and the removal below would skip it.
    EgoNdPartInit({&p, &ScreenRoot, &EgoRootMatrix, set.bytes, &manager, 0});
    EXPECT_FALSE(p.flags & kEgoPartReleased);
    EgoNdPartRemove(&p);
    // The total since the events were cleared: one release for each of the two programs.
    EXPECT_EQ(host().CountCalls("PppInstanceRelease"), 2);
  }
}

// --- EgoNdCloss

TEST_F(SinkTest, CrossMarkerProjectsSixPointsAndReleasesItsScratch) {
  EgoNdCloss x = {};
  EgoNodeLink(&x, &ScreenRoot);
  x.cls = &EgoNdClossClass;
  x.matrix = &EgoRootMatrix;
  x.halfLength = 5;
  std::vector<std::vector<float>> points;
  host().Override<host::Routine::ProjectPointToScreen>([&points](const host::args::ProjectPointToScreen& a) {
    points.push_back({a.p[0], a.p[1], a.p[2], a.p[3]});
    EXPECT_EQ(a.mode, 0);
  });
  Frame();
  ASSERT_EQ(points.size(), 6u);
  // The points come in pairs, plus then minus the half length along an axis. x is first, and the
  // last point is the negative end of z.
  EXPECT_EQ(points[0], (std::vector<float>{5, 0, 0, 1}));
  EXPECT_EQ(points[1], (std::vector<float>{-5, 0, 0, 1}));
  EXPECT_EQ(points[5], (std::vector<float>{0, 0, -5, 1}));
  EXPECT_EQ(host().CountCalls("DrawFlush"), 2);
  for (const auto& a : host().Allocations())
    if (a.kind == "scratch") { EXPECT_TRUE(a.freed); }
}

// --- EgoBgVal and the screen factors

class BgTest : public SinkTest {
 protected:
  // A fresh node is initialised for each test, so the values it saved are the host's own from
  // before any change.
  void SetUp() override {
    SinkTest::SetUp();
    node = {};
    node.cls = &EgoBgValClass;
    EgoBgValInit({&node, &ScreenRoot});
  }
  EgoBgVal node;
};

TEST_F(BgTest, InitSavesTheHostValuesAndRaisesSceneFlag4) {
  auto& w = host().world();
  // Compared after the init, so this also shows that the init leaves the host's ambient colour as
  // it was.
  EXPECT_EQ(node.savedAmbient[0], w.scene.ambient_color[0]);
  EXPECT_FLOAT_EQ(node.savedScene.x, static_cast<float>(w.scene.background[0]));
  EXPECT_TRUE(w.scene.flags & 4);
  EXPECT_FLOAT_EQ(node.colour.x, 1);
  EXPECT_EQ(node.flags, kEgoBgValEased);
  EXPECT_FLOAT_EQ(node.threshold, 0.005f);
  EXPECT_FLOAT_EQ(EgoScreenFactors.savedLevel, w.camera.screen_level);
}

TEST_F(BgTest, LinearChangeReachesItsTargetInFourSteps) {
  node.colourTarget = {0.5f, 0.5f, 0.5f, 1};
  node.backgroundTarget = {0.2f, 0.2f, 0.2f, 1};
  // The arguments after the node are the eased switch, the step and the end value. Progress grows
  // by 0.25 per frame and reaches 1 in the fourth.
  EgoBgValStart({&node, 0, 0.25f, 1.0f});
  auto& w = host().world();
  // Read before the first step, while the host still has its own colour; the restored value is
  // compared with it.
  const int32_t ambient0 = w.scene.ambient_color[0];
  const float progress[] = {0.25f, 0.5f, 0.75f, 1.0f};
  for (float p : progress) {
    // The node must still be linked before each of the four steps, so it can't have left early.
    ASSERT_EQ(node.parent, &ScreenRoot);
    Frame();
    EXPECT_FLOAT_EQ(node.progress, p);
  }
  EXPECT_EQ(node.colour.x, 0.5f);
  // The fourth step reached the end value: the host has its values back.
  EXPECT_EQ(node.parent, nullptr);
  EXPECT_EQ(ScreenRoot.childCount, 0);
  EXPECT_EQ(w.scene.ambient_color[0], ambient0);
  EXPECT_EQ(w.scene.background[0], 100);
  EXPECT_FLOAT_EQ(w.scene.color_factors[0], 1);
  EXPECT_FALSE(w.scene.flags & 4);
  EXPECT_TRUE(w.scene.flags & 1);
  // The frame before: ambient and background scaled (truncated).
  auto amb = host().CallsTo("AmbientColorSet");
  ASSERT_GE(amb.size(), 4u);
}

TEST_F(BgTest, EasedChangeIsClampedInPlace) {
  node.colourTarget = {0, 0, 0, 1};
  EgoBgValStart({&node, 1, 0.5f, 2.0f});  // an end value it never reaches
  // A rate of 0.5 halves the distance to 0 in each frame. After 0.015625 the next value would be
  // 0.0078125, which the clamp raises to 0.01, and from there the colour stands still.
  const float expected[] = {0.5f, 0.25f, 0.125f, 0.0625f, 0.03125f, 0.015625f, 0.01f, 0.01f};
  for (float e : expected) {
    Frame();
    EXPECT_FLOAT_EQ(node.colour.x, e);
  }
  // With the threshold at 0.005 the clamp keeps the colour above it: flag 1
  // was raised at the first evaluation and never cleared.
  EXPECT_TRUE(node.flags & kEgoBgValSceneFlag);
  EXPECT_EQ(host().CountCalls("SceneFlagsClear"), 0);
  // The clamped colour 0.01 is now below the threshold, so the next evaluation clears the flag.
  node.threshold = 0.02f;
  Frame();
  EXPECT_FALSE(node.flags & kEgoBgValSceneFlag);
  EXPECT_EQ(host().CountCalls("SceneFlagsClear"), 1);
}

TEST_F(BgTest, FadeOutReleasesAtItsEndValue) {
  // The fade-out call takes no node and works on this global one, so it has to be set up and
  // linked first.
  EgoBgValStatic = {};
  EgoBgValStatic.cls = &EgoBgValClass;
  EgoBgValInit({&EgoBgValStatic, &ScreenRoot});
  EgoBgValStatic.colourTarget = {0, 0, 0, 1};
  // Steps of 0.125 reach the end value 0.5 in the fourth frame. The call also switches the node to
  // linear change, with a colour delta of 0 - 1 = -1.
  EgoBgValFadeOut(0.125f, 0.5f);
  EXPECT_FALSE(EgoBgValStatic.flags & kEgoBgValEased);
  EXPECT_FLOAT_EQ(EgoBgValStatic.colourDelta.x, -1);
  for (int i = 1; i <= 3; ++i) {
    Frame();
    EXPECT_EQ(EgoBgValStatic.parent, &ScreenRoot) << i;
  }
  Frame();
  EXPECT_EQ(EgoBgValStatic.parent, nullptr);
  EXPECT_FLOAT_EQ(EgoBgValStatic.progress, 0.5f);
  EgoNodeDetach(&node);
}

TEST_F(BgTest, ScreenValuesAreRatiosToTheLastFactors) {
  // Sets the remembered factors back to 1, so the first call's ratios equal its input.
  EgoScreenValuesReset();
  std::vector<std::vector<float>> calls;
  host().Override<host::Routine::ScreenApplyFactors>(
      [&calls](const host::args::ScreenApplyFactors& a) { calls.push_back({a.a, a.b, a.c, a.d, a.e, a.f}); });
  float a[4] = {2, 1, 1, 1};
  EgoScreenValuesSet(a);
  float b[4] = {2, 2, 1, 1};
  EgoScreenValuesSet(b);
  // The values are clamped in the caller's array to 0.01 and 100 before dividing by the last
  // factors (2, 2, 1, 1): 0.01 / 2 = 0.005 and 100 / 2 = 50. The fifth argument matches the
  // largest ratio of the call.
  float c[4] = {0, 1000, 1, 1};
  EgoScreenValuesSet(c);
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0], (std::vector<float>{2, 1, 1, 1, 2, 2}));
  EXPECT_EQ(calls[1], (std::vector<float>{1, 2, 1, 1, 2, 2}));
  EXPECT_FLOAT_EQ(c[0], 0.01f);
  EXPECT_FLOAT_EQ(c[1], 100);
  EXPECT_FLOAT_EQ(calls[2][0], 0.005f);
  EXPECT_FLOAT_EQ(calls[2][4], 50);
  EgoNodeDetach(&node);
}

}  // namespace
}  // namespace egotest
