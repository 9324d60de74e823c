// The standard start, the load gate, the frame routines and the end report.
#include <algorithm>
#include <string>

#include "frame/resource_package.h"
#include "tests/common/ego_fixture.h"

namespace egotest {
namespace {

// Starts a plug-in through the runtime, plays numbered frames against a bound test host and
// compares the host calls and node stamps that result with fixed expectations. A start form
// decides what the start does. A gate then has to open before the frame routines step the task
// lists, evaluate the root nodes and report the end. The tasks, the roots and the counters are
// globals that outlive a test, so each test sets the values it depends on before it plays frames.
// The frame number must be set in the host before the gate and the routines of that frame are
// called.
RESOURCE_PACKAGE(FramePackage, PackageCounts({{6, 4}, {8, 4}}));
PPP_TABLE(FramePrograms, ppp::pppDummyFunc);
constinit EgoWorkBuffer<0x1000> FrameBuffer = {};

struct MainTask : EgoProgramTask {
  int32_t a, b;
};
constinit MainTask Main = {};
int main_calls = 0;
// At 1 << 30 the task stays linked through these tests. A limit of 3 unlinks it in its third call
// after a start, and 0 unlinks it in its next call whatever its step is.
int32_t main_end_at = 1 << 30;  // step count at which the main program unlinks itself
// Unlinks itself by handing the list an evaluation context whose object is the task. This happens
// from inside the pass that is stepping the list, so the list has to tolerate losing its current
// entry.
void MainProgram(EgoTaskContext* c) {
  MainTask* t = static_cast<MainTask*>(c->data);
  ++main_calls;
  if (++t->step >= main_end_at) {
    EgoEvalContext u = {t, 0, 0, {0, 0}};
    EgoListUnlink(&u);
  }
}

// Each form below starts from this one, so a variant differs from the standard start only in the
// fields it sets. The function is constexpr because the forms are constinit objects, which the
// tests name as template arguments.
constexpr EgoStartForm BaseForm() {
  EgoStartForm f{};
  f.package = &FramePackage;
  f.table = FramePrograms.entry;
  f.mainTask = &Main;
  f.mainProgram = &MainProgram;
  f.workBuffer = FrameBuffer.work;
  f.workSize = 0x1000;
  return f;
}
constinit const EgoStartForm StandardForm = BaseForm();

class FrameTest : public EgoTest {
 protected:
  // The 7s are marker values: a start that clears only the step word leaves them, while one that
  // also clears program words turns them to 0.
  void SetUp() override {
    EgoTest::SetUp();
    main_calls = 0;
    main_end_at = 1 << 30;
    Main.a = Main.b = 7;
  }
  // The names of the host calls from `from` on, in order.
  std::vector<std::string> Names(size_t from = 0) {
    // The index counts events of every kind, not host calls, so a value for `from` has to come
    // from the size of Events().
    std::vector<std::string> out;
    const auto& ev = host().Events();
    for (size_t i = from; i < ev.size(); ++i)
      if (ev[i].kind == host::Event::HostCall) out.emplace_back(host::Routines()[ev[i].routine].name);
    return out;
  }
  // Plays one frame of a one-list plug-in.
  void OneListFrame(int frame) {
    // The gate comes first, so the frame in which it opens also runs the tasks. The tests below
    // count on this: with nothing busy, the main program is called in frame 1.
    host().SetFrame(frame);
    EgoLoadGate<>();
    EgoFrameRoutine<>();
  }
  int Reports() { return host().CountCalls("EffectReportFinished"); }
};

TEST_F(FrameTest, StandardStartRunsTheCommonSequence) {
  ASSERT_EQ(EgoStandardStart<StandardForm>(0x1000), 0);
  EXPECT_EQ(Names(), (std::vector<std::string>{
                         "EffectGetCasterId", "EffectGetTargets", "CharacterGetHomePosition",
                         "CharacterGetHomePosition", "CharacterGetHomePosition", "CharacterGetHeight",
                         "ResourcePackagePrepare", "ResourceGetItem", "ProgramSetBind", "PppManagerInit",
                         "ResourceLoadRange", "ResourceRegisterRange"}));
  // The lock is recorded as 1 at the bind and reads 0 after the start, so the start has to hold it
  // around this call and let it go before it returns.
  EXPECT_EQ(host().CallsTo("ProgramSetBind")[0]->lock, 1);
  EXPECT_EQ(*LockFlag, 0);
  const auto* init = host().CallsTo("PppManagerInit")[0];
  EXPECT_EQ(init->Words()[0], static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&EgoPppManager)));
  EXPECT_EQ(init->Words()[3], 0x1000u);
  const auto* load = host().CallsTo("ResourceLoadRange")[0];
  // This form does not set loadLast, and the range then ends at 1000. Variant 3 sets it to 7 and
  // sees 7 in this word.
  EXPECT_EQ(load->Words()[2], 1000u);
  EXPECT_EQ(load->Words()[3], 2u);
  EXPECT_EQ(EgoTargetCount, 3);
  EXPECT_EQ(EgoTargetIds[2], 3);
  EXPECT_FLOAT_EQ(EgoTargetHomes[1].w, 1.0f);
  EXPECT_EQ(EgoEffectHandle, 0x1000);
  // The base is the work pointer plus workSize. Variant 4 moves it into the host's work area
  // instead.
  EXPECT_EQ(ParticleCursorBase, FrameBuffer.work + 0x1000);
  EXPECT_EQ(EgoFirstTaskList.marker.next, &Main);
  EXPECT_FALSE(EgoFirstTaskList.Empty());
  EXPECT_EQ(Main.data, &Main);
  EXPECT_EQ(Main.step, 0);
  EXPECT_EQ(Main.a, 7);  // only the step word in the common form
  // This difference is what lets a pause stop the nodes under SceneRoot while those under
  // ScreenRoot go on.
  EXPECT_EQ(SceneRoot.pauseable, 1);
  EXPECT_EQ(ScreenRoot.pauseable, 0);
  EXPECT_EQ(EgoRootMatrix.position, &EgoRootPosition);
}

