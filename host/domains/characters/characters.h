// Characters and actors: the actor objects of the battle characters (an
// actor and an alternate actor per character index) and of the objects the
// effect has the host make from an extra resource (ObjectCreate), with their
// positions, facing, scales, points and bones, matrices, motions, fades and
// colour; the characters' measures and states; and the characters as the
// step chains query them (points, matrices, effect matrices, tints); the
// scene actors the effect finds by id and the scene's actor list.
//
// y grows downward: a point above another has a smaller y.
// - A battle character's actor stands at its character's position; an
//   object stands where the matrix attached to it (ActorAttachMatrix) puts
//   it, at the origin without one (ActorGetPosition reads an object's own
//   index as a character's position).
// - Bone k of an actor lies k units above where it stands (y - k), plus the
//   offset ActorGetBonePosition is given; point k (ActorGetPointPosition)
//   lies at y + k.
// - An actor's matrix (ActorGetMatrix) is the matrix attached to it while one
//   is, else the identity; the host answers it in a record of its own per
//   battle character's actor, and in the next of 64 records for an object.
// - A character's attachment (CharacterGetAttachment) is an actor of its own
//   ("attachment:C.K") that stands for a character number of its own
//   (CharactersWorld::AttachmentCharacter), with a model record behind its
//   model word (+0x830).
// - An actor's after-image (ActorCopyBegin ... ActorCopyEnd) is updated and
//   moved only while begun; one begun and never ended is an end-check finding.
// - A model part's matrix (CharacterAttachPart) is the identity at the
//   position raised by 10 units per part number.
// - Bone matrices (ActorGetBoneMatrix) are the identity at the position; a
//   fixed host actor's bone b (ActorLookup) is turned by 0.05 b about y and
//   tilted by 0.3 about its side, with rows 1.5 long, at the bone's position.
// - A fixed host actor (ActorLookup) stands at the world's place for its id,
//   with a model record behind its model word (+0x830) and the world's
//   status byte at +0x180; the ids the world lists as absent answer null.
// - ActorSetPositionXZ and ActorSetPositionXYZ move the actor's character
//   (XZ keeps its height); ActorHasFixedHeight answers 1 for the actors of
//   the characters the world lists.
// - A character's home is where the world placed it when the host was made;
//   its ground (CharacterGetHeight) is the y of its home; its body is 40
//   units tall unless listed and the top of its actor (ActorGetHeightY) lies
//   that far above its position; its alternative position is its position
//   raised by half its body.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host/core/host_core.h"

namespace host {

struct ActorMotion {
  bool running = false;
  int32_t motion = -1;
  int start = 0;
  int32_t length = 0;
  int32_t frame = 0;  // set by ActorSetMotionFrame
};

struct ActorRecord {
  std::string name;   // its trace name: "actor:3", "alt:3", "object:12309.0", "attachment:0.0"
  int character;      // battle character index; objects count from kObjectCharacterBase
  bool alt = false;
  bool object = false;
  uint8_t* bytes = nullptr;  // its record (kActorRecordSize bytes) and bone matrix, handed to the plug-in
  float* bone = nullptr;
  ActorMotion motion;
  int lookup = -1;  // a fixed host actor (ActorLookup): its id
};

// A caster action CasterActionStart handed out, given back once by
// CasterActionRelease.
struct CasterAction {
  int frame;
  bool released = false;
};
// A character's action toward another (CharacterActToward): from `frame`,
// `frames` long.
struct ActToward {
  int frame;
  int32_t character;
  int32_t target;
  int32_t frames;
};

// An object the host made for the effect, restored (ActorRestore) once by the
// end; restoring gives it back with whatever is attached to it, so a later
// call on it is a finding.
struct MadeObject {
  int resource;
  int frame;
  bool restored = false;
  uint8_t* model;  // the record behind its model word at +0x830, handed to the plug-in
};

class Characters : public Domain {
 public:
  using Domain::Domain;
  std::string_view Name() const override { return "characters and actors"; }
  void Install() override;
  void EndChecks() override;
  void AfterFrame(const void*) override { CallPointCallbacks(); }

