// The battle characters' actor records as an effect reads them in place:
// the model kind in their first word, their model with its header, part
// table and bones; the busy query; and the point callbacks the host calls
// while it draws.
#include <algorithm>
#include <cstring>

#include "host/core/bytes.h"
#include "host/domains/characters/characters.h"

namespace host {
namespace {

using R = Routine;

constexpr size_t kHeaderWordOffset = 0x1c0;
constexpr size_t kPartTableWordOffset = 0x1bc;
constexpr size_t kBonesWordOffset = 0x328;
constexpr size_t kPartRecordSize = 0x38;
constexpr size_t kHeaderEntrySize = 12;
constexpr size_t kBoneMatricesAt = 0x88;
constexpr size_t kBoneStride = 0x160;

}  // namespace

void Characters::FurnishActor(ActorRecord& actor) {
  HostCore& h = host();
  const CharactersWorld& w = h.world().characters;
  auto kind = w.model_kinds.find(actor.character);
  if (kind != w.model_kinds.end()) Put16(actor.bytes.get(), static_cast<uint16_t>(kind->second));
  if (!w.actor_models) return;
  uint8_t* bytes = actor.bytes.get();
  const std::string& name = actor.name;
  auto* model = static_cast<uint8_t*>(h.Record(0x100, "model:" + name));
  Put32(bytes + kModelWordOffset, Addr(model));
  actor_models_.insert(Addr(model));

  const int32_t parts = std::max<int32_t>(0, w.model_part_count);
  const auto& named = w.model_entry_parts;
  auto* entries = static_cast<uint8_t*>(h.Record(kHeaderEntrySize * (named.size() + 1), "model-entries:" + name));
  for (size_t k = 0; k < named.size(); ++k) Put16(entries + kHeaderEntrySize * k + 2, static_cast<uint16_t>(named[k]));
  auto* header = static_cast<uint8_t*>(h.Record(0x20, "model-header:" + name));
  Put16(header + 6, static_cast<uint16_t>(parts));
  Put16(header + 8, static_cast<uint16_t>(named.size()));
  Put32(header + 0x14, Addr(entries));
  Put32(bytes + kHeaderWordOffset, Addr(header));

  auto* bone_numbers = static_cast<uint8_t*>(h.Record(2 * (parts + 1), "part-bones:" + name));
  auto* part_table = static_cast<uint8_t*>(h.Record(kPartRecordSize * (parts + 1), "parts:" + name));
  for (int32_t p = 0; p < parts; ++p) {
    Put16(bone_numbers + 2 * p, static_cast<uint16_t>(p));
    Put32(part_table + kPartRecordSize * p, Addr(bone_numbers + 2 * p));
  }
  Put32(bytes + kPartTableWordOffset, Addr(part_table));

  // Bone k's matrix: the identity, k units above where the actor stands.
  const int32_t bones = std::max<int32_t>(parts, w.bone_count);
  auto* bone_array = static_cast<uint8_t*>(h.Record(kBoneMatricesAt + kBoneStride * bones, "bones:" + name));
  const Place at = Standing(&actor);
  for (int32_t k = 0; k < bones; ++k) {
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, at.x, at.y - static_cast<float>(k), at.z, 1};
    std::memcpy(bone_array + kBoneMatricesAt + kBoneStride * k, m, sizeof m);
  }
  Put32(bytes + kBonesWordOffset, Addr(bone_array));
}

void Characters::InstallActorModels() {
  HostCore& h = host();
  Own<R::ActorIsBusy>([&h](const args::ActorIsBusy& a) { return h.world().characters.busy.count(a.character) ? 1 : 0; });
  // A routine set on an actor is called by the host with each of the
  // world's points every frame until it is set to none.
  Own<R::ActorSetPointCallback>([this](const args::ActorSetPointCallback& a) {
    if (Record("ActorSetPointCallback", a.actor) == nullptr) return;
    if (a.routine == nullptr)
      point_callbacks_.erase(Addr(a.actor));
    else
      point_callbacks_[Addr(a.actor)] = Addr(a.routine);
  });
}

void Characters::CallPointCallbacks() {
  const auto points = host().world().characters.point_callback_points;
  for (const auto& [actor, routine] : std::map<uint32_t, uint32_t>(point_callbacks_))
    for (int32_t point : points) {
      auto it = point_callbacks_.find(actor);
      if (it == point_callbacks_.end()) break;
      if (!CallPlugin({"an actor's point callback"}, uintptr_t{it->second}, actor, point) && GuestStopped()) return;
    }
}

}  // namespace host