// Family members: what each adds to the common sequence.
constinit const int32_t Options[] = {0x15, 0x16, 0x1f};
// One case changes one feature, except where the RootOnly setup is combined with load or work area
// settings. Case 3 clears two program words, which are exactly MainTask's a and b.
constexpr EgoStartForm With(int variant) {
  EgoStartForm f = BaseForm();
  switch (variant) {
    case 0: f.soundBankItem = 2; break;
    case 1: f.sceneOptions = Options; f.sceneOptionCount = 3; break;
    case 2: f.hitNumber = true; break;
    case 3: f.setup = EgoSetup::RootOnly; f.loadLast = 7; f.clearProgramWords = 2; break;
    case 4: f.setup = EgoSetup::RootOnly; f.hostWorkArea = 0xfa000; f.particleBaseOffset = 0x80000; break;
    case 5: f.sceneNotify = true; f.programSetItem = 3; break;
  }
  return f;
}
constinit const EgoStartForm Variant0 = With(0), Variant1 = With(1), Variant2 = With(2), Variant3 = With(3),
                             Variant4 = With(4), Variant5 = With(5);

TEST_F(FrameTest, StartFamilyMembers) {
  // The common part of the sequence is covered by the standard start test, so a case lists only
  // what follows the last common call.
  struct Case {
    OverlayStart start;
    std::vector<std::string> tail;  // calls after ResourceRegisterRange
  };
  const Case cases[] = {
      {&EgoStandardStart<Variant0>, {"ResourceGetItem", "SoundBankLoad"}},
      {&EgoStandardStart<Variant1>, {"SceneEnableOption", "SceneEnableOption", "SceneEnableOption"}},
      {&EgoStandardStart<Variant2>, {"BattleGetHitCount", "EffectNumberSet", "SceneNotifyB"}},
      {&EgoStandardStart<Variant3>, {}},
      {&EgoStandardStart<Variant4>, {}},
      {&EgoStandardStart<Variant5>, {"SceneNotifyB"}},
  };
  for (int i = 0; i < 6; ++i) {
    // A new host starts with an empty record, so the calls of the variant before cannot leak into
    // this one. Overrides belong to the host and must be set after this line.
    Bind(host::World{});
    host().Override<host::Routine::BattleGetHitCount>([](const host::args::BattleGetHitCount& a) {
      EXPECT_EQ(a.target, 1);  // the first target
      return 4;
    });
    Main.a = Main.b = 7;
    cases[i].start(0x1000);
    std::vector<std::string> names = Names();
    auto reg = std::find(names.begin(), names.end(), "ResourceRegisterRange");
    ASSERT_NE(reg, names.end());
    EXPECT_EQ(std::vector<std::string>(reg + 1, names.end()), cases[i].tail) << "variant " << i;
    // The RootOnly setup skips the query for the caster, which is why the count is 0 for variants
    // 3 and 4.
    const bool root_only = i == 3 || i == 4;
    EXPECT_EQ(host().CountCalls("EffectGetCasterId"), root_only ? 0 : 1) << "variant " << i;
  }
  // Variant 2 sets the number 85 x 4 + 207; variant 1 passes its options in order.
  Bind(host::World{});
  // The override from the loop went with its host, so it is installed again. Four hits give 85 x 4
  // + 207 = 547.
  host().Override<host::Routine::BattleGetHitCount>([](const host::args::BattleGetHitCount&) { return 4; });
  EgoStandardStart<Variant2>(0x1000);
  EXPECT_EQ(host().CallsTo("EffectNumberSet")[0]->Words()[1], 85u * 4 + 207);
  Bind(host::World{});
  EgoStandardStart<Variant1>(0x1000);
  EXPECT_EQ(host().CallsTo("SceneEnableOption")[2]->Words()[0], 0x1fu);
  Bind(host::World{});
  // Marker values again, so that the zeros below prove the clearing and are not left over from the
  // loop.
  Main.a = Main.b = 7;
  EgoStandardStart<Variant3>(0x1000);
  EXPECT_EQ(host().CallsTo("ResourceLoadRange")[0]->Words()[2], 7u);
  // loadLast shortens only the loading: the registered range still ends at 1000.
  EXPECT_EQ(host().CallsTo("ResourceRegisterRange")[0]->Words()[2], 1000u);
  EXPECT_EQ(Main.a, 0);
  EXPECT_EQ(Main.b, 0);
  Bind(host::World{});
  EgoStandardStart<Variant4>(0x1000);
  ASSERT_NE(EgoHostWorkArea, nullptr);
  EXPECT_EQ(ParticleCursorBase, static_cast<uint8_t*>(EgoHostWorkArea) + 0x80000);
  // The area came from the bound host, so it is given back before the next Bind replaces that
  // host.
  Host::WorkAreaFree(EgoHostWorkArea);
  Bind(host::World{});
  EgoStandardStart<Variant5>(0x1000);
  EXPECT_EQ(host().CallsTo("ResourceGetItem")[0]->Words()[2], 3u);
}

