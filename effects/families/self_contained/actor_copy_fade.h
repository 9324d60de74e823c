// The actor-copy fade of the twin effects 0703 and 0701, which differ only
// in the program they play: one program at the first target's point 16, an
// actor copy of the target, the hit and sound 0 once the host sets bit 0 of
// the effect flags, the copy spread apart (offsets growing to 64 over 15
// frames, back to 0 over 30) while the program plays; when it has finished
// the copy ends and the end is reported.
#pragma once

#include <stdint.h>

#include "effects/families/self_contained/self_contained.h"

extern int32_t CopyFadeCounter;  // -1 until the hit
extern PppHostInstance CopyFadeRecord;
extern void* CopyFadeBuffer;
extern int32_t CopyFadeEnded;  // 1 once the copy was ended

// The start routine's work for program `program` of `package`'s set bound to `table`.
int ActorCopyFadeStart(EffectHandle handle, int32_t program, void* package, PppEntry* table);
int ActorCopyFadeCalc();
int ActorCopyFadeDraw();
// The offset of counter c (1 to 45), or -1 when none is set.
int32_t ActorCopyFadeOffset(int32_t c);
