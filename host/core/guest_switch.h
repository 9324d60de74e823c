// The layout the switch between the host's code and plug-in code shares with
// its C++ side (guest_call.cpp, which pins each offset against the record
// it declares): the frame of a guarded call and the size of the stack each
// level of calls runs on. Plain macros, read by the assembler as well.
#pragma once

// Each level of calls nested through the host runs plug-in code on a stack
// of this size, between pages nothing may touch.
#define FX_GUEST_STACK_BYTES 0x200000

// The bytes of each entry of the host's table (guest_switch.S).
#define FX_HOST_STUB_BYTES 128

// The block each level's host entries keep their state in, at the stack
// pointer their bodies start from (fx_guest_entry_esp, 16-byte aligned):
// the caller's stack pointer, the host's x87 control word and MXCSR (set as
// the guarded call starts), room for a float result, and the caller's
// floating-point state (FXSAVE's 512 bytes).
#define FX_ENTRY_CALLER_ESP 0
#define FX_ENTRY_FPU_CONTROL 4
#define FX_ENTRY_MXCSR 8
#define FX_ENTRY_FLOAT 12
#define FX_ENTRY_FXSAVE 16
#define FX_ENTRY_TAGS 20  // FXSAVE's abridged tag byte: 0 where the x87 register stack is empty
#define FX_ENTRY_BYTES 528

// Why an entry refused its call (fx_host_refuse's first argument).
#define FX_REFUSED_STACK 1  // the caller's stack pointer lies outside its stack
#define FX_REFUSED_X87 2    // the caller's x87 register stack is in use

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
#define FX_FRAME_MXCSR 72
#define FX_FRAME_OUTER 76
#define FX_FRAME_HOST_ENTRIES 80
#define FX_FRAME_STACK_BEGIN 84      // the foot of the level's stack
#define FX_FRAME_LIVE 88             // the foot of the live part of the level's stack, while it is not the innermost
#define FX_FRAME_RET_MXCSR 92
#define FX_FRAME_EFLAGS 96           // the host's EFLAGS at the call
#define FX_FRAME_RET_EFLAGS 100      // and the routine's as it returned
#define FX_FRAME_RET_DS 104          // the routine's segment registers as it returned (16 bits each)
#define FX_FRAME_RET_ES 106
#define FX_FRAME_RET_FS 108
#define FX_FRAME_RET_GS 110
#define FX_FRAME_RET_SS 112
#define FX_FRAME_RET_FPU 128         // its x87 state as it returned (FNSAVE's 108 bytes)
#define FX_FRAME_SIZE 240

// fx_host_selectors: the process's segment registers (16 bits each), which
// every way from plug-in code into the host's code restores.
#define FX_HOST_DS 0
#define FX_HOST_ES 2
#define FX_HOST_FS 4
#define FX_HOST_GS 6
#define FX_HOST_SS 8
#define FX_HOST_CS 10
