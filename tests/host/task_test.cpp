// The task service: context, steps, waits, task objects and the end of a
// step-chain effect; the host's signals. Step routines here are host-side
// functions that call the table as a plug-in's steps do.
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "frame/resource_package.h"
#include "host/host.h"
#include "model_fixture.h"
#include "tests/common/play.h"

namespace {

using hm::Call;
using namespace hostdef;

// Two entries of kind 6 and one of kind 8. The sound tests rest on the count of two: index 1 is
// the last valid sound and index 2 is refused.
constexpr PackageComposition kTestPackage = PackageCounts({{6, 2}, {8, 1}});
RESOURCE_PACKAGE(TestPackage, kTestPackage);
uint32_t TableList[1] = {0x7ab1e000};  // ProgramSetBind is replaced in these tests

// Looked up through the current host at each call, since Fresh replaces the host and a kept
// pointer would belong to the old one.
uint8_t* Ctx() { return host::CurrentHost()->data().host_task_context; }
const HostTaskContextRecord* Context() { return reinterpret_cast<const HostTaskContextRecord*>(Ctx()); }
HostTask* Rec(uint8_t* task) { return reinterpret_cast<HostTask*>(task); }
// Words 0 and 1 of the task's current wait entry.
uint32_t* Entry(uint8_t* task) { return &Rec(task)->entry[Rec(task)->currentEntry].word0; }
// Sets the ended flag and returns, so the rest of the calling step still runs. The record can
// still be read afterwards, which the parent and child test relies on.
void End(uint8_t* task) { Rec(task)->flags |= kHostTaskEnded; }
int32_t Caster() { return Context()->caster; }
int Frame() { return host::CurrentHost()->frame(); }
// Names the routine for the task's next turn; the current step carries on. A step that names none
// is run again in the next frame.
void Next(uint8_t* task, void (*step)(uint8_t*)) { Call<int>(HostTaskSetStep, task, step); }
// A chain must call this before its last task ends. The "no finish" case below shows the finding
// that follows otherwise.
void Finish() { Call(HostTaskContextFinish); }

// Host-side forwarders: they only call the table word of their routine.
int FwdAction(void* t) { return Call<int>(HostWaitCharacterAction, t); }
int FwdChainStart(void* t) { return Call<int>(HostWaitChainStart, t); }
int FwdSoundPlay(void* t) { return Call<int>(SoundPlay, t, 0, 0); }
// Returns without reaching a table word, so the host has nothing to recognise it by.
int NotAForwarder(void*) { return 0; }

// Global because steps are plain function pointers and cannot capture the fixture. Fresh clears
// it, so a log belongs to one host.
std::vector<std::string> g_log;
void Log(const std::string& s) { g_log.push_back(std::to_string(Frame()) + " " + s); }

// Holds the one live host and drives it as an effect's frame would: Create makes the context,
// Start adds the first task and Frames passes the time. SetUp gives a test its first host; tests
// that loop over cases call Fresh again so that no task, finding or log entry carries over.
class TaskTest : public ::testing::Test {
 public:
  void SetUp() override { Fresh(); }
  // A new host (one is live at a time) whose ProgramSetBind only records.
  void Fresh() {
    // The package as the plug-in carries it: its slots empty until a host
    // prepares it.
    static const auto pristine = TestPackage;
    // The previous host filled the package's slots, so they are emptied again before the next host
    // prepares them. The copy in pristine is taken on the first call, before a host has touched
    // the package.
    TestPackage = pristine;
    // The old host has to be gone before the new one is built. Assigning from make_unique alone
    // would construct the second while the first is still live.
    host_.reset();
    host_ = std::make_unique<host::HostCore>();
    g_log.clear();
    binds_.clear();
    // The lock flag is copied at the moment of the bind, since the context test needs its value
    // during the call and not after it.
    H().Override<host::Routine::ProgramSetBind>([this](const host::args::ProgramSetBind& a) {
      binds_.push_back({a.programSet, host::Addr(a.table), H().data().lock_flag});
    });
  }
  host::HostCore& H() { return *host_; }
  // With the defaults the layout keeps the host's rules: the area starts 0x80040 bytes after the
  // block and is 0x80000 long, so both span 0x100040 bytes, and the sixth argument is the area
  // minus 0x100000. The deltas and the last parameter let a test break one rule at a time. The
  // addresses are plain numbers; the fixture allocates nothing there.
  void Create(uint32_t area_delta = 0, uint32_t sixth_delta = 0, int32_t one = 1) {
    const uintptr_t block = 0x20000000, area = block + 0x80040 + area_delta;
    Call(HostTaskContextCreate, Ctx(), H().world().effect.handle, &TestPackage, reinterpret_cast<void*>(area), 0x80000,
         reinterpret_cast<void*>(area - 0x100000 + sixth_delta), one, TableList, reinterpret_cast<void*>(block));
  }
  // Makes the context and spawns the first task. Its step does not run here but in the first frame
  // passed by Frames, so a chain started this way logs its first step in frame 1.
  uint8_t* Start(void (*first)(uint8_t*)) {
    Create();
    return Call<uint8_t*>(HostTaskSpawn, Ctx(), first);
  }
  // Frames from..to, each with the two forwarded overlay calls.
  void Frames(int from, int to) {
    // Both ends are included. The frame number is set before the two calls, so a step that logs or
    // starts something sees the new frame.
    for (int f = from; f <= to; ++f) {
      H().SetFrame(f);
      Call(HostTaskContextCalc, Ctx());
      Call(HostTaskContextDraw, Ctx());
    }
  }
  host::Tasks& Service() { return H().Get<host::Tasks>(); }

