// The shared stubs of the overlay table. Each ignores its arguments, which
// the caller removes.
#include "frame/asm.h"

ASM_TEXT(stubs)
ASM_FUNC(StubEmpty)
ASM_SYM(StubEmpty):
  ret
ASM_FUNC(StubReturnZero)
ASM_SYM(StubReturnZero):
  xor %eax, %eax
  ret
ASM_FUNC(StubReturnOne)
ASM_SYM(StubReturnOne):
  mov $1, %eax
  ret

#if !defined(_WIN32)
.section .note.GNU-stack, "", @progbits
#endif
