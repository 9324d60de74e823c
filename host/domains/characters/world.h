// The characters' part of the world: where each battle character stands and
// faces, its kind and measures, its motions, and what the effect changed of
// it (visibility, hidden actors, motion speeds), which the end checks read.
// Unlisted characters stand at (10 x index, 0, 20) with yaw 0; y grows
// downward (a smaller y is higher).
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host/world_file.h"

namespace host {

struct Place {
  float x, y, z;
  template <class V>
  void Fields(V& v) {
    v("x", x);
    v("y", y);
    v("z", z);
  }
};

struct CharactersWorld {
  std::map<int, Place> positions;  // live: CharacterSetPosition and CharacterPlaceAt write it
  Place PositionOf(int character) const {
    auto it = positions.find(character);
    return it != positions.end() ? it->second : Place{10.0f * static_cast<float>(character), 0.0f, 20.0f};
  }
  std::map<int, float> yaws;                // ActorGetYaw, radians
  // CharacterGetFacing, radians: what CharacterSetFacing wrote last, else
  // character_yaws, else yaws.
  std::map<int, float> facings;
  // CharacterExists answers 1 and CharacterGetRecord a record (its bytes 1 at
  // first) for the indices below 64 not listed here; null and 0 otherwise.
  std::set<int> no_record;
  bool Exists(int index) const { return index >= 0 && index < 64 && no_record.count(index) == 0; }
  int32_t bone_count = 64;                  // ActorGetBoneCount of every actor
  int32_t actor_flags = 0x13;               // ActorGetFlags of an actor whose flags the effect has not set
  std::map<int, float> character_yaws;      // CharacterGetYaw, radians (yaws when unlisted)
  std::map<int, int32_t> kinds;             // CharacterGetKind (0 when unlisted)
  std::map<int, int32_t> state_values;      // CharacterGetStateValue (256 when unlisted)
  std::vector<int> large_characters;        // CharacterHasLargeFlag answers 1
  std::set<int> dead;                       // CharacterIsAlive answers 0
  std::map<int, int32_t> actions;           // CharacterGetAction (0 when unlisted)
  int32_t row = 16425;                      // CharacterGetRow of every character
  std::map<int, int32_t> table_indices;     // CharacterGetTableIndex (0 when unlisted)
  std::map<int, int32_t> related;           // CharacterGetRelated (0xff, none, when unlisted)
  // Measures (the default when unlisted).
  std::map<int, float> body_heights;  // CharacterGetBodyHeight (40)
  std::map<int, float> scales;        // CharacterGetScale's x, y and z (1; w is always 1)
  // The auxiliary point (ActorGetAuxPoint) of a listed character's actors
  // starts aux_fall_height above the scene's floor and comes down this many
  // units a frame until it is on the floor; an unlisted one lies 10 above
  // where the character stands.
  std::map<int, float> aux_fall_speeds;
  float aux_fall_height = 40.0f;
  std::map<int, float> body_widths;   // CharacterGetBodyWidth (6)
  std::map<int, float> factors;       // CharacterGetFactor (8)
  std::map<int, int32_t> hit_amounts; // CharacterGetHitAmount (0 when unlisted)
  std::map<int, float> height_y;      // ActorGetHeightY (position y - body height)
  std::map<int, float> base_heights;  // ActorGetBaseHeight (40)
  std::map<int, float> base_widths;   // ActorGetBaseWidth (8)
  // As the step chains query characters: point k of a character lies at its
  // base plus points[{character, k}], or else plus (0, -(4 + k % 12), 0)
  // (point 0 is the base itself); a character held on an effect matrix
  // (CharacterSetMatrix) has that matrix's translation as base.
  std::map<std::pair<int, int>, Place> points;
  float extent_x = 4.0f, extent_y = 12.0f;  // CharacterGetExtentX / Y of every character
  std::map<int, int32_t> size_class;        // CharacterGetSizeClass (0 when unlisted)
  std::vector<int> special;                 // CharacterCheckSpecial answers 1
  float hold_height = 20.0f;                // a part matrix holds its character this far above its parent
  // Motions run this many frames (CharacterStartMotion and ActorGetMotionEnd
  // answer it); a motion started in frame f has ended from frame f + length.
  int motion_frames = 30;
  // The host's free-model motions that the free-model stage waits on: model
  // 21's rise (the copies of model A spawn meanwhile) and model 20's cast,
  // which outlasts the stage's last shots.
  std::map<int, int32_t> motion_frames_by_motion = {{0x300f1002, 45}, {0x3007105a, 210}};
  // ActorGetMotionFrame of a character's actor that plays no motion the
  // effect started: the host's own motion, looping over the listed number of
  // frames from frame 0 (unlisted: frame 0).
  std::map<int, int32_t> idle_motion_loops;
  // The sense of ActorIsMotionPlaying: the command lists wait while it is
  // nonzero; the model-form readers take nonzero as finished. Every answer is
  // counted under the form it was given in.
  enum class PlayingSense { NonzeroWhilePlaying, NonzeroWhenDone } playing_sense = PlayingSense::NonzeroWhilePlaying;
  std::map<std::string, int> forms_asked;  // "Routine:form" -> answers given
  // Fixed host actors (ActorLookup(id), trace name "lookup:id"): each stands
  // at lookup_places[id], unlisted ones at (5 id - 50, 0, 40).
  // A fixed actor's record carries a model record behind its model word
  // (+0x830) and lookup_status[id] in its byte at +0x180 (0 when unlisted);
  // ActorLookup answers null for the ids in lookup_absent.
  std::map<int, Place> lookup_places;
  std::map<int, uint8_t> lookup_status;
  std::set<int> lookup_absent;
  Place LookupPlaceOf(int id) const {
    auto it = lookup_places.find(id);
    return it != lookup_places.end() ? it->second : Place{5.0f * static_cast<float>(id) - 50.0f, 0.0f, 40.0f};
  }
  // CharacterGetAttachment(c, k): the model attached to character c (below
  // 48) in slot k (below kAttachmentSlots): slot 0 of every character and the
  // pairs listed in `attachments`, but for those listed in `no_attachments`;
  // null otherwise. It stands for character AttachmentCharacter(c, k): where
  // `positions` and `yaws` put that number, or else where c stands and as c
  // is turned when it is first asked for.
  static constexpr int kAttachmentBase = 128, kAttachmentSlots = 4;
  static constexpr int AttachmentCharacter(int character, int slot) {
    return kAttachmentBase + kAttachmentSlots * character + slot;
  }
  std::set<std::pair<int, int>> attachments, no_attachments;
  bool HasAttachment(int character, int slot) const {
    if (character < 0 || character >= 48 || slot < 0 || slot >= kAttachmentSlots) return false;
    if (no_attachments.count({character, slot})) return false;
    return slot == 0 || attachments.count({character, slot}) > 0;
  }
  std::map<int, int32_t> status_flags;  // CharacterGetStatusFlags (0 when unlisted)
  // Scene actors: ActorFindById(id) answers the actor object of the number
  // listed for the id (numbers from 32 on stand for no battle character;
  // like a character's, the actor has its place and yaw above and its bones
  // and bone matrices), null for an unlisted id. ActorListGet(list) writes
  // the actors of actor_list into the list, at most 256 of them (empty: the
  // caster, the targets and the actors of actor_ids); it answers the number
  // written, or actor_list_count when that is not negative (a host whose
  // list is longer than the room it fills).
  std::map<int32_t, int> actor_ids = {{8430, 40}, {4228, 41}};
  std::vector<int> actor_list;
  int32_t actor_list_count = -1;
  int32_t copy_size = 0x4000;  // ActorCopyGetSize of every actor
  // CharacterGetEffectFlags answers bit 0 set from this frame on (earlier
  // frames 0) for a character the effect has not set it on;
  // CharacterIsReady answers 0 before ready_from (and while a motion of the
  // character runs).
  int effect_flags_from = 0;
  int ready_from = 0;
  // Actors switched off (ActorSetEnabled 0), by actor name: the last value set.
  std::map<std::string, int32_t> enabled;
  // Live state the end checks read.
  std::map<int, int32_t> visible;          // CharacterSetVisible per character (1 when never set)
  std::map<int, int32_t> mode;             // last CharacterSetMode per character
  std::map<int, int32_t> hidden;           // ActorSetHidden per character of the actor (0 when never set)
  // CharacterSetMotionSpeed / ActorSetMotionRate (256 when never set; a
  // negative speed is the normal speed, 256).
  std::map<int, int32_t> motion_speed;
  std::map<int, int32_t> character_state;  // last CharacterSetState
  std::map<int, int32_t> character_params;   // last CharacterSetParam
  std::map<int, int32_t> character_options;  // last CharacterSetOption
  std::vector<int> fixed_height;             // ActorHasFixedHeight answers 1 for their actors
  // The host's per-slot values (CharacterSlotGetValue, live: SetValue
  // writes them), slots 0 to 17; 0 when unlisted.
  static constexpr int kValueSlots = 18;
  std::map<int, int32_t> slot_values;
  // Marks: CharacterMarkA / CharacterMarkB mark a character, and
  // CharacterIsMarked answers 1 for mark_frames frames from the last mark
  // (for ever when mark_frames is negative), then 0.
  int mark_frames = 12;
  std::map<int, int> marked_at;              // character -> frame of its last mark
  std::set<int> inactive;                    // CharacterIsInactive answers 1
  // The model kind in the first 16-bit word of a battle character's actor
  // records (0 when unlisted); ActorIsBusy answers 1 for the characters in
  // `busy`.
  std::map<int, int32_t> model_kinds;
  std::set<int> busy;
  // With actor_models, every battle character's actor (and alternate actor)
  // carries a model from its making: a model record behind its model word
  // (+0x830) that the host draws every frame, a model header (+0x1c0: the
  // part count at +6, the entry count at +8, the address of 12-byte entries
  // at +0x14, each naming a part in its 16-bit word at +2), a part table
  // (+0x1bc: 0x38 bytes per part, its first word the address of the part's
  // 16-bit bone number) and a bone array (+0x328: bone k's matrix at +0x88 +
  // k x 0x160). The header's entries name model_entry_parts; part p is on
  // bone p.
  bool actor_models = false;
  int32_t model_part_count = 2;
  std::vector<int32_t> model_entry_parts = {0, 1};
  // The points the host calls an actor's point callback (ActorSetPointCallback)
  // with, each once per frame while the callback is set.
  std::vector<int32_t> point_callback_points = {0, 1};
  std::map<int, int32_t> draw_params;        // last CharacterSetDrawParam
  std::map<int, int32_t> reactive;           // last CharacterSetReactive (1 when never set)
  // With check_restored, the end checks report every character left
  // invisible, actor left hidden, motion speed not back at 256 and colour
  // scale not back at (1, 1, 1).
  bool check_restored = false;
  // With check_given_back, the end checks report actor levels and part
  // values left changed; part values not when the host resets the parts
  // itself at the end (a step chain hands its characters back to the host
  // at the chain's end).
  bool check_given_back = true;
  // The host resets every part value itself at the end of the play, so the
  // end checks of check_given_back leave part values out (the step-chain
  // family's world file sets it).
  bool host_resets_parts = false;
  // Every field by its name in a world file, with its range
  // (host/world_file.h). The Character routines take battle character
  // indices (kCharacter); what an actor stands for may be an object or an
  // attachment too (kCharacterNumber).
  template <class V>
  void Fields(V& v) {
    v("positions", positions, {.key = kCharacterNumber, .items = 320});
    v("yaws", yaws, {.key = kCharacterNumber, .items = 320});
    v("character_yaws", character_yaws, {.key = kCharacter});
    v("kinds", kinds, {.key = kCharacter});
    v("large_characters", large_characters, {.value = kCharacter, .items = 64});
    v("dead", dead, {.key = kCharacter});
    v("actions", actions, {.key = kCharacter});
    v("row", row);
    v("table_indices", table_indices, {.key = kCharacter, .value = {0, 255}});
    v("body_heights", body_heights, {.key = kCharacter});
    v("scales", scales, {.key = kCharacter});
    v("aux_fall_speeds", aux_fall_speeds, {.key = kCharacterNumber, .items = 320});
    v("aux_fall_height", aux_fall_height);
    v("body_widths", body_widths, {.key = kCharacter});
    v("factors", factors, {.key = kCharacter});
    v("height_y", height_y, {.key = kCharacterNumber, .items = 320});
    v("base_heights", base_heights, {.key = kCharacterNumber, .items = 320});
    v("base_widths", base_widths, {.key = kCharacterNumber, .items = 320});
    v("points", points, {.key = kCharacterNumber, .key2 = {0, 255}});
    v("extent_x", extent_x);
    v("extent_y", extent_y);
    v("size_class", size_class, {.key = kCharacter, .value = {0, 255}});
    v("special", special, {.value = kCharacter, .items = 64});
    v("hold_height", hold_height);
    v("motion_frames", motion_frames, {.value = kFrames});
    v("motion_frames_by_motion", motion_frames_by_motion, {.value = kFrames});
    v("idle_motion_loops", idle_motion_loops, {.key = kCharacterNumber, .value = kFrames, .items = 320});
    v("playing_sense", playing_sense);
    v("forms_asked", forms_asked, {.value = kCount});
    v("lookup_places", lookup_places);
    v("attachments", attachments, {.key = {0, 47}, .key2 = {0, kAttachmentSlots - 1}, .items = 192});
    v("no_attachments", no_attachments, {.key = {0, 47}, .key2 = {0, kAttachmentSlots - 1}, .items = 192});
    v("status_flags", status_flags, {.key = kCharacter});
    v("actor_ids", actor_ids, {.value = kCharacter});
    v("actor_list", actor_list, {.value = kCharacter});
    v("actor_list_count", actor_list_count, {.value = {-1, 65535}});
    v("visible", visible, {.key = kCharacter});
    v("hidden", hidden, {.key = kCharacterNumber, .items = 320});
    v("motion_speed", motion_speed, {.key = kCharacterNumber, .items = 320});
    v("character_state", character_state, {.key = kCharacter});
    v("character_params", character_params, {.key = kCharacter});
    v("character_options", character_options, {.key = kCharacter});
    v("fixed_height", fixed_height, {.value = kCharacterNumber, .items = 320});
    v("check_restored", check_restored);
    v("check_given_back", check_given_back);
    v("host_resets_parts", host_resets_parts);
    v("facings", facings, {.key = kCharacter});
    v("no_record", no_record, {.key = kCharacter});
    v("bone_count", bone_count, {.value = {0, 256}});
    v("actor_flags", actor_flags);
    v("state_values", state_values, {.key = kCharacter});
    v("related", related, {.key = kCharacter, .value = {0, 255}});
    v("hit_amounts", hit_amounts, {.key = kCharacter});
    v("lookup_status", lookup_status);
    v("lookup_absent", lookup_absent);
    v("mode", mode, {.key = kCharacter});
    v("slot_values", slot_values, {.key = {0, kValueSlots - 1}});
    v("mark_frames", mark_frames, {.value = kFramesOrNone});
    v("marked_at", marked_at, {.key = kCharacter, .value = kFrames});
    v("inactive", inactive, {.key = kCharacter});
    v("model_kinds", model_kinds, {.key = kCharacter, .value = {0, 65535}});
    v("busy", busy, {.key = kCharacter});
    v("actor_models", actor_models);
    v("model_part_count", model_part_count, {.value = {0, 256}});
    v("model_entry_parts", model_entry_parts, {.value = {0, 255}});
    v("point_callback_points", point_callback_points, {.value = {0, 255}});
    v("draw_params", draw_params, {.key = kCharacter});
    v("reactive", reactive, {.key = kCharacter});
    v("copy_size", copy_size, {.value = {0, 1 << 20}});
    v("effect_flags_from", effect_flags_from, {.value = kFrames});
    v("ready_from", ready_from, {.value = kFrames});
    v("enabled", enabled);
  }
};

}  // namespace host