  std::unique_ptr<host::HostCore> host_;
  // One call to ProgramSetBind: the set, the table word and the lock flag as it stood during the
  // call.
  struct Bind {
    uint32_t set, table;
    int32_t lock;
  };
  std::vector<Bind> binds_;
};

TEST_F(TaskTest, ContextCreateFillsTheContextAndBindsTheProgramSet) {
  H().world().battle.caster = 4;
  H().world().battle.targets = {9, 11, 12};
  // Cleared first, so that the 1 recorded with the bind can only come from the create call, which
  // must also put it back to 0.
  H().data().lock_flag = 0;
  Create();
  uint8_t* ctx = Ctx();
  const auto* record = reinterpret_cast<const HostTaskContextRecord*>(ctx);
  EXPECT_EQ(record->caster, 4);
  EXPECT_EQ(record->targetCount, 3);
  EXPECT_EQ(record->targets[0], 9);
  EXPECT_EQ(record->targets[2], 12);
  ASSERT_EQ(binds_.size(), 1u);
  EXPECT_EQ(binds_[0].table, TableList[0]);
  EXPECT_EQ(binds_[0].lock, 1);
  EXPECT_NE(binds_[0].set, 0u);  // the package's kind-8 slot, prepared by the host
  EXPECT_EQ(H().data().lock_flag, 0);
  EXPECT_TRUE(H().Findings().empty()) << hm::AllFindings(H());

  // A fresh task: current entry 0 with zero words, the host's scale and colour.
  auto* t = Call<uint8_t*>(HostTaskSpawn, Ctx(), &End);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(Rec(t)->currentEntry, 0u);
  EXPECT_EQ(Entry(t)[0], 0u);
  EXPECT_EQ(Entry(t)[1], 0u);
  const float* scale = Rec(t)->scale;
  const float* colour = Rec(t)->colour;
  EXPECT_EQ(scale[0], 1.0f);
  EXPECT_EQ(scale[3], 0.0f);
  EXPECT_EQ(colour[3], 1.0f);
  // Tasks are named in traces by their spawn order, counted from 0.
  EXPECT_EQ(H().Describe(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(t))), "\"task:0\"");
}

// A table word the host calls as the plug-in would (ResourcePackagePrepare,
// as the context is made) that no longer holds the host's entry is called
// as plug-in code, guarded: here it lies in no code, and is refused.
TEST_F(TaskTest, ContextCreateCallsATableWordNotTheHostsOwnThroughTheGuard) {
  // The address of a data array stands in for a routine. It has to be in the table before Create,
  // which is what makes the host call this word.
  H().SetWord(ResourcePackagePrepare, reinterpret_cast<uintptr_t>(TableList));
  Create();
  // An ASSERT, because the next check uses the index of the first address finding, which needs one
  // to exist.
  ASSERT_TRUE(H().HasAddressFindings());
  EXPECT_EQ(H().Findings()[H().FirstAddressFindingIndex()],
            "a word of the host table (offset 2872) is " + host::AddressText(reinterpret_cast<uintptr_t>(TableList)) +
                ", which lies in no code");
}

