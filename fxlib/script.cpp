/*
 * Runs bytecode scripts a frame at a time. ScriptStart points a context at its first instruction,
 * and ScriptVmRun dispatches through ScriptOpcodeTable until the state is no longer running.
 * Handlers return the next instruction instead of storing it, and the loop writes it back once it
 * stops. A wait is then serviced in that same call, followed by the hook.
 */
#include "fxlib/script.h"

#include "frame/frame.h"
#include "frame/wrappers.h"

constinit ScriptContext GlobalScript = {};

const ScriptWord* ScriptFault(ScriptContext* c, const ScriptWord* pc, const char* what) {
  DebugPrint("script fault at opcode %d: %s\n", static_cast<int>(pc->head.opcode), what);
  c->state = kScriptEnded;
  return pc;
}

namespace {

uint16_t Arg(const ScriptWord* pc) { return pc->head.argument; }

}  // namespace

// Control opcodes.
const ScriptWord* ScriptOpWait(ScriptContext* c, const ScriptWord* pc) {
  // Counting starts in the call that reads the wait: with a frame step of 1, an argument of 3 lets
  // the next instruction run on the third call after this one. An argument of 0 still gives up the
  // rest of this call.
  c->state = kScriptWaitFrames;
  c->wait = Arg(pc);
  return ScriptNext(pc, 4);
}

// loopDepth and callDepth are left alone, so jumping out of a loop body keeps its level taken.
const ScriptWord* ScriptOpJump(ScriptContext* c, const ScriptWord* pc) { return pc[1].to; }

const ScriptWord* ScriptOpJumpRegister(ScriptContext* c, const ScriptWord* pc) {
  if (Arg(pc) >= kScriptRegisters) return ScriptFault(c, pc, "register out of range");
  // Going through uint32_t keeps an address with its top bit set from being sign-extended out of
  // the signed register.
  return reinterpret_cast<const ScriptWord*>(static_cast<uintptr_t>(static_cast<uint32_t>(c->registers[Arg(pc)])));
}

const ScriptWord* ScriptOpLoop(ScriptContext* c, const ScriptWord* pc) {
  if (c->loopDepth >= kScriptLevels) return ScriptFault(c, pc, "more than four open loops");
  c->loopCounter[c->loopDepth] = Arg(pc);
  c->loopStart[c->loopDepth] = ScriptNext(pc, 4);
  c->loopDepth += 1;
  return ScriptNext(pc, 4);
}

const ScriptWord* ScriptOpEndLoop(ScriptContext* c, const ScriptWord* pc) {
  if (c->loopDepth == 0) return ScriptFault(c, pc, "loop end without an open loop");
  const int level = c->loopDepth - 1;
  // The test follows the body: a count of 3 goes 2, 1, 0 and makes three passes. A count of 0
  // wraps to 0xffff, the endless value.
  if (c->loopCounter[level] != kScriptForever) c->loopCounter[level] = static_cast<uint16_t>(c->loopCounter[level] - 1);
  if (c->loopCounter[level] != 0) return c->loopStart[level];
  c->loopDepth -= 1;
  return ScriptNext(pc, 4);
}

const ScriptWord* ScriptOpCall(ScriptContext* c, const ScriptWord* pc) {
  if (c->callDepth >= kScriptLevels) return ScriptFault(c, pc, "more than four open calls");
  c->returnAddress[c->callDepth] = ScriptNext(pc, 8);
  c->callDepth += 1;
  return pc[1].to;
}

const ScriptWord* ScriptOpReturn(ScriptContext* c, const ScriptWord* pc) {
  if (c->callDepth == 0) return ScriptFault(c, pc, "return without an open call");
  c->callDepth -= 1;
  return c->returnAddress[c->callDepth];
}

const ScriptWord* ScriptOpNative(ScriptContext* c, const ScriptWord* pc) {
  // The result is ignored. During the call c->pc still holds the place where this frame began and
  // is overwritten afterwards, so a native steers the script through the state, not through pc.
  pc[1].native(c);
  return ScriptNext(pc, 8);
}

