// The probe's calc routine: the C part does the frame's work and answers
// what the routine then breaks as it returns (probe.cpp, Misbehave).
#include "frame/asm.h"

ASM_TEXT(guard_probe)
ASM_FUNC(GuardCalc)
ASM_SYM(GuardCalc):
  // The registers the routine was entered with, for the C part to write
  // through (GuardCalcWork's argument points at them: eax, edx, ebx, esi,
  // edi, ebp); the callee-saved ones come back from there.
  pushl %ebp
  pushl %edi
  pushl %esi
  pushl %ebx
  pushl %edx
  pushl %eax
  pushl %esp
  call ASM_SYM(GuardCalcWork)
  addl $12, %esp
  popl %ebx
  popl %esi
  popl %edi
  popl %ebp
  cmpl $1, %eax
  je 1f
  cmpl $2, %eax
  je 2f
  cmpl $3, %eax
  je 3f
  cmpl $4, %eax
  je 4f
  cmpl $5, %eax
  je 5f
  cmpl $6, %eax
  je 6f
  cmpl $7, %eax
  je 7f
  cmpl $8, %eax
  jae 8f
  xorl %eax, %eax
  ret
1:
  movl $3, %ebp
  xorl %eax, %eax
  ret
2:
  movl $3, %ebx
  xorl %eax, %eax
  ret
3:
  movl $3, %esi
  xorl %eax, %eax
  ret
4:
  movl $3, %edi
  xorl %eax, %eax
  ret
5:
  // Returns as a routine that removes its caller's argument words would.
  xorl %eax, %eax
  ret $4
6:
  // Returns with the x87 control word at 24-bit precision, rounding toward
  // zero.
  pushl $0x0c7f
  fldcw (%esp)
  addl $4, %esp
  xorl %eax, %eax
  ret
7:
  // Returns with MXCSR rounding toward zero.
  pushl $0x7f80
  ldmxcsr (%esp)
  addl $4, %esp
  xorl %eax, %eax
  ret
8:
  // Codes 8 and up break EFLAGS, a segment register or the x87 register
  // stack as the routine returns.
  cmpl $8, %eax
  je 10f
  cmpl $9, %eax
  je 11f
  cmpl $10, %eax
  je 12f
  cmpl $11, %eax
  je 13f
  cmpl $12, %eax
  je 14f
  cmpl $13, %eax
  je 15f
  cmpl $14, %eax
  je 16f
  cmpl $15, %eax
  je 17f
  cmpl $16, %eax
  je 18f
  jmp 19f
10: // AC set
  pushfl
  orl $0x40000, (%esp)
  popfl
  xorl %eax, %eax
  ret
11: // DF set
  std
  xorl %eax, %eax
  ret
12: // TF set
  pushfl
  orl $0x100, (%esp)
  popfl
  ret
13: // %ds null
  xorl %eax, %eax
  movl %eax, %ds
  ret
14: // %es null
  xorl %eax, %eax
  movl %eax, %es
  ret
15: // %fs the data selector (as %ss holds it)
  movl %ss, %eax
  movl %eax, %fs
  xorl %eax, %eax
  ret
16: // %gs null
  xorl %eax, %eax
  movl %eax, %gs
  ret
17: // %gs the data selector
  movl %ss, %eax
  movl %eax, %gs
  xorl %eax, %eax
  ret
18: // the x87 register stack full
  fld1
  fld1
  fld1
  fld1
  fld1
  fld1
  fld1
  fld1
  xorl %eax, %eax
  ret
19: // MMX state, without emms
  pxor %mm0, %mm0
  xorl %eax, %eax
  ret

// GuardCallBelow(below, entry): calls the host entry of a routine of one
// pointer argument with a pointer `below` bytes under the stack pointer
// the call is made with.
ASM_FUNC(GuardCallBelow)
ASM_SYM(GuardCallBelow):
  movl 4(%esp), %ecx
  movl 8(%esp), %edx
  subl $4, %esp
  movl %esp, %eax
  subl %ecx, %eax
  movl %eax, (%esp)
  call *%edx
  addl $4, %esp
  ret