// The area base lies 1 MiB below the work area, in no object: a layout that
// puts it in the image (a larger image under the sanitizers) traces it as
// the one that does not. A sixth word that is not the area base keeps the
// usual rule.
TEST_F(TaskTest, TheAreaBaseIsTracedAsNoObjectWhereverTheImageLies) {
  const uintptr_t block = 0x20000000, area = block + 0x80040;
  // With 0 the sixth word is exactly the area base; with 16 it is 16 bytes above it and is treated
  // like other image addresses.
  for (uint32_t sixth_delta : {0u, 16u}) {
    Fresh();
    // The package and the table list, which the host reads, are the stand-in
    // image's as well.
    const uintptr_t package = host::Addr(&TestPackage), list = host::Addr(TableList);
    // The first range runs from 2 MiB below the work area to the area's end, so it takes in the
    // area base at 1 MiB below. The base must still be traced as "stk", although its address lies
    // inside an image range.
    H().SetImageRanges({{area - 0x200000, area + 0x80000}, {package, package + sizeof TestPackage},
                        {list, list + sizeof TableList}});
    Create(0, sixth_delta);
    auto creates = H().CallsTo("HostTaskContextCreate");
    ASSERT_EQ(creates.size(), 1u);
    EXPECT_EQ(creates[0]->ArgJson(3), "\"img\"");
    EXPECT_EQ(creates[0]->ArgJson(5), sixth_delta == 0 ? "\"stk\"" : "\"img\"") << sixth_delta;
    // Describe gives the same answer for the bare address as the recorded call gave for its
    // argument.
    EXPECT_EQ(H().Describe(static_cast<uint32_t>(area - 0x100000 + sixth_delta)),
              sixth_delta == 0 ? "\"stk\"" : "\"img\"");
  }
}

TEST_F(TaskTest, ContextCreateChecksTheFramesPromises) {
  struct Case {
    const char* what;
    uint32_t area_delta, sixth_delta;
    int32_t one;
    const char* finding;
  };
  // Each case breaks one rule. Moving the area by 16 moves the sixth word with it, so that rule
  // still holds, but block and area now span 0x80050 + 0x80000 = 0x100050 bytes instead of
  // 0x100040.
  const Case cases[] = {
      {.what = "sixth word", .area_delta = 0, .sixth_delta = 16, .one = 1,
       .finding = "the sixth word is not the work area minus 0x100000"},
      {.what = "block not before the area", .area_delta = 16, .sixth_delta = 0, .one = 1,
       .finding = "do not span 0x100040 bytes"},
      {.what = "seventh word", .area_delta = 0, .sixth_delta = 0, .one = 0, .finding = "the seventh word is not 1"},
  };
  for (const Case& c : cases) {
    Fresh();
    Create(c.area_delta, c.sixth_delta, c.one);
    EXPECT_TRUE(hm::HasFinding(H(), c.finding)) << c.what << ": " << hm::AllFindings(H());
  }
}

// Three steps: a sound and a frame wait, an action and a pushed wait for it,
// the finish.
void ChainC(uint8_t* t) {
  Log("C");
  Finish();
  End(t);
}
// Runs once the three-frame wait is over and logs the current entry, which is 0: the frame wait
// has left no entry of its own behind.
void ChainB(uint8_t* t) {
  Log("B entry " + std::to_string(Rec(t)->currentEntry));
  Call(CharacterRequestAction, Caster(), 16);
  Next(t, &ChainC);
  Call<int>(HostTaskPushWait, t, &FwdAction);
  // Must come after the push. Entry follows currentEntry, and the push has just made the wait's
  // entry current; written earlier, the character would land in the task's own entry and the wait
  // would not see it.
  Entry(t)[0] = static_cast<uint32_t>(Caster());
}
// Runs in frame 1 and waits three frames, so ChainB has its turn in frame 4.
void ChainA(uint8_t* t) {
  Log("A");
  Call(HostTaskPlaySound, 1);
  Next(t, &ChainB);
  Call<int>(HostTaskWaitFrames, t, 3);
}

