// The layout the switch between the host's code and plug-in code shares with
// its C++ side (guest_call.cpp, which pins each offset against the record
// it declares): the frame of a guarded call and the size of the stack each
// level of calls runs on. Plain macros, read by the assembler as well.
#pragma once

// Each level of calls nested through the host runs plug-in code on a stack
// of this size, between pages nothing may touch.
#define FX_GUEST_STACK_BYTES 0x200000

// The bytes of each entry of the host's table (guest_switch.S).
#define FX_HOST_STUB_BYTES 64

// guest_detail::Frame
#define FX_FRAME_HOST_ESP 0          // the host's stack pointer at the call, below which host entries run
#define FX_FRAME_EBX 4               // the host's callee-saved registers
#define FX_FRAME_ESI 8
#define FX_FRAME_EDI 12
#define FX_FRAME_EBP 16
#define FX_FRAME_ROUTINE 20
#define FX_FRAME_WORDS 24
#define FX_FRAME_COUNT 28
#define FX_FRAME_STACK_TOP 32
#define FX_FRAME_CALL_ESP 36         // the stack pointer the routine must return with
#define FX_FRAME_RET_EAX 40
#define FX_FRAME_RET_EDX 44
#define FX_FRAME_RET_EBX 48
#define FX_FRAME_RET_ESI 52
#define FX_FRAME_RET_EDI 56
#define FX_FRAME_RET_EBP 60
#define FX_FRAME_RET_ESP 64
#define FX_FRAME_FPU_CONTROL 68      // the x87 control word at the call (16 bits)
#define FX_FRAME_RET_FPU_CONTROL 70  // and as the routine returned
#define FX_FRAME_MXCSR 72
#define FX_FRAME_OUTER 76
#define FX_FRAME_HOST_ENTRIES 80
#define FX_FRAME_STACK_BEGIN 84      // the foot of the level's stack
#define FX_FRAME_LIVE 88             // the foot of the live part of the level's stack, while it is not the innermost
#define FX_FRAME_RET_MXCSR 92
#define FX_FRAME_SIZE 96
