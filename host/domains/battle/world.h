// The battle's part of the world: caster and targets, the hits the host
// reports per target, and its character lists.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "host/world_file.h"

namespace host {

struct BattleWorld {
  int caster = 0;                        // battle character index of the caster
  std::vector<int> targets = {1, 2, 3};  // target character indices, 0 to 32 of them
  std::map<int, int32_t> hits;           // BattleGetHitCount per target (1 when unlisted)
  std::map<int, int32_t> hit_flags;      // BattleGetHitFlags per target (0 when unlisted)
  std::map<int, int32_t> hit_flag_words; // written through BattleGetHitFlags's third argument (0 when unlisted)
  // Host character lists 9 (the caster's side) and 11 (the other side);
  // empty: {caster} and the targets. CharacterIsSideA is 1 for list 9.
  std::vector<int> list9, list11;
  // Host character list 19 (a group some effects aim at); empty when unset.
  std::vector<int> list19;
  // Host character list 16, every battle character; empty: lists 9 and 11.
  std::vector<int> list16;
  std::map<int, int32_t> values;    // BattleGetValue (0 when unlisted)
  std::vector<int> character_list;  // CharacterListGet's list; empty: the targets
  std::vector<int> hit_list;        // HitListGet's list (at most 256 entries); empty: the targets
  int32_t target_value = 1;         // EffectGetTargetValue
  // ActorGetColorMode's answer (a character index) for every character;
  // below 0: the first target (-1 when there is none).
  int held_target = -1;
  // HitListGetForShot's list (at most 256 entries); unset: the targets.
  std::optional<std::vector<int>> shot_hit_list;
  // TargetGetHitAmount writes this amount through its third and its fourth
  // argument (where not null), 0 through its fifth.
  int32_t hit_amount = 0;
  // Every field by its name in a world file, with its range
  // (host/world_file.h): character indices as the host's lists hold them,
  // hit counts up to 1000.
  template <class V>
  void Fields(V& v) {
    v("caster", caster, {.value = kCharacter});
    v("targets", targets, {.value = kCharacter, .items = 32});
    v("hits", hits, {.key = kCharacter, .value = {0, 1000}});
    v("hit_flags", hit_flags, {.key = kCharacter});
    v("hit_flag_words", hit_flag_words, {.key = kCharacter});
    v("list9", list9, {.value = kCharacter, .items = 64});
    v("list11", list11, {.value = kCharacter, .items = 64});
    v("list16", list16, {.value = kCharacter, .items = 64});
    v("list19", list19, {.value = kCharacter, .items = 64});
    v("values", values, {.key = {0, 255}});
    v("character_list", character_list, {.value = kCharacter, .items = 64});
    v("hit_list", hit_list, {.value = kCharacter, .items = 256});
    v("target_value", target_value);
    v("held_target", held_target, {.value = {-1, 63}});
    v("shot_hit_list", shot_hit_list, {.value = kCharacter, .items = 256});
    v("hit_amount", hit_amount);
  }
};

}  // namespace host