TEST_F(TaskTest, ThreeStepChainWithAFrameWaitAPushedWaitAndASound) {
  // The chain has to play the same with either turn word.
  for (int word : {3, 4}) {
    SCOPED_TRACE(word);
    Fresh();
    H().world().tasks.turn_word = word;
    H().world().battle.caster = 2;
    // Action 16 is requested by ChainB in frame 4 and lasts 12 frames, so ChainC runs in frame 16.
    // That is why the effect is checked as not over after frame 15 and as over after frame 16.
    H().world().tasks.action_frames_by_id[16] = 12;
    Start(&ChainA);
    Frames(1, 15);
    EXPECT_FALSE(H().Get<host::Tasks>().EffectOver() == true);
    Frames(16, 16);
    EXPECT_TRUE(H().Get<host::Tasks>().EffectOver() == true);
    EXPECT_EQ(g_log, (std::vector<std::string>{"1 A", "4 B entry 0", "16 C"}));
    ASSERT_EQ(Service().sounds.size(), 1u);
    EXPECT_EQ(Service().sounds[0].frame, 1);
    EXPECT_EQ(Service().sounds[0].index, 1);
    const auto& task = *Service().tasks[0];
    EXPECT_EQ(task.end_frame, 16);
    EXPECT_EQ(task.record->currentEntry, 0u);  // the wait's entry was given back
    // The host keeps what it recognised under the forwarder's address: FwdAction was passed, and
    // the wait routine it reaches is what is stored.
    EXPECT_EQ(Service().forwarders.at(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&FwdAction))),
              "HostWaitCharacterAction");
    // Hands the context back before the end checks, which otherwise report it as never handed
    // back.
    Call<int>(HostTaskContextEnd, Ctx());
    H().RunEndChecks();
    EXPECT_TRUE(H().Findings().empty()) << hm::AllFindings(H());
  }
}

// Lets the child look at its parent's flags after the parent has ended.
uint8_t* g_parent = nullptr;
// Reads word 0 after the wait is over. It is 42 again because the wait used an entry of its own
// and the parent's value stayed in the one below.
void Child2(uint8_t* t) {
  Log("child2 " + std::to_string(Entry(t)[0]));
  End(t);
}
// Runs in frame 1, in the same pass as its parent but after it: the parent's ended flag, whose
// value is 4, is already set in the log.
void Child(uint8_t* t) {
  Log("child " + std::to_string(Entry(t)[0]) + " parent ended " +
      std::to_string(Rec(g_parent)->flags & kHostTaskEnded));
  Next(t, &Child2);
  Call<int>(HostTaskPushWait, t, host::CurrentHost()->EntryOf("HostWaitChainStart"));
}
// The spawn returns before the child has run, as "spawned" is logged ahead of the child's line.
// This gives the parent time to put a parameter into the child's entry.
void Parent(uint8_t* t) {
  g_parent = t;
  auto* child = Call<uint8_t*>(HostTaskSpawn, Ctx(), &Child);
  Log("spawned");
  Entry(child)[0] = 42;  // after the spawn: the child's first step must see it
  Finish();
  End(t);
}

TEST_F(TaskTest, ChildRunsAfterItsSpawnerInTheSamePassAndKeepsItsParameterOverAWait) {
  Start(&Parent);
  Frames(1, 3);
  EXPECT_EQ(g_log, (std::vector<std::string>{"1 spawned", "1 child 42 parent ended 4", "2 child2 42"}));
  // The parent is task 0 and the child task 1, in spawn order.
  EXPECT_EQ(Service().tasks[1]->spawned_by, 0);
  EXPECT_EQ(Service().tasks[1]->first_turn_frame, 1);
  EXPECT_TRUE(H().Get<host::Tasks>().EffectOver() == true);
  EXPECT_TRUE(H().Findings().empty()) << hm::AllFindings(H());
}

// Counts the turns of Again or PerFrame. It outlives a host, so the test sets it to 0 before each
// case.
int g_count = 0;
// Names no next step, so it is called again in the following frame until its third turn finishes
// the effect and ends the task.
void Again(uint8_t* t) {
  Log("again");
  if (++g_count == 3) Finish(), End(t);
}
void Final(uint8_t* t) {
  Log("final");
  Finish();
  End(t);
}
// On its third call it names Final, which takes over in the next frame. Naming a step is what
// stops the per-frame calls.
void PerFrame(uint8_t* t) {
  Log("update");
  if (++g_count == 3) Next(t, &Final);
}
// The update routine gets its first call in the next frame, not in this one.
void StartUpdate(uint8_t* t) {
  Log("start");
  Call(HostTaskSetUpdate, t, &PerFrame);
}