TEST_F(FrameTest, NoTargetLeavesTheTargetArraysAlone) {
  host::World w;
  w.battle.targets.clear();
  Bind(w);
  // The arrays are globals, and with no target nothing is written to them. Stale entries can
  // therefore remain, and readers have to go by EgoTargetCount.
  EgoTargetIds[0] = 99;
  EgoTargetHomes[0] = {5, 5, 5, 5};
  EgoStandardStart<StandardForm>(0x1000);
  EXPECT_EQ(EgoTargetCount, 0);
  EXPECT_EQ(EgoTargetIds[0], 99);
  EXPECT_FLOAT_EQ(EgoTargetHomes[0].x, 5);
}

TEST_F(FrameTest, GateForms) {
  struct Case {
    EgoGateForm form;
    int busy_frames, state_delay, sound_calls;
    int loaded_frame;
    int32_t request_mode;
    int frame_begins;  // in frames 1..8
  };
  // The first two rows differ only in the state delay: 3 more frames move the opening from 3 to 6.
  // The third row has the same delay but does not wait for it, so it opens in 3. In the last row
  // two busy sound answers use up frames 1 and 2, and frames 3 to 8 give the 6 frame begins.
  const Case cases[] = {
      {.form = EgoGateForm::StateWait, .busy_frames = 2, .state_delay = 0, .sound_calls = 1, .loaded_frame = 3,
       .request_mode = 1, .frame_begins = 0},
      {.form = EgoGateForm::StateWait, .busy_frames = 2, .state_delay = 3, .sound_calls = 1, .loaded_frame = 6,
       .request_mode = 1, .frame_begins = 0},
      {.form = EgoGateForm::NoWait, .busy_frames = 2, .state_delay = 3, .sound_calls = 1, .loaded_frame = 3,
       .request_mode = 0, .frame_begins = 0},
      {.form = EgoGateForm::NoWaitFrameBegin, .busy_frames = 0, .state_delay = 0, .sound_calls = 2, .loaded_frame = 3,
       .request_mode = 0, .frame_begins = 6},
  };
  for (const Case& c : cases) {
    host::World w;
    w.resources.load_busy_frames = c.busy_frames;
    w.effect.load_state_delay = c.state_delay;
    w.sound.busy_calls = c.sound_calls;
    w.scene.paused = {{0, 100}};  // a paused scene does not hold the gate
    Bind(w);
    host().SetFrame(0);
    EgoStandardStart<StandardForm>(0x1000);
    int loaded = -1;
    for (int f = 1; f <= 8; ++f) {
      host().SetFrame(f);
      // The gate step stands on the left of && so that it runs in all eight frames, also after the
      // opening. Only then do the counts below show that the load is requested once.
      if (EgoLoadGateStep(c.form) && loaded < 0) loaded = f;
    }
    EXPECT_EQ(loaded, c.loaded_frame) << static_cast<int>(c.form) << " delay " << c.state_delay;
    ASSERT_EQ(host().CountCalls("EffectLoadRequest"), 1);
    EXPECT_EQ(host().CallsTo("EffectLoadRequest")[0]->Words()[1], static_cast<uint32_t>(c.request_mode));
    EXPECT_EQ(host().CountCalls("EffectFrameBegin"), c.frame_begins);
  }
}

