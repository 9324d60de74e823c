// Targets and hits: the effect's caster and targets as the host gives them
// (asked for with the effect handle or the caster), the battle's character
// lists, the hits the host reports per target and the hits the effect
// reports, and the targets as the step chains see them from the caster.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "host/core/host_core.h"

namespace host {

struct HitReport {
  int frame;
  int32_t acting;  // first argument as given (the caster index, or whatever the plug-in passed)
  int32_t target;  // -5: every target
  int32_t kind;
};

class Battle : public Domain {
 public:
  using Domain::Domain;
  std::string_view Name() const override { return "targets and hits"; }
  void Install() override;

  std::vector<HitReport> hits;         // BattleHit
  std::vector<HitReport> target_hits;  // TargetHit (acting 0)
  std::map<int, int> hits_per_target;  // both routines, -5 counted on every target
  // Objects the effect spawned (EffectSpawnObject): from a character toward
  // a target, for a number of frames.
  struct SpawnedObject {
    int frame;
    int32_t character, kind, target, frames;
  };
  std::vector<SpawnedObject> spawned;

 private:
  void InstallLists();
  void InstallGroups();
  void InstallHitLists();
  void InstallHits();
  void InstallBearings();
  bool SourceOk(std::string_view routine, int32_t source);
  void Hit(std::vector<HitReport>& into, int32_t acting, int32_t target, int32_t kind);
  // Target i of the effect's list, or -1 with a finding.
  int TargetAt(std::string_view routine, int32_t i);
  Result List(uint8_t* bytes, const std::vector<int>& list, const GuestBytes& count) const;
  // The characters of battle group 9, 11, 16 or 19 (none of another group).
  std::vector<int> Group(int n) const;

  // Lists handed to the plug-in.
  static constexpr size_t kTargetsRoom = 33, kParticipantsRoom = 34;
  uint8_t* targets_ = nullptr;
  uint8_t* participants_ = nullptr;
  static constexpr size_t kCharacterListRoom = 72;  // the world's 64 characters and the end mark
  uint8_t* character_list_ = nullptr;
  std::map<int, uint8_t*> group_lists_;  // of kCharacterListRoom bytes each
  uint8_t* hit_list_ = nullptr;  // a host record
  uint8_t* shot_hit_list_ = nullptr;
};

}  // namespace host
