// The script interpreter: instruction sizes, waits under frame steps 1 and 3,
// endless waits, loops and calls with their depths, registers, natives,
// hooks, the wait routine, odd states and faults, the global form, and the
// script writer's layout.
#include <string>
#include <vector>

#include "fxlib/script_writer.h"
#include "tests/common/fx_fixture.h"

namespace fxtest {
namespace {

// A log shared by the natives, hooks and wait routines below. Run cuts it into pieces, one for
// each interpreter call, so the order inside a call can be compared as a string.
std::vector<std::string> trace;
int Mark1(ScriptContext*) { trace.push_back("a"); return 0; }
int Mark2(ScriptContext*) { trace.push_back("b"); return 0; }
// Adds the state as the hook sees it: 1 while running, 2 in a frame wait, 3 in a native wait.
int Hook(ScriptContext* c) { trace.push_back("hook" + std::to_string(c->state)); return 0; }
int wait_calls = 0;
// A wait routine that lets the script go on in its second call.
int WaitThenGo(ScriptContext* c) {
  trace.push_back("wait");
  if (++wait_calls == 2) c->state = kScriptRunning;
  return 0;
}
int Returns1(ScriptContext*) { return 1; }
int Returns2(ScriptContext*) { return 2; }
int ReturnsMinus1(ScriptContext*) { return -1; }
// Puts the context in a state that the interpreter does not handle, from inside a running script.
int SetState4(ScriptContext* c) { c->state = 4; return 0; }

// Clears the log and the wait counter before each test, as both are globals; WaitThenGo goes on
// only when its count is exactly 2.
class ScriptTest : public FxTest {
 protected:
  void SetUp() override {
    FxTest::SetUp();
    trace.clear();
    wait_calls = 0;
  }
  // Runs the script call by call (at most `calls`), with the frame step
  // given; each call's result and the trace entries it made.
  std::vector<std::string> Run(const ScriptWord* first, int calls, int step = 1) {
    // The step lives in the host's data and not in the context, so it is set before the first call
    // and holds for the whole run.
    host().data().frame_step = step;
    ScriptContext c{};
    ScriptStart(&c, first);
    std::vector<std::string> out;
    for (int i = 0; i < calls; ++i) {
      size_t before = trace.size();
      int r = ScriptVmRun(&c);
      // One entry is the result digit followed by what the call logged: "0ab" is a call that
      // logged a and b and is not finished, "1" a silent end.
      std::string s = std::to_string(r);
      for (size_t k = before; k < trace.size(); ++k) s += trace[k];
      out.push_back(s);
      // Result 1 means that the script ended, so the length of the list is also the number of
      // calls it needed.
      if (r == 1) break;
    }
    last_ = c;
    return out;
  }
  ScriptContext last_{};
};

TEST_F(ScriptTest, InstructionSizesByOpcode) {
  const std::vector<std::pair<int, std::vector<int>>> sizes = {
      {4, {0, 2, 3, 4, 6, 11, 12, 16, 23, 37, 38, 41, 43, 44, 52}},
      {8, {1, 5, 7, 8, 9, 10, 18, 19, 20, 21, 22, 24, 25, 26, 27, 34, 39, 42, 45, 48, 51}},
      {12, {13, 14, 15, 17, 33, 35, 36, 49, 50}},
      {16, {30, 31, 40}},
      {20, {28, 29, 32}},
      {24, {46, 47}}};
  // The lists above hold 15 + 21 + 9 + 3 + 3 + 2 = 53 opcodes, 0 to 52. A new opcode makes the
  // comparison with the opcode count fail until its size is added here.
  int counted = 0;
  for (auto& [size, ops] : sizes)
    for (int op : ops) {
      EXPECT_EQ(kScriptOpSize[op], size) << kScriptOpName[op];
      ++counted;
    }
  EXPECT_EQ(counted, kScriptOpcodeCount);
  // Spot checks that the name table is aligned with the opcode numbers.
  EXPECT_STREQ(kScriptOpName[49], "ScriptOpBranchIf");
  EXPECT_STREQ(kScriptOpName[35], "ScriptOpSoundPlay");
}

SCRIPT(EndsAtOnce, script::SetHook(&Hook), script::Native(&Mark1), script::End());
TEST_F(ScriptTest, EndInTheFirstCallNeverCallsTheHook) {
  EXPECT_EQ(Run(EndsAtOnce.First(), 3), (std::vector<std::string>{"1a"}));
  // The hook and the native take two words each, so the end instruction is word 4. As the context
  // does not move past it, another call gives 1 again.
  EXPECT_EQ(last_.pc, &EndsAtOnce.words[4]) << "the context stays on the end instruction";
  EXPECT_EQ(ScriptVmRun(&last_), 1);
}

// Waits: the call on which the instruction after the wait runs.
struct WaitCase {
  int wait;
  int step;
  int runs_on_call;  // 0: never within 8 calls
};
// GoogleTest finds this by argument lookup and uses it to show the parameter in its messages.
void PrintTo(const WaitCase& c, std::ostream* os) { *os << "wait " << c.wait << " step " << c.step; }
class Waits : public ScriptTest, public ::testing::WithParamInterface<WaitCase> {};

// The call that executes the wait already counts one step. Wait 4 with step 3 has 1 left after the
// first call, is used up in the second, and the native runs in the third. A wait of 0 still costs
// the rest of its call, like a wait of 1.
TEST_P(Waits, CountDownByTheFrameStep) {
  const WaitCase& c = GetParam();
  // Wait(c.wait), Native(Mark1), End(), laid out at run time.
  ScriptWord words[5];
  words[0].head = {0, static_cast<uint16_t>(c.wait)};
  words[1].head = {7, 0};
  words[2].native = &Mark1;
  words[3].head = {12, 0};
  auto out = Run(words, 8, c.step);
  // Stays 0 if the native never ran, which is how the endless cases are expressed.
  int ran = 0;
  for (size_t i = 0; i < out.size(); ++i)
    if (out[i].find('a') != std::string::npos) ran = static_cast<int>(i) + 1;
  EXPECT_EQ(ran, c.runs_on_call);
}
INSTANTIATE_TEST_SUITE_P(Cases, Waits,
                         ::testing::Values(WaitCase{.wait = 1, .step = 1, .runs_on_call = 2},
                                           WaitCase{.wait = 0, .step = 1, .runs_on_call = 2},
                                           WaitCase{.wait = 3, .step = 1, .runs_on_call = 4},
                                           WaitCase{.wait = 3, .step = 3, .runs_on_call = 2},
                                           WaitCase{.wait = 4, .step = 3, .runs_on_call = 3},
                                           WaitCase{.wait = 6, .step = 3, .runs_on_call = 3},
                                           WaitCase{.wait = 7, .step = 3, .runs_on_call = 4},
                                           WaitCase{.wait = 0xffff, .step = 1, .runs_on_call = 0},
                                           WaitCase{.wait = 0xffff, .step = 3, .runs_on_call = 0}));

SCRIPT(ForeverWait, script::WaitForever(), script::End());
TEST_F(ScriptTest, WaitForeverStaysInStateTwo) {
  auto out = Run(ForeverWait.First(), 5);
  EXPECT_EQ(out, (std::vector<std::string>{"0", "0", "0", "0", "0"}));
  EXPECT_EQ(last_.state, kScriptWaitFrames);
  // An ordinary count would have dropped by now, so the unchanged value shows that 0xffff is not
  // counted down at all.
  EXPECT_EQ(last_.wait, 0xffff);
}

SCRIPT(LoopThree, script::Loop(3), script::Native(&Mark1), script::Wait(1), script::EndLoop(), script::Native(&Mark2),
       script::End());
TEST_F(ScriptTest, LoopOfThreeWithAWait) {
  auto out = Run(LoopThree.First(), 10);
  // Each pass logs a and waits. The fourth call finds the count used up at the loop's end, so it
  // falls through to b and the end.
  EXPECT_EQ(out, (std::vector<std::string>{"0a", "0a", "0a", "1b"}));
  EXPECT_EQ(last_.loopDepth, 0);
}

SCRIPT(LoopZero, script::Loop(0), script::Native(&Mark1), script::Wait(1), script::EndLoop(), script::End());
TEST_F(ScriptTest, LoopCountZeroRepeatsForever) {
  auto out = Run(LoopZero.First(), 6);
  EXPECT_EQ(out.size(), 6u);
  // A count of 0 is held as 0xffff and is not reduced: five loop ends have run by the sixth call
  // and the value is the same.
  EXPECT_EQ(last_.loopCounter[0], 0xffff);
  EXPECT_EQ(last_.loopDepth, 1);
}

// Nested loops and calls four deep, each level its own.
SCRIPT(Nested, script::Loop(2), script::Loop(2), script::Call("one"), script::EndLoop(), script::EndLoop(),
       script::End(), script::Label("one"), script::Call("two"), script::Return(), script::Label("two"),
       script::Call("three"), script::Return(), script::Label("three"), script::Loop(2), script::Loop(2),
       script::Native(&Mark1), script::EndLoop(), script::EndLoop(), script::Return());
TEST_F(ScriptTest, LoopsAndCallsNestFourDeep) {
  auto out = Run(Nested.First(), 2);
  ASSERT_EQ(out.size(), 1u);
  // Two by two passes outside and two by two inside the innermost routine give 16 marks. The
  // script has no wait, so all of them fall in a single call.
  EXPECT_EQ(out[0], "1" + std::string(16, 'a'));
  EXPECT_EQ(last_.callDepth, 0);
  EXPECT_EQ(last_.loopDepth, 0);
}

// The fifth loop goes past the four levels a context has; the native after it must not run.
SCRIPT(FiveLoops, script::Loop(1), script::Loop(1), script::Loop(1), script::Loop(1), script::Loop(1), script::Native(&Mark1),
       script::End());
// Each call is made from inside the one before, with no return between them, so the fifth finds no
// free level.
SCRIPT(FiveCalls, script::Call("a"), script::End(), script::Label("a"), script::Call("b"), script::Label("b"),
       script::Call("c"), script::Label("c"), script::Call("d"), script::Label("d"), script::Call("e"),
       script::Label("e"), script::Native(&Mark1), script::End());
// A return without an open call, and below it a loop end without an open loop, would read a level
// that was never filled.
SCRIPT(LoneReturn, script::Return(), script::Native(&Mark1), script::End());
SCRIPT(LoneEndLoop, script::EndLoop(), script::Native(&Mark1), script::End());
TEST_F(ScriptTest, FaultsEndTheScriptAndSayWhy) {
  for (const ScriptWord* s : {FiveLoops.First(), FiveCalls.First(), LoneReturn.First(), LoneEndLoop.First()}) {
    trace.clear();
    // Cleared for each script, since the check below expects exactly one text from each fault.
    host().Get<host::Lifecycle>().debug_texts.clear();
    auto out = Run(s, 2);
    EXPECT_EQ(out, std::vector<std::string>{"1"}) << "nothing after the fault runs";
    ASSERT_EQ(host().Get<host::Lifecycle>().debug_texts.size(), 1u);
    EXPECT_NE(host().Get<host::Lifecycle>().debug_texts[0].find("script fault"), std::string::npos)
        << host().Get<host::Lifecycle>().debug_texts[0];
  }
  ScriptWord bad[2];
  bad[0].head = {kScriptOpcodeCount, 0};  // the first opcode past the list
  auto out = Run(bad, 2);
  EXPECT_EQ(out, std::vector<std::string>{"1"});
}

SCRIPT(Registers, script::SetRegister(3, 0x1234), script::MarkRegister(5), script::Native(&Mark1),
       script::Wait(1), script::JumpRegister(5));
// The mark stores the address of the next instruction, and the jump goes back there after the
// wait. Each call therefore logs one a, and the script has no end of its own.
TEST_F(ScriptTest, MarkThenJumpRegisterContinuesAfterTheMark) {
  auto out = Run(Registers.First(), 3);
  EXPECT_EQ(out, (std::vector<std::string>{"0a", "0a", "0a"}));
  EXPECT_EQ(last_.registers[3], 0x1234);
  // SetRegister takes two words and MarkRegister one, so the native starts at word 3. The register
  // holds its address as a 32-bit number.
  EXPECT_EQ(last_.registers[5], static_cast<int32_t>(reinterpret_cast<uintptr_t>(&Registers.words[3])));
}

SCRIPT(Branches, script::BranchIf(&Returns2, "taken"), script::BranchIf(&ReturnsMinus1, "taken"),
       script::Native(&Mark1), script::BranchIf(&Returns1, "taken"), script::Native(&Mark1), script::Label("taken"),
       script::Native(&Mark2), script::End());
TEST_F(ScriptTest, OnlyAResultOfOneBranches) {
  // Results 2 and -1 fall through to the first mark, and 1 skips the second. Branching on any
  // nonzero result would give "1b", never branching "1aab".
  EXPECT_EQ(Run(Branches.First(), 2), std::vector<std::string>{"1ab"});
}

SCRIPT(HookOrder, script::SetHook(&Hook), script::Wait(2), script::Native(&Mark1), script::WaitNative(&WaitThenGo),
       script::Native(&Mark2), script::ClearHook(), script::Wait(1), script::End());
TEST_F(ScriptTest, HookRunsAfterEveryWaitingStepAndAfterTheWaitRoutine) {
  auto out = Run(HookOrder.First(), 10);
  // Wait(2) leaves state 2 after the first call and state 1 after the second, each followed by the
  // hook. The wait routine runs in the same call that reaches it, before the hook, and again in
  // the next, where it sets the running state. Once the hook is cleared, the last wait logs
  // nothing.
  EXPECT_EQ(out, (std::vector<std::string>{"0hook2", "0hook1", "0awaithook3", "0waithook1", "0b", "1"}));
}

SCRIPT(OddState, script::Native(&SetState4), script::Native(&Mark1), script::End());
TEST_F(ScriptTest, UnknownStateReturnsZeroWithoutRoutineOrHook) {
  // The native after the state change never runs, not even in the first call, and the result stays
  // 0, so a caller cannot tell this from a script that waits.
  auto out = Run(OddState.First(), 3);
  EXPECT_EQ(out, (std::vector<std::string>{"0", "0", "0"}));
}

SCRIPT(GlobalScriptData, script::Wait(2), script::End());
TEST_F(ScriptTest, GlobalFormRunsTheStaticContext) {
  ScriptStart(&GlobalScript, GlobalScriptData.First());
  EXPECT_EQ(ScriptVmRunGlobal(), 0);
  EXPECT_EQ(ScriptVmRunGlobal(), 0);
  // Wait(2) fills two calls, and the third reaches the end.
  EXPECT_EQ(ScriptVmRunGlobal(), 1);
}

// A start resets the position, state, hook and loop depth only as far as checked here; registers
// and the wait fields carry over from the script before. A caller that needs them zero must clear
// the context first, as Run does with a fresh one.
TEST_F(ScriptTest, StartKeepsRegistersWaitAndWaitRoutine) {
  ScriptContext c{};
  c.registers[2] = 42;
  c.wait = 9;
  c.waitRoutine = &Mark1;
  c.hook = &Hook;
  c.loopDepth = 3;
  ScriptStart(&c, GlobalScriptData.First());
  EXPECT_EQ(c.registers[2], 42);
  EXPECT_EQ(c.wait, 9);
  EXPECT_EQ(c.waitRoutine, &Mark1);
  EXPECT_EQ(c.hook, nullptr);
  EXPECT_EQ(c.loopDepth, 0);
  EXPECT_EQ(c.state, kScriptRunning);
}

// The writer lays instructions out exactly: head words, operands, absolute
// label addresses and two 16-bit halves.
int Pkg;
SCRIPT(Layout, script::Label("top"), script::Wait(30), script::SoundPlay(2, &Pkg, script::Halves(64, 256)),
       script::Jump("top"), script::TargetsSetVisible(1), script::End());
TEST_F(ScriptTest, WriterLayout) {
  // The words of the wait, the sound, the jump, the visibility and the end, 36 bytes in all.
  // Labels take no room, and the sum holds only with four-byte pointers.
  static_assert(sizeof(Layout) == 4 * (1 + 3 + 2 + 2 + 1));
  EXPECT_EQ(Layout.words[0].head.opcode, 0);
  EXPECT_EQ(Layout.words[0].head.argument, 30);
  EXPECT_EQ(Layout.words[1].head.opcode, 35);
  EXPECT_EQ(Layout.words[1].head.argument, 2);
  EXPECT_EQ(Layout.words[2].p, &Pkg);
  EXPECT_EQ(Layout.words[3].u, 64u | (256u << 16));
  EXPECT_EQ(Layout.words[4].head.opcode, 1);
  // The label became the address of the word itself and not an offset, so a script cannot be
  // copied elsewhere and still jump within the copy.
  EXPECT_EQ(Layout.words[5].to, &Layout.words[0]);
  EXPECT_EQ(Layout.words[6].head.opcode, 21);
  EXPECT_EQ(Layout.words[7].u, 1u);
  EXPECT_EQ(Layout.words[8].head.opcode, 12);
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&Layout);
  // Byte 4 is the start of word 1, the sound instruction: opcode in the first two bytes, argument
  // in the next two.
  EXPECT_EQ(bytes[4], 35);
  EXPECT_EQ(bytes[6], 2) << "little-endian argument at offset 2";
}

}  // namespace
}  // namespace fxtest