TEST_F(TaskTest, StepsThatNameNothingRunAgainAndUpdateRoutinesRunEveryFrame) {
  struct Case {
    void (*first)(uint8_t*);
    std::vector<std::string> log;
  };
  // The second case starts in frame 1, updates in 2, 3 and 4, and names Final in the third update,
  // so that step runs in frame 5.
  const Case cases[] = {{&Again, {"1 again", "2 again", "3 again"}},
                        {&StartUpdate, {"1 start", "2 update", "3 update", "4 update", "5 final"}}};
  for (const Case& c : cases) {
    Fresh();
    g_count = 0;
    Start(c.first);
    // Runs past the end of both chains, so a turn given to an ended task would show up as an extra
    // log line.
    Frames(1, 8);
    EXPECT_EQ(g_log, c.log);
    EXPECT_TRUE(H().Get<host::Tasks>().EffectOver() == true);
    EXPECT_TRUE(H().Findings().empty()) << hm::AllFindings(H());
  }
  // The per-frame calls are marked as such.
  auto steps = Service().StepsOf(0);
  // Still the host of the last case, StartUpdate: step 0 is the start, 1 to 3 are the updates and
  // 4 is the final step.
  ASSERT_EQ(steps.size(), 5u);
  EXPECT_FALSE(steps[0].update);
  EXPECT_TRUE(steps[1].update);
  EXPECT_FALSE(steps[4].update);
}

// Which wait a forwarder installs is told by the table word it jumps through.
uint32_t g_forwarder = 0;
// Passes the forwarder as a bare 32-bit address, so the host has only the code behind it to tell
// which wait is meant.
void PushWith(uint8_t* t) {
  Next(t, &Final);
  Call<int>(HostTaskPushWait, t, g_forwarder);
}

TEST_F(TaskTest, WaitRoutinesAreRecognisedByTheTableWordTheirForwarderJumpsThrough) {
  struct Case {
    const char* what;
    std::function<uint32_t(host::HostCore&)> forwarder;
    const char* wait;     // the wait installed, or "" for none
    const char* finding;  // nullptr: none
  };
  // Addresses are narrowed to 32 bits, the width in which the service takes and stores them.
  auto addr = [](auto* fn) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(fn)); };
  const Case cases[] = {
      {.what = "the host's entry itself",
       .forwarder = [](host::HostCore& h) { return static_cast<uint32_t>(h.EntryOf("HostWaitChainStart")); },
       .wait = "HostWaitChainStart", .finding = nullptr},
      {.what = "a forwarder", .forwarder = [&](host::HostCore&) { return addr(&FwdChainStart); },
       .wait = "HostWaitChainStart", .finding = nullptr},
      {.what = "a forwarder of another routine", .forwarder = [&](host::HostCore&) { return addr(&FwdSoundPlay); },
       .wait = "", .finding = "no forwarder of a host wait routine (it reaches SoundPlay)"},
      {.what = "no forwarder", .forwarder = [&](host::HostCore&) { return addr(&NotAForwarder); }, .wait = "",
       .finding = "no forwarder of a host wait routine"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    // Evaluated after Fresh, because the first case asks the host itself for its entry and must
    // ask the one the step will run under.
    g_forwarder = c.forwarder(H());
    Start(&PushWith);
    Frames(1, 1);
    EXPECT_EQ(Service().tasks[0]->wait_routine, c.wait);
    Frames(2, 3);
    // Holds for the refused routines too: they install no wait, but the chain goes on to its next
    // step in frame 2. The accepted wait also ends there with the default world.
    EXPECT_EQ(g_log, std::vector<std::string>{"2 final"});
    EXPECT_EQ(H().CountCalls("SoundPlay"), 0);  // recognising never runs the routine
    EXPECT_TRUE(H().Traps().empty());
    if (c.finding)
      EXPECT_TRUE(hm::HasFinding(H(), c.finding)) << hm::AllFindings(H());
    else
      EXPECT_TRUE(H().Findings().empty()) << hm::AllFindings(H());
  }
}