TEST_F(FrameTest, NothingRunsBeforeTheGateOpens) {
  host::World w;
  w.resources.load_busy_frames = 3;
  Bind(w);
  host().SetFrame(0);
  EgoStandardStart<StandardForm>(0x1000);
  // The start records events itself, so the count is taken after it. The gate is never stepped
  // here, and the frame routine must leave host, task and stamp untouched.
  size_t before = host().Events().size();
  host().SetFrame(1);
  EgoFrameRoutine<>();
  EXPECT_EQ(host().Events().size(), before);
  EXPECT_EQ(main_calls, 0);
  EXPECT_EQ(EgoFrameStamp, 0);
}

// A node under ScreenRoot that detaches itself after a number of evaluations.
struct Lingering : EgoNodeHeader {
  int left;
};
// The countdown moves only when the base evaluation reports a change, so a repeated evaluation
// without one does not shorten the node's life.
void LingeringEvaluate(EgoEvalContext* c) {
  EgoNodeEvaluate(c);
  if (!c->changed) return;
  Lingering* n = static_cast<Lingering*>(c->object);
  if (--n->left == 0) EgoNodeDetach(n);
}
EGO_CLASS(LingeringClass, "TestLinger", EgoNodeClass, ego_slot::StubEmpty, LingeringEvaluate);

