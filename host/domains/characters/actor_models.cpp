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
  const GuestMemory& guest = h.guest();
  const CharactersWorld& w = h.world().characters;
  const GuestBytes bytes = ActorBytes(actor);
  auto kind = w.model_kinds.find(actor.character);
  if (kind != w.model_kinds.end()) bytes.Put16(0, static_cast<uint16_t>(kind->second));
  if (!w.actor_models) return;
  const std::string& name = actor.name;
  // Each record the host makes here, through its view.
  auto record = [&](size_t size, const std::string& what) { return guest.HostBytes(h.Record(size, what), size); };
  const GuestBytes model = record(0x100, "model:" + name);
  bytes.Put32(kModelWordOffset, model.address());
  actor_models_.insert(model.address());

  const int32_t parts = std::max<int32_t>(0, w.model_part_count);
  const auto& named = w.model_entry_parts;
  const GuestBytes entries = record(kHeaderEntrySize * (named.size() + 1), "model-entries:" + name);
  for (size_t k = 0; k < named.size(); ++k) entries.Put16(kHeaderEntrySize * k + 2, static_cast<uint16_t>(named[k]));
  const GuestBytes header = record(0x20, "model-header:" + name);
  header.Put16(6, static_cast<uint16_t>(parts));
  header.Put16(8, static_cast<uint16_t>(named.size()));
  header.Put32(0x14, entries.address());
  bytes.Put32(kHeaderWordOffset, header.address());

  const GuestBytes bone_numbers = record(2 * (parts + 1), "part-bones:" + name);
  const GuestBytes part_table = record(kPartRecordSize * (parts + 1), "parts:" + name);
  for (int32_t p = 0; p < parts; ++p) {
    bone_numbers.Put16(2 * static_cast<size_t>(p), static_cast<uint16_t>(p));
    part_table.Put32(kPartRecordSize * static_cast<size_t>(p), bone_numbers.address() + 2 * static_cast<uint32_t>(p));
  }
  bytes.Put32(kPartTableWordOffset, part_table.address());

  // Bone k's matrix: the identity, k units above where the actor stands.
  const int32_t bones = std::max<int32_t>(parts, w.bone_count);
  const GuestBytes bone_array = record(kBoneMatricesAt + kBoneStride * bones, "bones:" + name);
  const Place at = Standing(&actor);
  for (int32_t k = 0; k < bones; ++k) {
    const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, at.x, at.y - static_cast<float>(k), at.z, 1};
    bone_array.CopyIn(kBoneMatricesAt + kBoneStride * static_cast<size_t>(k), m, sizeof m);
  }
  bytes.Put32(kBonesWordOffset, bone_array.address());
}

void Characters::InstallActorModels() {
  HostCore& h = host();
  Own<R::ActorIsBusy>([&h](const args::ActorIsBusy& a) { return h.world().characters.busy.count(a.character) ? 1 : 0; });
  // A routine set on an actor is called by the host with each of the
  // world's points every frame until it is set to none.
  Own<R::ActorSetPointCallback>([this](const args::ActorSetPointCallback& a) {
    if (Record("ActorSetPointCallback", a.actor) == nullptr) return;
    if (a.routine == 0)
      point_callbacks_.erase(a.actor);
    else
      point_callbacks_[a.actor] = a.routine;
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
