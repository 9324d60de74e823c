// The party's bystanders: every character of battle list 16 that a group
// of the effect does not hold is faded out and remembered, and the ones
// remembered are faded back in at the end. A character the list has no room
// for is left as it is, so that every character faded out is given back.
#pragma once

#include <stdint.h>

#include "frame/host_table.h"

// Where the faded characters are kept: `room` entries and their count.
struct PartyFadeList {
  uint16_t* ids;
  uint16_t* count;
  int32_t room;
};

// Every character of list 16 that `spared.Holds(character)` does not name:
// CharacterFade(character, 0.0, frames) and remembered, until the list is
// full.
template <class Group>
void PartyFadeOut(Group& spared, const PartyFadeList& list, int32_t frames) {
  *list.count = 0;
  int32_t n = 0;
  const uint8_t* chars = static_cast<const uint8_t*>(Host::BattleGetCharacterList(16, &n));
  if (chars == nullptr) return;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t id = chars[i];
    if (spared.Holds(id)) continue;
    if (*list.count >= list.room) break;
    Host::CharacterFade(id, 0.0f, frames);
    list.ids[(*list.count)++] = static_cast<uint16_t>(id);
  }
}

// Every remembered character faded back in over `frames` (shown first when
// `show` is set).
void PartyFadeIn(const PartyFadeList& list, int32_t frames, bool show);