TEST_F(FrameTest, EndIsReportedOnEveryFrameOnceTasksAndScreenRootAreDone) {
  host::World w;
  w.resources.load_busy_frames = 0;
  w.sound.busy_calls = 0;
  Bind(w);
  EgoStandardStart<StandardForm>(0x1000);
  main_end_at = 3;
  // The node lives on the stack, yet ScreenRoot points to it. It detaches itself in frame 5,
  // before the test returns, so the global root keeps no pointer to it.
  Lingering particle = {};
  EgoNodeLink(&particle, &ScreenRoot);
  particle.cls = &LingeringClass;
  particle.left = 5;
  std::vector<int> report_frames;
  for (int f = 1; f <= 8; ++f) {
    // The count is cumulative, so a frame reported the end only if the count grew during it.
    int before = Reports();
    OneListFrame(f);
    if (Reports() > before) report_frames.push_back(f);
  }
  EXPECT_EQ(main_calls, 3);
  // The main task ended in frame 3, the node under ScreenRoot in frame 5.
  EXPECT_EQ(report_frames, (std::vector<int>{5, 6, 7, 8}));
}

TEST_F(FrameTest, PauseHoldsTasksAndSceneRootButNotScreenRoot) {
  host::World w;
  w.resources.load_busy_frames = 0;
  w.sound.busy_calls = 0;
  w.scene.paused = {{3, 4}};
  Bind(w);
  EgoStandardStart<StandardForm>(0x1000);
  EgoVec scene_node = {}, screen_node = {};
  EgoVecInit(&scene_node, &SceneRoot);
  EgoVecInit(&screen_node, &ScreenRoot);
  std::vector<int> calls_per_frame, scene_stamps, screen_stamps, pause_flags;
  for (int f = 1; f <= 6; ++f) {
    OneListFrame(f);
    calls_per_frame.push_back(main_calls);
    scene_stamps.push_back(scene_node.stamp);
    screen_stamps.push_back(screen_node.stamp);
    pause_flags.push_back(*HostPauseFlag);
  }
  EXPECT_EQ(calls_per_frame, (std::vector<int>{1, 2, 2, 2, 3, 4}));
  // The stamp goes on counting while SceneRoot is held, so its node jumps from 2 to 5 after the
  // pause instead of continuing with 3.
  EXPECT_EQ(scene_stamps, (std::vector<int>{1, 2, 2, 2, 5, 6}));
  EXPECT_EQ(screen_stamps, (std::vector<int>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(pause_flags, (std::vector<int>{0, 0, 1, 1, 0, 0}));
  EXPECT_EQ(EgoRootMatrix.stamp, 6);
  // While paused the end can still be reported.
  main_end_at = 0;
  // The world is changed in place, because a new Bind would drop the started plug-in's state.
  // Frames 7 to 9 are now paused.
  host().world().scene.paused = {{7, 9}};
  // With ScreenRoot empty, only the task list can still hold back the end.
  EgoNodeDetach(&screen_node);
  OneListFrame(7);  // the task list is not stepped: it still holds the main task
  EXPECT_EQ(Reports(), 0);
  OneListFrame(8);
  EXPECT_EQ(Reports(), 0);
  host().world().scene.paused.clear();
  OneListFrame(10);
  // The node under SceneRoot is still linked here, so children of that root do not delay the
  // report.
  EXPECT_EQ(Reports(), 1);  // unlinked in this frame's pass: the bit is set at once
  EXPECT_TRUE(EgoFirstTaskList.Empty());
  host().world().scene.paused = {{11, 11}};
  EgoNodeDetach(&scene_node);
  OneListFrame(11);
  // Frame 11 is paused and still reports, since the task list was already empty.
  EXPECT_EQ(Reports(), 2);
}

// --- Two task lists: the camera program in the first list (update routine),
// the main program in the second (draw routine).

struct CameraTask : EgoProgramTask {
  std::vector<std::pair<int, int32_t>>* seen;  // (frame, step) at each call
};
struct DirectorTask : EgoProgramTask {
  CameraTask* camera;
};
constinit CameraTask Camera = {};
constinit DirectorTask Director = {};
std::vector<std::pair<int, int32_t>> camera_seen;
int director_frame = 0;

// The step is recorded before the end is tested, so the call that unlinks the task also appears in
// the record.
void CameraProgram(EgoTaskContext* c) {
  CameraTask* t = static_cast<CameraTask*>(c->data);
  t->seen->push_back({director_frame, t->step});
  if (t->step >= EgoProgramEnd) {
    EgoEvalContext u = {t, 0, 0, {0, 0}};
    EgoListUnlink(&u);
  }
}
// In the test below the gate opens in frame 2, so step n falls in frame n + 1. The program unlinks
// itself in the same call in which it tells the camera to end.
void DirectorProgram(EgoTaskContext* c) {
  DirectorTask* t = static_cast<DirectorTask*>(c->data);
  ++t->step;
  if (t->step == 3) t->camera->step = 10;  // written in frame 3
  if (t->step == 5) {
    t->camera->step = EgoProgramEnd;
    EgoEvalContext u = {t, 0, 0, {0, 0}};
    EgoListUnlink(&u);
  }
}

constinit const EgoSplitForm MatrixFirst = {.gate = EgoGateForm::NoWait, .flags = kEgoDrawRootMatrixFirst};

TEST_F(FrameTest, TwoListFrameRunsAStepWrittenInFrameFInFrameFPlusOne) {
  host::World w;
  w.resources.load_busy_frames = 1;
  Bind(w);
  host().SetFrame(0);
  // The lists and roots are set up by hand, as the standard form covers one list only. They must
  // be initialised before tasks and nodes are put into them.
  EgoEffectSetup(0x1000);
  EgoTaskListInit(&EgoFirstTaskList);
  EgoTaskListInit(&EgoSecondTaskList);
  EgoRootInit(&CameraRoot, 1);
  EgoRootInit(&BackgroundRoot, 0);
  EgoRootInit(&SceneRoot, 1);
  EgoRootInit(&ScreenRoot, 0);
  camera_seen.clear();
  Camera.seen = &camera_seen;
  Director.camera = &Camera;
  EgoTaskInsert(&EgoFirstTaskList, &Camera, &CameraProgram);
  Camera.step = 0;
  EgoTaskInsert(&EgoSecondTaskList, &Director, &DirectorProgram);
  Director.step = 0;
  EgoVec cam_node = {}, bg_node = {};
  EgoVecInit(&cam_node, &CameraRoot);
  EgoVecInit(&bg_node, &BackgroundRoot);
  std::vector<int> report_frames;
  int loaded_frame = -1;
  for (int f = 1; f <= 10; ++f) {
    host().SetFrame(f);
    director_frame = f;
    const uint8_t stamp = EgoFrameStamp;
    EgoUpdateRoutine<>();
    // The stamp advances only once the gate is open, so its first change marks the loaded frame.
    if (EgoFrameStamp != stamp && loaded_frame < 0) loaded_frame = f;
    const int before = Reports();
    // Drawing follows the update, so the camera has already run when the director writes its step,
    // and sees the value one frame later.
    EgoDrawRoutine<MatrixFirst>();
    if (Reports() > before) report_frames.push_back(f);
    if (f >= 2) {
      EXPECT_EQ(cam_node.stamp, EgoFrameStamp);
      EXPECT_EQ(EgoRootMatrix.stamp, EgoFrameStamp);  // the draw routine uses the update's stamp
    }
  }
  EXPECT_EQ(loaded_frame, 2);
  // Director steps 1..5 in frames 2..6; its step 3 (frame 4) set 10, its
  // step 5 (frame 6) set the end, each seen by the camera one frame later.
  const std::vector<std::pair<int, int32_t>> expected = {{2, 0}, {3, 0}, {4, 0}, {5, 10}, {6, 10}, {7, 10000}};
  EXPECT_EQ(camera_seen, expected);
  EXPECT_EQ(report_frames, (std::vector<int>{7, 8, 9, 10}));
  // One frame begin for each of the frames 2 to 10.
  EXPECT_EQ(host().CountCalls("EffectFrameBegin"), 9);
  // The update routine does not ask the host's pause state; the draw routine does.
  EXPECT_EQ(host().CountCalls("SceneIsRunning"), 9);
}

}  // namespace
}  // namespace egotest
