// Records of the effects' own sprites: the animation state of one sprite, the
// host's animation resource it steps through, and the draw-parameter record
// the host reads while it builds and draws a cached sprite. Header-only: the
// Ego runtime's ring and trail classes fill the same draw record.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "frame/types.h"

// One sprite's flip-book state. A state set to frame -1 with timer 512 and
// playing 1 shows entry 0 on its first step.
struct SpriteAnimState {
  int32_t handle;      // host handle of the animation resource (also the model handle)
  int32_t playing;     // 1 while the animation runs; 0 once a non-looping one has ended
  int16_t frameIndex;  // current entry, -1 before the first step
  int16_t timer;       // time left on the entry, in 1/512 steps
};
static_assert(sizeof(SpriteAnimState) == 12);
static_assert(__builtin_offsetof(SpriteAnimState, playing) == 4);
static_assert(__builtin_offsetof(SpriteAnimState, frameIndex) == 8);
static_assert(__builtin_offsetof(SpriteAnimState, timer) == 10);

constexpr int16_t kSpriteTimerStep = 512;  // time one step takes off the timer

// The host's animation resource (what HandleResolve gives for the handle):
// a 16-byte head with the frame count at byte 6, then 8-byte frame entries.
struct SpriteResourceHead {
  uint8_t host0[6];
  uint16_t frameCount;  // 0x06
  uint8_t host1[8];
};
static_assert(sizeof(SpriteResourceHead) == 16);
static_assert(__builtin_offsetof(SpriteResourceHead, frameCount) == 6);

struct SpriteFrameEntry {
  int16_t imageOffset;  // 0x00 of the entry's image, from the resource start
  int16_t duration;     // 0x02 in timer units
  uint8_t flags;        // 0x04 kSpriteFrameLoop on the last entry of a looping animation
  uint8_t host[3];
};
static_assert(sizeof(SpriteFrameEntry) == 8);
static_assert(__builtin_offsetof(SpriteFrameEntry, flags) == 4);
constexpr uint8_t kSpriteFrameLoop = 0x80;
constexpr uint32_t kSpriteFirstEntry = 16;  // byte offset of entry 0 in the resource

// An image: the u32 at byte 4 plus 4 is the offset, from the image, of its
// blend-code byte.
constexpr uint32_t kSpriteImageBlendWord = 4;
inline int32_t SpriteImageBlend(const uint8_t* image) {
  uint32_t at;
  __builtin_memcpy(&at, image + kSpriteImageBlendWord, 4);
  return image[at + 4];
}

// The draw parameters of a sprite (48 bytes, read by the host). The effect
// clears the record every frame, sets kSpriteDrawFlag in drawFlags and stores
// its sprite work buffer; the draw routines write the colour and the two
// matrix words. Every other byte stays 0.
struct SpriteDrawParams {
  uint16_t reserved0;     // 0x00
  uint16_t drawFlags;     // 0x02
  uint8_t color[4];       // 0x04 R, G, B, A
  uint32_t word08;        // 0x08
  uint32_t word0c;        // 0x0c
  Mat4* matrix;           // 0x10 the sprite's view-space matrix
  void* workBuffer;       // 0x14 the effect's sprite work buffer
  uint32_t word18;        // 0x18
  Mat4* depthMatrix;      // 0x1c the depth-offset copy of the matrix, or null
  uint32_t reserved[4];   // 0x20
};
static_assert(sizeof(SpriteDrawParams) == 48);
static_assert(__builtin_offsetof(SpriteDrawParams, drawFlags) == 0x02);
static_assert(__builtin_offsetof(SpriteDrawParams, color) == 0x04);
static_assert(__builtin_offsetof(SpriteDrawParams, matrix) == 0x10);
static_assert(__builtin_offsetof(SpriteDrawParams, workBuffer) == 0x14);
static_assert(__builtin_offsetof(SpriteDrawParams, depthMatrix) == 0x1c);
constexpr uint16_t kSpriteDrawFlag = 0x80;
