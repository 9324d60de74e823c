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

#if !defined(_WIN32)
.section .note.GNU-stack, "", @progbits
#endif
