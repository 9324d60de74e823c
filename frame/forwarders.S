// Host forwarders: one tiny routine per host routine that only jumps to the
// routine word at its offset, reloading HostTableRef and the word at every
// call, so that the host routine receives the caller's arguments and return
// address and returns its result (int, register pair or float) unchanged.
//
// Every forwarder lies in a section of its own named after its offset; the
// link keeps only the ones a plug-in refers to, in increasing offset order.
// HostFwd_X has a stack frame; HostFwdLean_X is the same jump without one.
#include "frame/asm.h"

#if defined(_WIN32)
// Absolute address of HostTableRef, fixed up by a base relocation.
#define FWD_BODY(off) mov ASM_SYM(HostTableRef), %eax; {disp32} mov off(%eax), %eax;
#else
// Position-independent: HostTableRef is reached relative to the GOT.
#define FWD_BODY(off) call 1f; 1: pop %ecx; add $_GLOBAL_OFFSET_TABLE_ + (. - 1b), %ecx; \
  mov HostTableRef@GOTOFF(%ecx), %eax; mov off(%eax), %eax;
#endif

#define HOST_ROUTINE(off, name, ret, sig, reach, ...)                                        \
  ASM_TEXT(fwd_##off##_a); ASM_FUNC(HostFwd_##name) ASM_SYM(HostFwd_##name):     \
  push %ebp; mov %esp, %ebp; FWD_BODY(off) pop %ebp; jmp *%eax;                  \
  ASM_TEXT(fwd_##off##_b); ASM_FUNC(HostFwdLean_##name) ASM_SYM(HostFwdLean_##name): \
  FWD_BODY(off) jmp *%eax;
#define HOST_DATA(off, name)
#include "frame/host_table.def"

#if !defined(_WIN32)
.section .note.GNU-stack, "", @progbits
#endif