const ScriptWord* ScriptOpWaitNative(ScriptContext* c, const ScriptWord* pc) {
  c->waitRoutine = pc[1].native;
  // ScriptVmRun ignores the routine's result too, so the wait lasts until something sets the state
  // back to running.
  c->state = kScriptWaitRoutine;
  return ScriptNext(pc, 8);
}

const ScriptWord* ScriptOpSetHook(ScriptContext* c, const ScriptWord* pc) {
  c->hook = pc[1].native;
  return ScriptNext(pc, 8);
}

const ScriptWord* ScriptOpSetRegister(ScriptContext* c, const ScriptWord* pc) {
  if (Arg(pc) >= kScriptRegisters) return ScriptFault(c, pc, "register out of range");
  c->registers[Arg(pc)] = pc[1].i;
  return ScriptNext(pc, 8);
}

const ScriptWord* ScriptOpMarkRegister(ScriptContext* c, const ScriptWord* pc) {
  if (Arg(pc) >= kScriptRegisters) return ScriptFault(c, pc, "register out of range");
  // A later ScriptOpJumpRegister on this register repeats from here without using up a loop level.
  c->registers[Arg(pc)] = static_cast<int32_t>(reinterpret_cast<uintptr_t>(ScriptNext(pc, 4)));
  return ScriptNext(pc, 4);
}

const ScriptWord* ScriptOpEnd(ScriptContext* c, const ScriptWord* pc) {
  c->state = kScriptEnded;
  return pc;
}

const ScriptWord* ScriptOpBranchIf(ScriptContext* c, const ScriptWord* pc) {
  // Only a result of exactly 1 branches; other nonzero values fall through.
  if (pc[1].native(c) == 1) return pc[2].to;
  return ScriptNext(pc, 12);
}

constinit const ScriptHandler ScriptOpcodeTable[kScriptOpcodeCount] = {
#define SCRIPT_OP(code, name, size, handler, kind) &handler,
#include "fxlib/script_opcodes.def"
#undef SCRIPT_OP
};

void ScriptStart(ScriptContext* context, const ScriptWord* first) {
  context->pc = first;
  context->hook = nullptr;
  context->loopDepth = 0;
  context->callDepth = 0;
  context->state = kScriptRunning;
}

int ScriptVmRun(ScriptContext* c) {
  const ScriptWord* pc = c->pc;
  int32_t steps = 0;
  while (c->state == kScriptRunning) {
    const uint16_t op = pc->head.opcode;
    if (op >= kScriptOpcodeCount) {
      pc = ScriptFault(c, pc, "no such opcode");
      break;
    }
    // The count starts afresh in each call and stops a script that loops without a wait from
    // hanging the frame.
    if (++steps > kScriptStepLimit) {
      pc = ScriptFault(c, pc, "no wait within the step limit");
      break;
    }
    pc = ScriptOpcodeTable[op](c, pc);
  }
  // Stored before the wait routine and hook run, so both see the instruction the script will
  // resume at.
  c->pc = pc;
  switch (c->state) {
    case kScriptEnded:
      return 1;
    case kScriptWaitFrames:
      if (c->wait != kScriptForever) {
        const int32_t step = *FrameStep;
        // Frames beyond the end of the wait are not carried over: a wait of 5 with a step of 2
        // goes 3, 1, 0.
        if (c->wait > step) {
          c->wait = static_cast<uint16_t>(c->wait - step);
        } else {
          c->wait = 0;
          c->state = kScriptRunning;
        }
      }
      break;
    case kScriptWaitRoutine:
      if (c->waitRoutine == nullptr) {
        ScriptFault(c, pc, "native wait without a routine");
        return 1;
      }
      c->waitRoutine(c);
      break;
    default:
      return 0;
  }
  // The hook also runs in the call that finishes a wait, but not in one that finds the script
  // ended in the switch above.
  if (c->hook != nullptr) c->hook(c);
  return 0;
}

int ScriptVmRunGlobal() { return ScriptVmRun(&GlobalScript); }
