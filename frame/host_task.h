// The host's task service records, as the step-chain plug-ins and the host
// both read and write them: the task record the host hands to every step,
// its wait entries, and the context record behind HostTaskContext.
#pragma once

#include <stddef.h>
#include <stdint.h>

// One wait entry of a task: word 0 is the awaited character after a
// character wait, otherwise a parameter or counter of the task; word 1 a
// second one; the last two words are the host's.
struct HostWaitEntry {
  uint32_t word0;
  uint32_t word1;
  uint32_t host[2];
};
static_assert(sizeof(HostWaitEntry) == 16);

inline constexpr uint32_t kHostTaskEntries = 8;
// Flag word bit: the task has ended (a step that names no next step and
// sets it ends the task).
inline constexpr uint32_t kHostTaskEnded = 0x4;

// A task record of the host; vectors are (x, y, z, w), rotations in degrees.
// The host moves every shown task once per frame: position += velocity,
// velocity += acceleration, scale += scale change, colour += colour change.
struct HostTask {
  uint32_t flags;  // 0x000 kHostTaskEnded
  uint32_t host004[10];
  HostWaitEntry entry[kHostTaskEntries];  // 0x02c
  uint32_t currentEntry;                  // 0x0ac index of the current wait entry
  uint32_t host0b0[3];
  uint32_t displayFlags;  // 0x0bc
  uint32_t host0c0[4];
  float position[4];      // 0x0d0 offset from the attachment, or world position
  float velocity[4];      // 0x0e0
  float acceleration[4];  // 0x0f0
  float rotation[4];      // 0x100
  uint32_t host110[8];
  float scale[4];        // 0x130
  float scaleChange[4];  // 0x140
  uint32_t host150[8];
  float colour[4];        // 0x170 red, green, blue, alpha
  float colourChange[4];  // 0x180
  uint32_t host190[(0x3d8 - 0x190) / 4];
  uint8_t show3Form;  // 0x3d8 read by the third show form
  uint8_t host3d9[0x400 - 0x3d9];
};
static_assert(sizeof(HostTask) == 0x400);
static_assert(offsetof(HostTask, entry) == 0x2c);
static_assert(offsetof(HostTask, currentEntry) == 0xac);
static_assert(offsetof(HostTask, currentEntry) == offsetof(HostTask, entry) + sizeof(HostWaitEntry) * kHostTaskEntries);
static_assert(offsetof(HostTask, displayFlags) == 0xbc);
static_assert(offsetof(HostTask, position) == 0xd0);
static_assert(offsetof(HostTask, velocity) == 0xe0);
static_assert(offsetof(HostTask, acceleration) == 0xf0);
static_assert(offsetof(HostTask, rotation) == 0x100);
static_assert(offsetof(HostTask, scale) == 0x130);
static_assert(offsetof(HostTask, scaleChange) == 0x140);
static_assert(offsetof(HostTask, colour) == 0x170);
static_assert(offsetof(HostTask, colourChange) == 0x180);
static_assert(offsetof(HostTask, show3Form) == 0x3d8);

// The context record behind HostTaskContext: the host fills the caster and
// the targets when it creates the context.
struct HostTaskContextRecord {
  uint32_t host[0x198 / 4];
  int32_t caster;       // 0x198 battle character index
  int32_t targetCount;  // 0x19c signed
  int32_t targets[(0x400 - 0x1a0) / 4];  // 0x1a0 + 4 i
};
static_assert(sizeof(HostTaskContextRecord) == 0x400);
static_assert(offsetof(HostTaskContextRecord, caster) == 0x198);
static_assert(offsetof(HostTaskContextRecord, targetCount) == 0x19c);
static_assert(offsetof(HostTaskContextRecord, targets) == 0x1a0);
inline constexpr uint32_t kHostTaskContextTargets = sizeof(HostTaskContextRecord::targets) / sizeof(int32_t);
