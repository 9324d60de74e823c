// Symbol and section spelling for the two object formats.
#pragma once
#if defined(_WIN32)
#define ASM_SYM(x) _##x
#define ASM_TEXT(tag) .section .text$##tag, "x"
#define ASM_FUNC(x) .globl ASM_SYM(x);
#else
#define ASM_SYM(x) x
#define ASM_TEXT(tag) .section .text.tag, "ax", @progbits
#define ASM_FUNC(x) .globl ASM_SYM(x); .hidden ASM_SYM(x); .type ASM_SYM(x), @function;
#endif