// Each wait is over when the event it names is: the step installs the wait
// in frame 1 after starting that event; the next step records its frame.
struct WaitCase {
  // Name of the wait routine, turned into an address through the host's own entry, so no forwarder
  // is needed here.
  const char* wait;
  std::function<void(uint8_t*)> before;  // the event, in the same step
  bool character;                        // word 0 of the new entry names character 5
  // Frame in which AfterWait must run, written in the table as the step's frame 1 plus the length
  // of the wait.
  int next_frame;
  // Part of the expected finding, or nullptr when the wait must leave no finding at all.
  const char* finding;
};
// The case that WaitStep plays. Steps take only their task, so it reaches them through this
// global.
const WaitCase* g_wait = nullptr;
// Does not end its task, so a wait for the chain's end in another task cannot come true.
void StaysAlive(uint8_t*) {}
void AfterWait(uint8_t* t) {
  Log("after entry " + std::to_string(Rec(t)->currentEntry));
  Finish();
  End(t);
}
// The event is started before the wait on it is installed, and the character is written after the
// push because the push makes the new entry current.
void WaitStep(uint8_t* t) {
  g_wait->before(t);
  Next(t, &AfterWait);
  Call<int>(HostTaskPushWait, t, host::CurrentHost()->EntryOf(g_wait->wait));
  if (g_wait->character) Entry(t)[0] = 5;
}

TEST_F(TaskTest, EachWaitIsOverWhenItsEventIs) {
  auto none = [](uint8_t*) {};
  // The lengths come from the world set in the loop below, except for the move, whose 7 frames are
  // an argument of CharacterMoveTo. For example, the opening lasts 6 frames, so its wait ends in
  // frame 7. A wait whose event was not started ends in frame 2, and the one kept from ending by a
  // live task stops at the limit of 40, in frame 41.
  const WaitCase cases[] = {
      {.wait = "HostWaitChainStart", .before = none, .character = false, .next_frame = 1 + 2, .finding = nullptr},
      {.wait = "HostWaitOpening", .before = [](uint8_t*) { Call(EffectOpeningStart, 0); }, .character = false,
       .next_frame = 1 + 6, .finding = nullptr},
      {.wait = "HostWaitCharacterAction", .before = [](uint8_t*) { Call(CharacterRequestAction, 5, 16); },
       .character = true, .next_frame = 1 + 9, .finding = nullptr},
      {.wait = "HostWaitCharacterMove",
       .before = [](uint8_t*) { Call(CharacterMoveTo, 5, 2, 0, 0, 7, 32, 32, 4.0f, 0, 0, 0); }, .character = true,
       .next_frame = 1 + 7, .finding = nullptr},
      {.wait = "HostWaitShowDone", .before = [](uint8_t* t) { Call(HostTaskShow, Ctx(), t, 0, 2); }, .character = false,
       .next_frame = 1 + 4, .finding = nullptr},
      {.wait = "HostWaitShow2Done", .before = [](uint8_t* t) { Call(HostTaskShow2, Ctx(), t, 1); }, .character = false,
       .next_frame = 1 + 5, .finding = nullptr},
      {.wait = "HostWaitShow2Done", .before = [](uint8_t* t) { Call(HostTaskShow3, Ctx(), t, 1); }, .character = false,
       .next_frame = 1 + 5, .finding = nullptr},
      {.wait = "HostWaitScreenFade", .before = [](uint8_t*) { Call(ScreenFadeBack); }, .character = false,
       .next_frame = 1 + 8, .finding = nullptr},
      // The chain's end: no other task alive, with or without the finish.
      {.wait = "HostWaitChainEnd", .before = [](uint8_t*) { Finish(); }, .character = false, .next_frame = 1 + 2,
       .finding = nullptr},
      {.wait = "HostWaitChainEnd", .before = none, .character = false, .next_frame = 1 + 2, .finding = nullptr},
      {.wait = "HostWaitAfterChainEnd", .before = [](uint8_t*) { Finish(); }, .character = false, .next_frame = 1 + 3,
       .finding = nullptr},
      // Waits for what never happened: over at once, or at the limit.
      {.wait = "HostWaitOpening", .before = none, .character = false, .next_frame = 2,
       .finding = "for an opening EffectOpeningStart never started"},
      {.wait = "HostWaitCharacterAction", .before = none, .character = true, .next_frame = 2,
       .finding = "on character 5, which was given no action"},
      {.wait = "HostWaitShowDone", .before = [](uint8_t* t) { Call(HostTaskShow2, Ctx(), t, 0); }, .character = false,
       .next_frame = 2, .finding = "but started no such visual"},
      {.wait = "HostWaitChainEnd", .before = [](uint8_t*) { Call<uint8_t*>(HostTaskSpawn, Ctx(), &StaysAlive); },
       .character = false, .next_frame = 1 + 40, .finding = "still not over after 40 frames"},
  };
  for (const WaitCase& c : cases) {
    SCOPED_TRACE(c.wait + std::string(" ") + std::to_string(c.next_frame));
    Fresh();
    // Lengths of the new host's events. They mostly differ from one another, so a wait that
    // followed the wrong event would end in the wrong frame.
    host::World& w = H().world();
    w.tasks.chain_start_frames = 2;
    w.tasks.opening_frames = 6;
    w.tasks.action_frames_by_id[16] = 9;
    w.tasks.show_frames_by_display[2] = 4;
    w.tasks.show2_frames = 5;
    w.tasks.screen_fade_frames = 8;
    w.tasks.chain_end_frames = 2;
    w.tasks.after_chain_end_frames = 3;
    w.tasks.wait_limit = 40;
    g_wait = &c;
    Start(&WaitStep);
    // Goes beyond frame 41, where the longest case, the one that meets the wait limit, gets its
    // next step.
    Frames(1, 50);
    // One line and no more: the next step ran once, in the expected frame, with the wait's entry
    // given back so that entry 0 is current.
    EXPECT_EQ(g_log, std::vector<std::string>{std::to_string(c.next_frame) + " after entry 0"});
    if (c.finding)
      EXPECT_TRUE(hm::HasFinding(H(), c.finding)) << hm::AllFindings(H());
    else
      EXPECT_TRUE(H().Findings().empty()) << hm::AllFindings(H());
  }
}