  static constexpr int kObjectCharacterBase = 64;  // objects stand for no battle character
  static constexpr size_t kCharacterRecordSize = 0x620;  // CharacterGetRecord's records
  static constexpr size_t kModelWordOffset = 0x830;      // an actor record's model address
  static constexpr size_t kActorRecordSize = 0x900;      // plug-ins read words up to +0x830

  // What the effect did to actors (by actor name).
  std::map<std::string, uint32_t> attached;        // matrix address, while attached
  std::map<std::string, int> attach_frames;        // frame of the attach
  std::map<int, int> activations;                  // ModelActivate calls per character
  std::map<std::string, std::array<float, 3>> placements;  // ActorSetPlacement, last
  std::map<std::string, float> set_yaws;           // ActorSetYaw, last
  std::map<std::string, int32_t> levels;           // ActorSetLevel, last
  std::map<std::string, float> part_values;        // ActorSetPartValue, last, by "actor/part"
  std::map<std::string, int> node_matrices;        // ActorSetNodeMatrix calls, by "actor/node"
  std::map<std::string, int> node_matrices_restored;  // of them, calls on an object already restored
  std::map<int, std::vector<std::array<int32_t, 2>>> hit_reactions;  // CharacterPlayHitReaction (reaction, mode)
  std::map<int, std::array<float, 3>> color_scale;  // character -> last ActorSetColorScale colour
  std::map<std::string, int> released_records;      // ActorReleaseRecord: frame of the last, by actor name
  std::map<int, float> alpha;                       // character -> last CharacterFade / ActorFadeTo alpha
  std::map<int, int32_t> restored_settings;         // CharacterRestoreSetting, last
  std::vector<float> caster_yaws;                   // CharacterSetYaw values
  std::vector<ActToward> acts_toward;               // CharacterActToward, in call order
  // After-images and lock states (by actor name).
  struct CopyOffset {
    int frame;
    std::array<int32_t, 4> offsets;
  };
  std::map<std::string, int> copies_open;           // ActorCopyBegin minus ActorCopyEnd
  std::map<std::pair<std::string, int32_t>, int32_t> part_visible;  // ActorSetPartVisible by (actor, part)
  std::map<std::string, std::vector<CopyOffset>> copy_offsets;  // ActorCopySetOffsets, in order
  std::map<std::string, int32_t> lock_state;        // ActorSetLockState, last
  std::map<std::string, int32_t> actor_flags;       // ActorSetFlags, last (by actor name)

  // The model record behind an actor's model word (+0x830), made under
  // `name` when the actor has none yet.
  uint32_t GiveModel(uint32_t object, const std::string& name);
  // Whether a model is the model of a battle character's actor, which the
  // host draws every frame (made with the actor under
  // CharactersWorld::actor_models, or given to it later).
  bool IsActorModel(uint32_t model) const { return actor_models_.count(model) != 0; }
  // Calls every point callback set on an actor with the world's points.
  void CallPointCallbacks();
  // Whether an object is an actor of the host (a battle character's or one it made).
  bool IsActor(uint32_t object) const { return by_address_.count(object) != 0; }
  // The battle character behind an actor object ("actor:N", "alt:N"), or -1.
  int CharacterOf(uint32_t object) const;
  // The base of a character as the step chains see it: its position, or the
  // translation of the effect matrix it is held on.
  Place Base(int character) const;

