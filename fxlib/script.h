// The script interpreter: bytecode timelines in the plug-in's data, run once
// per frame until an instruction waits, with waits counted down by the host's
// frame step.
//
// An instruction is a head word (16-bit opcode, 16-bit argument) followed by
// 0 to 5 operand words; its size is fixed by the opcode (script_opcodes.def).
// Operands that name code or data hold absolute addresses.
//
// Faults in a script (an opcode past the last one, a register above 7, a
// fifth open loop or call, a loop end or return with none open, a native wait
// without a routine, or more than kScriptStepLimit instructions in one call)
// end the script and print what went wrong through the host's debug print;
// nothing outside the context is touched.
#pragma once

#include <stdint.h>

struct ScriptContext;
union ScriptWord;
using ScriptNative = int (*)(ScriptContext*);
using ScriptHandler = const ScriptWord* (*)(ScriptContext*, const ScriptWord* pc);

// One 32-bit word of a script: the head word of an instruction or one of its
// operands.
union ScriptWord {
  struct {
    uint16_t opcode;
    uint16_t argument;
  } head;
  uint32_t u;
  int32_t i;
  const void* p;
  const ScriptWord* to;
  ScriptNative native;
};
static_assert(sizeof(ScriptWord) == 4);

constexpr int kScriptLevels = 4;
constexpr int kScriptRegisters = 8;
constexpr uint16_t kScriptForever = 0xffff;
constexpr int32_t kScriptStepLimit = 1000000;

enum ScriptState : uint8_t {
  kScriptEnded = 0,
  kScriptRunning = 1,
  kScriptWaitFrames = 2,
  kScriptWaitRoutine = 3,
};

struct ScriptContext {
  const ScriptWord* pc;                         // next instruction, or the one it stopped at
  const ScriptWord* loopStart[kScriptLevels];   // first instruction of each open loop body
  const ScriptWord* returnAddress[kScriptLevels];
  ScriptNative waitRoutine;                     // installed by opcode 8
  ScriptNative hook;                            // installed by opcode 9, called after waiting steps
  int32_t registers[kScriptRegisters];
  uint16_t loopCounter[kScriptLevels];          // iterations left; 0xffff endless
  uint16_t wait;                                // frames left in state 2; 0xffff forever
  uint8_t state;                                // ScriptState
  uint8_t loopDepth;
  uint8_t callDepth;
};

enum class ScriptOp : uint16_t {
#define SCRIPT_OP(code, name, size, handler, kind) name = code,
#include "fxlib/script_opcodes.def"
#undef SCRIPT_OP
};
// One per row of the list; the tables below are indexed by opcode, so the
// rows run 0, 1, 2, ... in order.
constexpr int kScriptOpcodeCount = 0
#define SCRIPT_OP(code, name, size, handler, kind) +1
#include "fxlib/script_opcodes.def"
#undef SCRIPT_OP
    ;
constexpr bool ScriptOpcodesInOrder() {
  constexpr int codes[] = {
#define SCRIPT_OP(code, name, size, handler, kind) code,
#include "fxlib/script_opcodes.def"
#undef SCRIPT_OP
  };
  for (int n = 0; n < kScriptOpcodeCount; ++n)
    if (codes[n] != n) return false;
  return true;
}
static_assert(ScriptOpcodesInOrder(), "script_opcodes.def: the opcodes run 0, 1, 2, ... in row order");

// Size in bytes and trace name of every opcode.
constexpr uint8_t kScriptOpSize[kScriptOpcodeCount] = {
#define SCRIPT_OP(code, name, size, handler, kind) size,
#include "fxlib/script_opcodes.def"
#undef SCRIPT_OP
};
constexpr const char* kScriptOpName[kScriptOpcodeCount] = {
#define SCRIPT_OP(code, name, size, handler, kind) "ScriptOp" #name,
#include "fxlib/script_opcodes.def"
#undef SCRIPT_OP
};
extern const ScriptHandler ScriptOpcodeTable[kScriptOpcodeCount];
#define SCRIPT_OP(code, name, size, handler, kind) const ScriptWord* handler(ScriptContext*, const ScriptWord*);
#include "fxlib/script_opcodes.def"
#undef SCRIPT_OP

// The plug-in's one static context (the global form).
extern ScriptContext GlobalScript;

// Starts a script: pc = its first instruction, no hook, no open loops or
// calls, running. Registers, wait and wait routine keep what they held.
void ScriptStart(ScriptContext* context, const ScriptWord* first);
// One frame of a script: 1 once it has ended, else 0.
int ScriptVmRun(ScriptContext* context);
int ScriptVmRunGlobal();

// Ends the script on a fault of the script itself, with a debug print of
// what went wrong; returns pc (the context stays on the instruction).
const ScriptWord* ScriptFault(ScriptContext* context, const ScriptWord* pc, const char* what);

// The routine opcode 14 starts a command list on the caster with
// (CommandListStartCaster; a family with a form of its own sets its routine
// here before its scripts run).
struct CommandListState;
struct CommandItem;
using CommandListStarter = void (*)(int32_t position, CommandListState* state, const CommandItem* list);
extern CommandListStarter ScriptCasterListStart;

// The instruction after `pc` when its opcode has `bytes` bytes.
inline const ScriptWord* ScriptNext(const ScriptWord* pc, int bytes) { return pc + bytes / 4; }
