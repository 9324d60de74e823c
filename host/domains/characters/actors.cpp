// The actor objects: made per character or from an extra resource, where
// they stand, their bones, matrices, placement, levels, part values, fades
// and colour.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "host/domains/characters/characters.h"

namespace host {
namespace {

using R = Routine;
constexpr size_t kLookupStatusOffset = 0x180;
constexpr float kBaseHeight = 40.0f;
constexpr float kBaseWidth = 8.0f;

}  // namespace

// The actors of the battle characters, the same record on every ask.
void Characters::InstallActors() {
  Own<R::CharacterGetActor>(
      [this](const args::CharacterGetActor& a) { return ActorOf(a.character, false)->bytes; });
  Own<R::CharacterGetActorAlt>(
      [this](const args::CharacterGetActorAlt& a) { return ActorOf(a.character, true)->bytes; });
  // The step chains' form of CharacterGetActor: the same actor object.
  Own<R::CharacterGetActorB>(
      [this](const args::CharacterGetActorB& a) { return ActorOf(a.character, false)->bytes; });
}

// The host's fixed actors, one record per id for the run; the status flags.
void Characters::InstallFixedActors() {
  HostCore& h = host();
  Own<R::ActorLookup>([this, &h](const args::ActorLookup& a) -> void* {
    if (h.world().characters.lookup_absent.count(a.index)) return nullptr;
    auto it = fixed_actors_.find(a.index);
    if (it != fixed_actors_.end()) return it->second.bytes;
    ActorRecord* actor =
        Register(fixed_actors_.emplace(a.index, NewActor("lookup:" + std::to_string(a.index), -1)).first->second);
    actor->lookup = a.index;
    // Its model record behind the model word, and the status byte the world gives.
    const GuestBytes bytes = ActorBytes(*actor);
    bytes.Put32(kModelWordOffset, Addr(host().Record(0x100, "model:" + actor->name)));
    const auto& status = host().world().characters.lookup_status;
    if (auto s = status.find(a.index); s != status.end()) bytes.Put8(kLookupStatusOffset, s->second);
    return actor->bytes;
  });
  Own<R::CharacterGetStatusFlags>([&h](const args::CharacterGetStatusFlags& a) {
    const auto& f = h.world().characters.status_flags;
    auto it = f.find(a.character);
    return it != f.end() ? it->second : 0;
  });
}

// Objects made from extra resources: actors of their own with a model record
// behind the model word at +0x830; restoring one twice is a finding, other
// actors' restores are only recorded.
void Characters::InstallObjects() {
  HostCore& h = host();
  Own<R::ObjectCreate>([this, &h](const args::ObjectCreate& a) {
    const int n = static_cast<int>(object_actors_.size());
    ActorRecord* actor = Register(
        object_actors_
            .emplace(n, NewActor("object:" + std::to_string(a.resourceId) + "." + std::to_string(n),
                                 kObjectCharacterBase + n))
            .first->second);
    actor->object = true;
    MadeObject info{a.resourceId, h.frame(), false, h.Hand(0x100)};
    h.NameObject(info.model, "model:" + actor->name);
    ActorBytes(*actor).Put32(kModelWordOffset, Addr(info.model));
    objects_[reinterpret_cast<uintptr_t>(actor->bytes)] = std::move(info);
    return actor->bytes;
  });
  Own<R::ActorRestore>([this, &h](const args::ActorRestore& a) {
    auto it = objects_.find(a.actor);
    if (it == objects_.end()) return;
    if (it->second.restored)
      h.Finding("ActorRestore of " + h.Describe(a.actor) + " twice");
    else
      it->second.restored = true;
  });
  Own<R::ActorGetModelData>([this](const args::ActorGetModelData& a) {
    ActorRecord* actor = Record("ActorGetModelData", a.actor);
    if (actor == nullptr) return Result::Address(0);
    return Result::Address(ActorBytes(*actor).U32(kModelWordOffset));
  });
}

// Where actors stand, their points and bones, heights and widths.
void Characters::InstallPlaces() {
  InstallPositions();
  InstallBones();
  InstallSizes();
}

// Where actors stand (the fixed actors where the lookup puts them, the
// others where the world does) and their points.
void Characters::InstallPositions() {
  HostCore& h = host();
  Own<R::ActorGetPosition>([this, &h](const args::ActorGetPosition& a) {
    if (ActorRecord* actor = Record("ActorGetPosition", a.actor)) {
      const Place p = actor->lookup >= 0 ? Standing(actor) : h.world().characters.PositionOf(actor->character);
      if (a.x) a.x.PutF32(0, p.x);
      if (a.y) a.y.PutF32(0, p.y);
      if (a.z) a.z.PutF32(0, p.z);
    }
  });
  Own<R::ActorHasFixedHeight>([this, &h](const args::ActorHasFixedHeight& a) {
    const ActorRecord* actor = Record("ActorHasFixedHeight", a.actor);
    if (actor == nullptr) return 0;
    const auto& fixed = h.world().characters.fixed_height;
    return std::find(fixed.begin(), fixed.end(), actor->character) != fixed.end() ? 1 : 0;
  });
  Own<R::ActorSetPositionXZ>([this, &h](const args::ActorSetPositionXZ& a) {
    if (const ActorRecord* actor = Record("ActorSetPositionXZ", a.actor)) {
      CharactersWorld& w = h.world().characters;
      w.positions[actor->character] = Place{a.x, w.PositionOf(actor->character).y, a.z};
    }
  });
  Own<R::ActorSetPositionXYZ>([this, &h](const args::ActorSetPositionXYZ& a) {
    if (const ActorRecord* actor = Record("ActorSetPositionXYZ", a.actor))
      h.world().characters.positions[actor->character] = Place{a.x, a.y, a.z};
  });
  Own<R::ActorGetPointPosition>([this, &h](const args::ActorGetPointPosition& a) {
    if (!a.out) return;
    Place p{0, 0, 0};
    if (ActorRecord* actor = Record("ActorGetPointPosition", a.actor))
      p = h.world().characters.PositionOf(actor->character);
    StoreVec4(a.out, p.x, p.y + static_cast<float>(a.point), p.z, 1.0f);
  });
}

// Bone positions and matrices, and the matrices of the model parts.
void Characters::InstallBones() {
  HostCore& h = host();
  Own<R::ActorGetBonePosition>([this](const args::ActorGetBonePosition& a) {
    const ActorRecord* actor = nullptr;
    if (auto it = by_address_.find(a.actor); it != by_address_.end())
      actor = it->second;
    else
      Character("ActorGetBonePosition", a.actor);
    const Place p = Standing(actor);
    float v[4] = {p.x, p.y - static_cast<float>(a.bone), p.z, 1.0f};
    if (a.offset)
      for (int i = 0; i < 3; ++i) v[i] += a.offset.F32(4 * static_cast<size_t>(i));
    StoreVec4(a.out, v[0], v[1], v[2], v[3]);
  });
  // Bone matrices: the actor's own placement (the identity turned nowhere,
  // at its position), one record per actor; a fixed actor's bone b turned by
  // 0.05 b about y and tilted by 0.3, rows 1.5 long, at the bone's position.
  Own<R::ActorGetBoneMatrix>([this, &h](const args::ActorGetBoneMatrix& a) -> float* {
    ActorRecord* actor = Record("ActorGetBoneMatrix", a.actor);
    if (actor == nullptr) return nullptr;
    std::array<float, 16> m = kIdentityMatrix;
    Place p;
    float lower = 0.0f;
    if (actor->lookup >= 0) {
      p = Standing(actor);
      lower = static_cast<float>(a.bone);
      const double yaw = 0.05 * a.bone, tilt = 0.3, length = 1.5;
      const double sy = std::sin(yaw), cy = std::cos(yaw), st = std::sin(tilt), ct = std::cos(tilt);
      const double rows[3][3] = {{cy, 0.0, -sy}, {st * sy, ct, st * cy}, {sy * ct, -st, cy * ct}};
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m[4 * i + j] = static_cast<float>(length * rows[i][j]);
    } else {
      p = h.world().characters.PositionOf(actor->character);
    }
    m[12] = p.x, m[13] = p.y - lower, m[14] = p.z;
    // The host's record, handed to the plug-in before.
    h.guest().HostBytes(actor->bone, 16 * sizeof(float)).WritableFloats<16>(0).Store(m);
    return actor->bone;
  });
  // The matrix of the actor's model part k: the identity at its position
  // raised by 10 k.
  Own<R::CharacterAttachPart>([this, &h](const args::CharacterAttachPart& a) {
    const int ch = Character("CharacterAttachPart", a.actor);
    if (!a.matrix) return;
    const Place p = ch < 0 ? Place{0, 0, 0} : h.world().characters.PositionOf(ch);
    std::array<float, 16> m = kIdentityMatrix;
    m[12] = p.x, m[13] = p.y - 10.0f * static_cast<float>(a.part), m[14] = p.z;
    a.matrix.Store(m);
  });
}

// Heights and widths, the world's where it lists them; the aux point, which
// falls to the floor at the world's speed for the characters it lists.
void Characters::InstallSizes() {
  HostCore& h = host();
  Own<R::ActorGetHeightY>([this, &h](const args::ActorGetHeightY& a) {
    const int ch = Character("ActorGetHeightY", a.actor);
    if (ch < 0) return 0.0f;
    const auto& set = h.world().characters.height_y;
    auto it = set.find(ch);
    return it != set.end() ? it->second : h.world().characters.PositionOf(ch).y - Body(ch);
  });
  Own<R::ActorGetBaseHeight>([this, &h](const args::ActorGetBaseHeight& a) {
    const int ch = Character("ActorGetBaseHeight", a.actor);
    if (ch < 0) return 0.0f;
    const auto& set = h.world().characters.base_heights;
    auto it = set.find(ch);
    return it != set.end() ? it->second : kBaseHeight;
  });
  Own<R::ActorGetBaseWidth>([this, &h](const args::ActorGetBaseWidth& a) {
    const auto& set = h.world().characters.base_widths;
    auto it = set.find(CharacterOf(a.actor));
    return it != set.end() ? it->second : kBaseWidth;
  });
  Own<R::ActorGetAuxPoint>([this, &h](const args::ActorGetAuxPoint& a) {
    const int ch = Character("ActorGetAuxPoint", a.actor);
    const CharactersWorld& w = h.world().characters;
    const Place p = ch < 0 ? Place{0, 0, 0} : w.PositionOf(ch);
    auto fall = w.aux_fall_speeds.find(ch);
    if (fall == w.aux_fall_speeds.end()) {
      StoreVec4(a.out, p.x, p.y - 10.0f, p.z, 1.0f);
      return;
    }
    const float above = std::max(0.0f, w.aux_fall_height - fall->second * static_cast<float>(h.frame()));
    StoreVec4(a.out, p.x, h.world().scene.floor_height - above, p.z, 1.0f);
  });
}

// Matrices: the one the actor is drawn with, and the one the effect attaches.
void Characters::InstallMatrices() {
  HostCore& h = host();
  Own<R::ActorGetMatrix>([this, &h](const args::ActorGetMatrix& a) -> float* {
    auto it = by_address_.find(a.actor);
    float* rec = nullptr;
    const std::string name = host().PlainName(a.actor);
    if (it != by_address_.end() && it->second->object) {
      rec = object_matrices_ + 16 * (next_object_matrix_++ % 64);
    } else {
      float*& own = matrices_[a.actor];
      if (own == nullptr) own = static_cast<float*>(h.Record(64, "matrix:" + name));
      rec = own;
    }
    // The host's record, as the plug-in may have changed it.
    const GuestBytes record = h.guest().HostBytes(rec, 64);
    std::optional<GuestMatrix<>> m;
    if (auto kept = attached.find(name); kept != attached.end()) m = AttachedMatrix(name, kept->second);
    const std::array<float, 16> matrix = m ? m->Load() : kIdentityMatrix;
    record.CopyIn(0, matrix.data(), 64);
    if (a.out) a.out.CopyIn(0, matrix.data(), 64);
    return rec;
  });
  Own<R::ActorAttachMatrix>([this, &h](const args::ActorAttachMatrix& a) {
    auto it = by_address_.find(a.actor);
    const bool object = it != by_address_.end() && it->second->object;
    if (!object && Character("ActorAttachMatrix", a.actor) < 0) return;
    const std::string name = host().PlainName(a.actor);
    if (!a.matrix) {
      attached.erase(name);
    } else {
      attached[name] = a.matrix.address();
      attach_frames[name] = h.frame();
    }
  });
}

// Placement, facing and scale; levels, part values, colour, fades and
// visibility, kept for the end checks and the tests.
void Characters::InstallActorState() {
  InstallPlacement();
  InstallActorLooks();
}

// Placement and facing, the actor switches and effect flags, scale and
// bone count.
void Characters::InstallPlacement() {
  HostCore& h = host();
  Own<R::ActorGetPlacement>([this](const args::ActorGetPlacement& a) {
    const int ch = Character("ActorGetPlacement", a.actor);
    float v[3];
    auto it = placements.find(host().PlainName(a.actor));
    if (it != placements.end()) {
      std::memcpy(v, it->second.data(), sizeof v);
    } else {
      const Place p = ch < 0 ? Place{0, 0, 0} : Home(ch);
      v[0] = p.x, v[1] = p.y, v[2] = p.z;
    }
    const GuestBytes* out[3] = {&a.x, &a.y, &a.z};
    for (int i = 0; i < 3; ++i)
      if (*out[i]) out[i]->PutF32(0, v[i]);
  });
  Own<R::ActorSetPlacement>([this](const args::ActorSetPlacement& a) {
    ActorOrObject("ActorSetPlacement", a.actor);
    placements[host().PlainName(a.actor)] = {a.x, a.y, a.z};
  });
  Own<R::ActorGetYaw>([this](const args::ActorGetYaw& a) {
    const ActorRecord* actor = Record("ActorGetYaw", a.actor);
    return actor == nullptr ? 0.0f : Yaw(actor->character);
  });
  Own<R::ActorSetYaw>([this](const args::ActorSetYaw& a) {
    ActorOrObject("ActorSetYaw", a.actor);
    set_yaws[host().PlainName(a.actor)] = a.radians;
  });
  Own<R::ActorSetEnabled>([this, &h](const args::ActorSetEnabled& a) {
    if (Record("ActorSetEnabled", a.actor) != nullptr) h.world().characters.enabled[host().PlainName(a.actor)] = a.on;
  });
  // The actor table is the host's own; refreshing it changes nothing here.
  Own<R::ActorTableUpdate>([](const args::ActorTableUpdate&) {});
  // A character's effect flags: bit 0 as the effect last set it; until the
  // effect sets it, the world's (set from its frame on).
  Own<R::CharacterSetEffectFlag>(
      [this](const args::CharacterSetEffectFlag& a) { effect_flags_[a.character] = a.on != 0 ? 1 : 0; });
  Own<R::CharacterGetEffectFlags>([this, &h](const args::CharacterGetEffectFlags& a) -> int32_t {
    if (auto it = effect_flags_.find(a.character); it != effect_flags_.end()) return it->second;
    return h.frame() >= h.world().characters.effect_flags_from ? 1 : 0;
  });
  Own<R::ActorGetScale>([](const args::ActorGetScale&) { return 1000.0f; });
  Own<R::ActorGetBoneCount>([this](const args::ActorGetBoneCount& a) {
    Record("ActorGetBoneCount", a.actor);
    return host().world().characters.bone_count;
  });
  Own<R::ActorGetScaleX>([](const args::ActorGetScaleX&) { return 1.0f; });
  Own<R::ActorGetScaleY>([](const args::ActorGetScaleY&) { return 1.0f; });
  Own<R::ActorGetScaleZ>([](const args::ActorGetScaleZ&) { return 1.0f; });
}

// Levels, part values, node matrices, colour, fades, visibility and flag
// words: the last of each by actor or character, kept for the end checks and
// the tests.
void Characters::InstallActorLooks() {
  HostCore& h = host();
  Own<R::ActorSetLevel>([this](const args::ActorSetLevel& a) { levels[host().PlainName(a.actor)] = a.level; });
  Own<R::ActorSetPartValue>([this](const args::ActorSetPartValue& a) {
    part_values[host().PlainName(a.actor) + "/" + std::to_string(a.part)] = a.value;
  });
  // A node matrix set on an object that was given back is kept as any other:
  // the host still holds the object.
  Own<R::ActorSetNodeMatrix>([this](const args::ActorSetNodeMatrix& a) {
    const std::string key = host().PlainName(a.actor) + "/" + std::to_string(a.node);
    ++node_matrices[key];
    auto it = objects_.find(a.actor);
    if (it != objects_.end() && it->second.restored) ++node_matrices_restored[key];
  });
  Own<R::ActorSetColorScale>([this](const args::ActorSetColorScale& a) {
    const int ch = ActorOrObject("ActorSetColorScale", a.actor);
    if (ch < 0) return;
    color_scale[ch] = {a.r, a.g, a.b};
  });
  // The host lets go of what it kept for the actor's battle record.
  Own<R::ActorReleaseRecord>([this, &h](const args::ActorReleaseRecord& a) {
    ActorOrObject("ActorReleaseRecord", a.actor);
    released_records[h.PlainName(a.actor)] = h.frame();
  });
  Own<R::ActorFadeTo>([this](const args::ActorFadeTo& a) {
    const int ch = ActorOrObject("ActorFadeTo", a.actor);
    if (ch >= 0) alpha[ch] = a.alpha;
  });
  Own<R::CharacterFade>([this](const args::CharacterFade& a) { alpha[a.character] = a.alpha; });
  Own<R::ModelActivate>([this](const args::ModelActivate& a) {
    const int ch = ActorOrObject("ModelActivate", a.actor);
    if (ch >= 0) ++activations[ch];
  });
  Own<R::ActorSetHidden>([this, &h](const args::ActorSetHidden& a) {
    if (const ActorRecord* actor = Record("ActorSetHidden", a.actor))
      h.world().characters.hidden[actor->character] = a.hidden;
  });
  // An actor's flag word: the world's until the effect sets its own.
  Own<R::ActorGetFlags>([this, &h](const args::ActorGetFlags& a) {
    if (Record("ActorGetFlags", a.actor) == nullptr) return 0;
    auto it = actor_flags.find(h.PlainName(a.actor));
    return it != actor_flags.end() ? it->second : h.world().characters.actor_flags;
  });
  Own<R::ActorSetFlags>([this, &h](const args::ActorSetFlags& a) {
    if (Record("ActorSetFlags", a.actor) != nullptr) actor_flags[h.PlainName(a.actor)] = a.flags;
  });
  Own<R::CharacterSetMode>([&h](const args::CharacterSetMode& a) { h.world().characters.mode[a.character] = a.mode; });
  Own<R::CharacterSetVisible>(
      [&h](const args::CharacterSetVisible& a) { h.world().characters.visible[a.character] = a.visible; });
}

}  // namespace host