TEST_F(TaskTest, MisuseOfTheServiceIsAFinding) {
  struct Case {
    const char* what;
    std::function<void(TaskTest&)> run;
    const char* finding;
  };
  // Memory the host did not hand out, used both as a context and as a task. It is static so that
  // the lambdas, which are stored without captures, can name it.
  static uint8_t stranger[0x400];
  const Case cases[] = {
      {.what = "foreign context", .run = [](TaskTest&) { Call(HostTaskContextCalc, stranger); },
       .finding = "a context the host never published"},
      {.what = "unknown task", .run = [](TaskTest& t) { t.Create(); Call<int>(HostTaskSetStep, stranger, &End); },
       .finding = "a task the host never spawned"},
      {.what = "two waits", .run = [](TaskTest& t) {
         // The frame wait counts as a wait as well, so the push after it in the same step is the
         // second one.
         t.Start([](uint8_t* task) {
           Call<int>(HostTaskWaitFrames, task, 2);
           Call<int>(HostTaskPushWait, task, &FwdChainStart);
         });
         t.Frames(1, 1);
       }, .finding = "installs a second wait in one step"},
      {.what = "no finish", .run = [](TaskTest& t) { t.Start(&End); t.Frames(1, 1); },
       .finding = "without HostTaskContextFinish"},
      {.what = "sound out of the package", .run = [](TaskTest& t) { t.Create(); Call(HostTaskPlaySound, 2); },
       .finding = "of sound 2, but the package holds 2"},
      {.what = "end with live tasks", .run = [](TaskTest& t) { t.Start(&Again); Call<int>(HostTaskContextEnd, Ctx()); },
       .finding = "1 tasks still alive"},
      {.what = "never handed back", .run = [](TaskTest& t) { t.Create(); t.H().RunEndChecks(); },
       .finding = "never handed back"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    // The case gets the fixture and asks it for the host while running, so it works on the one
    // Fresh has just made.
    c.run(*this);
    EXPECT_TRUE(hm::HasFinding(H(), c.finding)) << hm::AllFindings(H());
  }
}

// Names no next step and does not end, so it logs one line for each turn the host grants.
void HoldCounter(uint8_t*) { Log("turn"); }

TEST_F(TaskTest, SignalsAndHoldFollowTheirSchedules) {
  // A schedule maps a frame to the value that holds from there until the next entry. Before the
  // first entry, and for a signal without a schedule such as 7, the answer is 0.
  host::World& w = H().world();
  w.signals.schedule[1] = {{10, 1}, {20, 0}};
  w.signals.schedule[0] = {{1, 1}};
  w.signals.on_hold = {{3, 1}, {5, 0}};
  struct Case {
    int frame, signal, value;
  };
  // The frames jump back from 30 to 9 on purpose of the check: a scheduled answer depends on the
  // current frame alone, not on what was asked before.
  const Case cases[] = {
      {.frame = 0, .signal = 0, .value = 0},
      {.frame = 1, .signal = 0, .value = 1},
      {.frame = 30, .signal = 0, .value = 1},
      {.frame = 9, .signal = 1, .value = 0},
      {.frame = 10, .signal = 1, .value = 1},
      {.frame = 19, .signal = 1, .value = 1},
      {.frame = 20, .signal = 1, .value = 0},
      {.frame = 5, .signal = 7, .value = 0},
  };
  for (const Case& c : cases) {
    H().SetFrame(c.frame);
    EXPECT_EQ(Call<int>(EffectSignalTest, c.signal), c.value) << c.frame << " " << c.signal;
  }
  // Indexed by frame. The hold begins at 3 and is lifted at 5, so it covers frames 3 and 4, the
  // two missing from the turn log below.
  const int hold[] = {0, 0, 0, 1, 1, 0};
  for (int f = 0; f < 6; ++f) {
    H().SetFrame(f);
    EXPECT_EQ(Call<int>(EffectOnHold), hold[f]) << f;
  }
  // No turns while the host holds the effect.
  Start(&HoldCounter);
  Frames(1, 6);
  EXPECT_EQ(g_log, (std::vector<std::string>{"1 turn", "2 turn", "5 turn", "6 turn"}));
}

// The miniature step-chain plug-in, played to its end by the driver in
// either build.
std::string PlayChain(bool dll, host::PlayResult* result) {
  fxtest::PlayRequest rq{.plugin = "task_chain_probe", .dll = dll, .max_frames = 200};
  rq.world.battle.caster = 3;
  fxtest::Played p = fxtest::PlayPlugin(rq);
  // Leaves the result unset and returns an empty trace when no host came back; the caller's check
  // for an empty trace catches this.
  if (p.host == nullptr) return "";
  const host::HostCore& h = p.H();
  *result = p.result;
  const auto& st = h.Get<host::Tasks>();
  // Main chain, object and counter.
  EXPECT_EQ(st.tasks.size(), 3u);
  std::vector<int> main, object, counter;
  // Sorts the recorded steps by task, in spawn order: 0 is the main chain, 1 the object and the
  // remaining one the counter.
  for (const auto& s : st.steps) (s.task == 0 ? main : s.task == 1 ? object : counter).push_back(s.frame);
  // A default world supplies the lengths. The request changed nothing but the caster, so these are
  // the ones the plug-in was played with.
  const host::World w;
  // Each frame is built on the one before: the opening starts in frame 2, the action follows when
  // it is over, and the pause begins when the action is. The pause takes 5 frames and the chain's
  // end closes the effect.
  const int open = 2, act = open + w.tasks.opening_frames, pause = act + w.tasks.action_frames;
  EXPECT_EQ(main, (std::vector<int>{1, open, act, pause, pause + 5, pause + 5 + w.tasks.chain_end_frames}));
  EXPECT_EQ(object, (std::vector<int>{act, act + w.tasks.show_frames}));
  EXPECT_EQ(counter, (std::vector<int>{act, act + 1, act + 2, act + 3}));
  EXPECT_EQ(result->end_frame, pause + 5 + w.tasks.chain_end_frames);
  auto attach = h.CallsTo("HostTaskAttachToCharacterPoint");
  EXPECT_EQ(attach.size(), 1u);
  if (!attach.empty()) {
    // The attached task must be the object, number 1 in spawn order.
    EXPECT_EQ(attach[0]->Json(), "[\"task:1\",7,9]");
  }
  auto action = h.CallsTo("CharacterRequestAction");
  EXPECT_EQ(action.size(), 1u);
  if (!action.empty()) {
    // The 3 is the caster set in the request, which shows that the plug-in read it from the
    // context.
    EXPECT_EQ(action[0]->Json(), "[3,16]");
  }
  EXPECT_EQ(h.CountCalls("HostTaskContextEnd"), 1);
  return p.Trace();
}

TEST(ChainPlaythrough, SharedObjectAndDllPlayTheSameChainToItsEnd) {
  host::PlayResult so, dll;
  std::string so_trace = PlayChain(false, &so);
  std::string dll_trace = PlayChain(true, &dll);
  // Both builds are held to the same result before their traces are compared, and the driver's own
  // failures are passed on one by one.
  for (const host::PlayResult* r : {&so, &dll}) {
    EXPECT_EQ(r->status, host::kEnded) << r->message;
    EXPECT_EQ(r->sounds, 1);
    for (const std::string& f : r->failures) ADD_FAILURE() << f;
  }
  // Without this, two plays that both failed to load would give two empty traces and pass as
  // equal.
  EXPECT_FALSE(so_trace.empty());
  EXPECT_EQ(so_trace, dll_trace);
}

}  // namespace