// GuardCallWithStackAt(stack, argument, entry): calls the host entry of a
// routine of one argument with the stack pointer at `stack` (the argument
// word and the return address below it), then goes back to its own stack.
ASM_FUNC(GuardCallWithStackAt)
ASM_SYM(GuardCallWithStackAt):
  pushl %ebp
  movl %esp, %ebp
  movl 8(%ebp), %ecx
  movl 12(%ebp), %eax
  movl 16(%ebp), %edx
  movl %ecx, %esp
  pushl %eax
  call *%edx
  movl %ebp, %esp
  popl %ebp
  ret

// GuardStoresAfterCall(argument, entry, is_float): calls the host entry of
// a routine of one word argument, then stores through what the registers
// the call may leave anything in hold together: ecx and edx, and eax after
// a float routine's call (a word routine's eax is its result).
ASM_FUNC(GuardStoresAfterCall)
ASM_SYM(GuardStoresAfterCall):
  pushl %ebx
  movl 16(%esp), %ebx
  pushl 8(%esp)
  call *16(%esp)
  addl $4, %esp
  testl %ebx, %ebx
  jnz 1f
  xorl %eax, %eax
  jmp 2f
1:
  fstp %st(0)
2:
  orl %ecx, %eax
  orl %edx, %eax
  movl $1, (%eax)
  popl %ebx
  ret

// GuardCallIn(CallIn* c): calls c->entry with c->args in the state c
// names (EFLAGS bits set, its floating-point modes, x87 registers in use,
// %gs), keeps what it answered and the floating-point state it came back
// with in c, then gives back its own state but for AC, which stays as the
// call left it (probe.cpp, CallIn).
ASM_FUNC(GuardCallIn)
ASM_SYM(GuardCallIn):
  pushl %ebp
  pushl %ebx
  pushl %esi
  pushl %edi
  movl 20(%esp), %ebx
  // Its own MXCSR at 0, x87 control word at 4, %gs at 8; an x87
  // environment at 16.
  subl $48, %esp
  stmxcsr (%esp)
  fnstcw 4(%esp)
  movw %gs, 8(%esp)
  pushl 12(%ebx)
  pushl 8(%ebx)
  pushl 4(%ebx)
  movzwl 26(%ebx), %ecx
1:
  jecxz 2f
  fld1
  decl %ecx
  jmp 1b
2:
  cmpb $0, 30(%ebx)
  je 3f
  ldmxcsr 20(%ebx)
  fldcw 24(%ebx)
3:
  movw 28(%ebx), %ax
  cmpw $0xffff, %ax
  je 4f
  movw %ax, %gs
4:
  movl (%ebx), %edx
  movl 16(%ebx), %eax
  pushfl
  orl %eax, (%esp)
  popfl
  call *%edx
  cld
  movw 20(%esp), %gs
  movl %eax, 32(%ebx)
  stmxcsr 40(%ebx)
  fnstenv 28(%esp)
  movw 28(%esp), %ax
  movw %ax, 44(%ebx)
  movw 36(%esp), %ax
  movw %ax, 46(%ebx)
  cmpb $0, 31(%ebx)
  je 5f
  fstps 36(%ebx)
5:
  movzwl 26(%ebx), %ecx
6:
  jecxz 7f
  fstp %st(0)
  decl %ecx
  jmp 6b
7:
  ldmxcsr 12(%esp)
  fldcw 16(%esp)
  addl $60, %esp
  popl %edi
  popl %esi
  popl %ebx
  popl %ebp
  ret

// GuardFaultWith(how): stores to 0x10 with TF set (1), AC set (2) or %ds
// null (3): the fault's resume finds them in its context.
ASM_FUNC(GuardFaultWith)
ASM_SYM(GuardFaultWith):
  movl 4(%esp), %eax
  cmpl $1, %eax
  je 1f
  cmpl $2, %eax
  je 2f
  xorl %eax, %eax
  movl %eax, %ds
  movl $1, 0x10
  ret
1:
  pushfl
  orl $0x100, (%esp)
  popfl
  movl $1, 0x10
  ret
2:
  pushfl
  orl $0x40000, (%esp)
  popfl
  movl $1, 0x10
  ret

// GuardLoadsUnaligned(): an unaligned load of its own with AC set, which it
// leaves set.
ASM_FUNC(GuardLoadsUnaligned)
ASM_SYM(GuardLoadsUnaligned):
  pushfl
  orl $0x40000, (%esp)
  popfl
  movl 1(%esp), %eax
  ret

#if !defined(_WIN32)
.section .note.GNU-stack, "", @progbits
#endif
