// Command lists: small data programs that drive one actor's motions frame by
// frame (start a motion, wait frames or for the motion's end, loop a motion,
// end and leave the battle character in a given state).
#pragma once

#include <stdint.h>

// Special values of CommandItem::value.
enum CommandValue : int32_t {
  kCmdActionsEnd = -5,   // ActorActionsEnd; motion result 1
  kCmdRefresh = -4,      // ActorRefresh on the position's actor; next item at once
  kCmdMotionFrame0 = -3, // ActorSetMotionFrame(object, 0); next item at once
  kCmdListValue = -2,    // ActorApplyListValue(position, type); next item at once
  kCmdNoMotion = -1,     // nothing; motion result 1
};
// Types (CommandItem::type); 0 and up (low 16 bits) wait frames, 0 the motion.
enum CommandType : int32_t {
  kCmdEndState0 = -1,
  kCmdWaitMotion = -2,
  kCmdEndState1 = -3,
  kCmdEnd = -4,
  kCmdEndState3 = -5,
  kCmdEndState2 = -6,
  kCmdRepeat = -7,
};

struct CommandItem {
  int32_t value;  // motion number (0 and up) or a special value
  int32_t type;
};
static_assert(sizeof(CommandItem) == 8);

enum CommandMode : uint16_t { kCmdCharacter = 0, kCmdActor = 1, kCmdActorSet1 = 2 };

struct CommandListState {
  const CommandItem* list;
  int32_t position;   // BattleContext position for values -4 and -2 (-1 the caster)
  int32_t character;  // driven in mode 0
  void* object;       // driven in modes 1 and 2
  int32_t cursor;     // item read last; -1 before the first
  int32_t ended;      // 1 once the list has ended
  uint16_t wait;      // frames left; 0 = waiting for the motion
  uint16_t pollCount; // motion polls made
  uint16_t mode;      // CommandMode
  uint16_t pad;
};
static_assert(sizeof(CommandListState) == 32);

// The plug-in's one static state (the global form).
extern CommandListState GlobalCommandList;

void CommandListStartActor(int32_t position, CommandListState* state, const CommandItem* list);
void CommandListStartCaster(int32_t position, CommandListState* state, const CommandItem* list);
void CommandListBind(const CommandItem* list);
// One frame of a list: 1 once it has ended, else 0.
int CommandListStep(CommandListState* state);
int CommandListStepGlobal();
// Leaves the global list's battle character in `state` (model mode 0 only)
// and marks the list ended, so that it counts as ended whatever it was
// doing.
void EffectActorSetState(int32_t state);
// Motion speed of a position's actor: character form CharacterSetMotionSpeed,
// object form ActorSetMotionRate (a negative value becomes 256 in the
// alternate actor mode).
void ActorApplyListValue(int32_t position, int32_t value);
