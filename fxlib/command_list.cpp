/*
 * Interprets command lists, which start motions on an actor and pace them by frame counts or by
 * the motion's end. The start functions bind a list to an actor and a mode, and CommandListStep is
 * then called once per frame until it returns 1. The mode chosen at the start decides which host
 * calls start a motion and which test for its end, so the state's character, object and mode must
 * agree. Callers own their states, except for the single global one behind CommandListBind and
 * CommandListStepGlobal.
 */
#include "fxlib/command_list.h"

#include "frame/host_table.h"
#include "fxlib/battle_context.h"

// Begins zeroed with a null list, so CommandListBind must run before the first step.
constinit CommandListState GlobalCommandList = {};

namespace {
constexpr int32_t kRepeatFallbackMotion = 16;

void Fill(CommandListState* s, const CommandItem* list, int32_t position, int32_t character, void* object,
          uint16_t mode) {
  s->list = list;
  s->position = position;
  s->character = character;
  s->object = object;
  // A cursor of -1 with a wait of 1 makes the first step count down to 0 and read item 0 on that
  // same call.
  s->cursor = -1;
  s->ended = 0;
  s->wait = 1;
  s->pollCount = 0;
  s->mode = mode;
}

// Starts the item's motion (or applies its value) and gives the motion result.
int32_t ApplyValue(CommandListState* s, int32_t value) {
  if (value == kCmdActionsEnd) {
    Host::ActorActionsEnd(Battle.effectHandle);
    return 1;
  }
  if (value == kCmdNoMotion) return 1;
  switch (s->mode) {
    case kCmdCharacter:
      return Host::CharacterStartMotion(s->character, value);
    case kCmdActor:
      // The motion end is read only after the reset and start, so that it belongs to the new
      // motion.
      Host::ActorResetMotion(s->object);
      Host::ActorStartMotion(s->object, value);
      return Host::ActorGetMotionEnd(s->object);
    case kCmdActorSet1:
      Host::ActorResetMotion(s->object);
      Host::ActorStartMotionInSet(s->object, 1, value);
      return Host::ActorGetMotionEnd(s->object);
    default:
      return 1;
  }
}

int EndWith(CommandListState* s, int32_t character_state) {
  // A negative state, as kCmdEnd passes, ends the list without touching the character's state.
  if (character_state >= 0 && s->mode == kCmdCharacter) Host::CharacterSetState(s->character, character_state);
  s->ended = 1;
  return 1;
}

}  // namespace

void CommandListStartActor(int32_t position, CommandListState* state, const CommandItem* list) {
  const int32_t character = BattleContextActorIndex(position);
  void* object = Battle.altActorMode ? Host::CharacterGetActorAlt(character) : Host::CharacterGetActor(character);
  Fill(state, list, position, character, object, Battle.altActorMode ? kCmdActor : kCmdCharacter);
}

void CommandListStartCaster(int32_t position, CommandListState* state, const CommandItem* list) {
  // Motions drive the object at `position`, but the stored position is the caster's, so refresh
  // and list-value items act on the caster's actor.
  Fill(state, list, kCasterPosition, Battle.caster, BattleContextActorObject(position), kCmdActorSet1);
}

void CommandListBind(const CommandItem* list) { CommandListStartActor(kCasterPosition, &GlobalCommandList, list); }

int CommandListStep(CommandListState* s) {
  if (s->ended == 1) return 1;
  // A wait of 3 set by an item gives two idle calls, and the third reads the next item. A wait
  // that is already 0 polls the motion instead.
  if (s->wait != 0) {
    s->wait = static_cast<uint16_t>(s->wait - 1);
    if (s->wait != 0) return 0;
  } else {
    s->pollCount = static_cast<uint16_t>(s->pollCount + 1);
    bool done;
    switch (s->mode) {
      case kCmdCharacter: done = Host::CharacterMotionDone(s->character) != 0; break;
      case kCmdActor:
      case kCmdActorSet1: done = Host::ActorIsMotionPlaying(s->object) == 0; break;
      default: done = true; break;  // no motion was started
    }
    if (!done) return 0;
  }

  s->cursor += 1;
  const CommandItem* item = &s->list[s->cursor];
  // These items take no frame, so several can run in one call. Nothing bounds the cursor, so a
  // list must follow them with an item that waits, repeats or ends.
  for (;;) {
    if (item->value == kCmdRefresh)
      Host::ActorRefresh(BattleContextActorObject(s->position));
    else if (item->value == kCmdMotionFrame0)
      Host::ActorSetMotionFrame(s->object, 0);
    else if (item->value == kCmdListValue)
      ActorApplyListValue(s->position, item->type);
    else
      break;
    s->cursor += 1;
    item = &s->list[s->cursor];
  }

  // The value is applied before the type is looked at, so an ending item still starts its motion.
  int32_t result = ApplyValue(s, item->value);
  switch (item->type) {
    case kCmdWaitMotion:
      s->wait = 0;
      return 0;
    case kCmdEndState0: return EndWith(s, 0);
    case kCmdEndState1: return EndWith(s, 1);
    case kCmdEndState3: return EndWith(s, 3);
    case kCmdEndState2: return EndWith(s, 2);
    case kCmdEnd: return EndWith(s, -1);
    case kCmdRepeat:
      // A motion start that gives no positive length falls back to motion 16 in character mode;
      // the other modes, or a failed fallback, wait one frame.
      if (result <= 0) {
        result = s->mode == kCmdCharacter ? Host::CharacterStartMotion(s->character, kRepeatFallbackMotion) : 1;
        if (result <= 0) result = 1;
      }
      // A wait of 0 would mean "wait for the motion"; longer motions than the
      // counter holds wait the longest count.
      s->wait = static_cast<uint16_t>(result > 0xffff ? 0xffff : result);
      // Stepping back makes the next read land on this same item, so the motion loops until the
      // list is ended or started again from outside. Instant items ahead of it are not run again.
      s->cursor -= 1;
      return 0;
    default:
      // 0 and up, and below -7: frames in the low 16 bits; 0 waits for the motion.
      s->wait = static_cast<uint16_t>(item->type & 0xffff);
      return 0;
  }
}

int CommandListStepGlobal() { return CommandListStep(&GlobalCommandList); }

void EffectActorSetState(int32_t state) {
  if (GlobalCommandList.mode == kCmdCharacter) Host::CharacterSetState(GlobalCommandList.character, state);
  GlobalCommandList.ended = 1;
}

void ActorApplyListValue(int32_t position, int32_t value) {
  // The character form needs the normal mode and an index below 32. A higher index goes to the
  // object form, where a negative value passes unchanged unless the alternate mode is on.
  if (Battle.altActorMode == 0 && BattleContextActorIndex(position) < 32) {
    Host::CharacterSetMotionSpeed(BattleContextActorIndex(position), value);
    return;
  }
  if (Battle.altActorMode != 0 && value < 0) value = 256;
  Host::ActorSetMotionRate(BattleContextActorObject(position), value);
}