 private:
  void InstallActors();
  void InstallAttachments();
  void* AttachmentOf(int owner, int slot);
  void InstallCopies();
  void CopyEndChecks();
  void InstallFixedActors();
  void InstallObjects();
  void InstallPlaces();  // InstallPositions, InstallBones, InstallSizes
  void InstallPositions();
  void InstallBones();
  void InstallSizes();
  void InstallMatrices();
  void InstallActorState();  // InstallPlacement, InstallActorLooks
  void InstallPlacement();
  void InstallActorLooks();
  void InstallMotions();
  void InstallReadiness();  // ActorPlayMotion, CharacterIsReady
  void InstallActorMotions();
  void InstallMeasures();
  void InstallStates();
  void InstallCasterActions();
  void InstallMarks();
  void InstallChainPoints();
  void InstallChainMatrices();
  void InstallChainPairs();
  void InstallSceneActors();
  void InstallActorModels();
  void ChainEndChecks();
  // The kind word and, with actor_models, the model of a battle character's
  // actor record.
  void FurnishActor(ActorRecord& actor);

  ActorRecord* ActorOf(int character, bool alt);
  // The record of an actor object; null with a finding for an object that is
  // no actor of the host.
  ActorRecord* Record(std::string_view routine, uint32_t object);
  // The battle character of an actor; -1 with a finding for an object that
  // is no battle character's actor.
  int Character(std::string_view routine, uint32_t object);
  // The character of an actor or -1 for an object the host made; a finding
  // for anything else.
  int ActorOrObject(std::string_view routine, uint32_t object);
  // An actor's own record of the host, as the plug-in may have changed it.
  GuestBytes ActorBytes(const ActorRecord& actor) const;
  Place Standing(const ActorRecord* a) const;
  std::optional<GuestMatrix<>> AttachedMatrix(const std::string& actor, uint32_t matrix) const;
  Place Home(int character) const;
  float Body(int character) const;
  int32_t MotionLength(int32_t motion) const;
  void StartMotion(ActorMotion& m, int32_t motion);
  bool Playing(const ActorMotion& m) const;
  void Asked(const char* routine, const char* form);
  float Yaw(int character) const;
  Place Point(int character, int k) const;
  GuestBytes QueryRecord();
  std::string At() const { return " (frame " + std::to_string(host().frame()) + ")"; }

  // A fresh actor (its record and bone matrix handed to the plug-in), and
  // the actor once placed in its map made known by its address and trace
  // name.
  ActorRecord NewActor(std::string name, int character);
  ActorRecord* Register(ActorRecord& placed);

  std::map<int, ActorRecord> actors_, alt_actors_, object_actors_, fixed_actors_;
  std::map<int, ActorRecord> attachments_;  // by the character number they stand for
  std::map<uintptr_t, ActorRecord*> by_address_;
  std::map<uintptr_t, MadeObject> objects_;
  std::map<int, ActorMotion> character_motions_;
  std::map<int, ActorMotion> played_motions_;  // ActorPlayMotion, by character
  std::map<int, Place> homes_;
  std::map<uint32_t, float*> matrices_;  // ActorGetMatrix records by actor address, the host's own
  float* object_matrices_ = nullptr;  // 64 records of 16 floats, handed out in turn
  int next_object_matrix_ = 0;
  // The step chains' queries.
  float* query_ring_ = nullptr;  // 64 records of 16 floats
  int next_query_ = 0;
  std::map<int, std::array<float, 16>> held_;  // CharacterSetMatrix until CharacterMatrixRelease
  std::map<int, int> tints_, entered_;         // open CharacterTintBegin / CharacterEffectEnter per character
  std::map<std::pair<int, int>, void*> parts_;  // (character, part) -> handle record
  std::map<uint32_t, CasterAction> caster_actions_;  // by handle
  std::map<int, void*> records_;  // CharacterGetRecord's records, by character
  std::set<uint32_t> actor_models_;             // models of battle characters' actors
  std::map<uint32_t, uint32_t> point_callbacks_;  // actor -> routine set by ActorSetPointCallback
  // CharacterSetEffectFlag per character: 1 when the word it was given is
  // nonzero, else 0 (not the word itself).
  std::map<int, int32_t> effect_flags_;
};

}  // namespace host
