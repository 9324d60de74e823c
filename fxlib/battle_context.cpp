/*
 * Keeps one static record, Battle, of an effect's caster, its targets, their actor objects and hit
 * data, and offers helpers that work on it by position number. BattleContextSetup fills it from an
 * effect handle; BattleContextSetupAlt then swaps the actor objects, so it needs a caster and
 * targets already in place. The helpers for placing, showing, moving and measuring turn a position
 * into a character index or an object through BattleContextActorIndex and
 * BattleContextActorObject. Many choose between a host call by index and one by object with
 * BattleUsesCharacterForm. The shuffle at the end spreads the recorded hits over the targets.
 */
#include "fxlib/battle_context.h"

#include "frame/fmath.h"
#include "frame/host_table.h"
#include "fxlib/standard_frame.h"

constinit BattleContext Battle = {};

constinit const int32_t LargeTargetKinds[] = {4232, 4233, 4236, 4227, 4234, 4225, 4209, -1};
constinit const int32_t PlacementScenes[] = {0x24a0000, 0x2380000, -1};
constinit const int32_t KeptScenes[] = {0x2370000, -1};

namespace {
// Sizes the shuffle's bag and is also the capacity TargetOrderShuffle passes on, so the buffer
// given to that function needs room for 256 bytes.
constexpr int kMaxShuffledHits = 256;
constexpr int32_t kKindPlacedFirst = 4228;
}  // namespace

int ListContains(const int32_t* list, int32_t value) {
  // The closing -1 is what stops the scan, so a list without it would be read past its end, and -1
  // itself can't be looked up.
  for (; *list != -1; ++list)
    if (*list == value) return 1;
  return 0;
}

void BattleContextSetup(EffectHandle handle) {
  // Cleared before the table is built, because BattleTargetTableBuild reads the mode to choose
  // between the two actor lookups.
  Battle.altActorMode = 0;
  Battle.effectHandle = handle;
  Battle.caster = Host::EffectGetCasterId(handle);
  Battle.casterObject = Host::CharacterGetActor(Battle.caster);
  const uint8_t* list = static_cast<const uint8_t*>(Host::EffectGetTargets(handle, &Battle.targetCount));
  BattleTargetTableBuild(handle, &Battle, list);
}

// Indices and hit records are stored by position, objects by character index. A list of 5 and 40
// gives targetIndices[0] = 5 and targetIndices[1] = 40, with the objects in actorObjects[5] and
// actorObjects[40].
void BattleTargetTableBuild(EffectHandle handle, BattleContext* context, const uint8_t* list) {
  for (int i = 0; i < kMaxTargets; ++i) {
    context->targetIndices[i] = kNoTarget;
    context->actorObjects[i] = nullptr;
  }
  // The host's count is cut to what the table holds.
  if (context->targetCount < 0 || list == nullptr) context->targetCount = 0;
  if (context->targetCount > kMaxTargets) context->targetCount = kMaxTargets;
  int32_t total = 0;
  for (int i = 0; i < context->targetCount; ++i) {
    const uint8_t id = list[i];
    context->targetIndices[i] = id;
    void* object = context->altActorMode ? Host::CharacterGetActorAlt(id) : Host::CharacterGetActor(id);
    // A target with a higher index still keeps its position and its hit record; only its object is
    // left out.
    if (id < kActorTableSize) context->actorObjects[id] = object;
    BattleHitRecord& h = context->hitRecords[i];
    h.hitCount = Host::BattleGetHitCount(handle, static_cast<int32_t>(id), &h.first, &h.second, &h.third);
    h.hitFlags = Host::BattleGetHitFlags(handle, static_cast<int32_t>(id), &h.fourth, 0, &h.fifth, 0, 0, 0);
    total += h.hitCount;
  }
  context->hitTotal = total;
  context->targetList = context->targetIndices;
}

// Takes over the caster, target indices and hit data already in Battle and replaces only the
// handle and the actor objects. With the mode at 1, BattleUsesCharacterForm answers 0 for every
// position, so the helpers that ask it work through objects from here on.
void BattleContextSetupAlt() {
  Battle.effectHandle = CurrentEffectHandle;
  Battle.altActorMode = 1;
  Battle.casterObject = Host::CharacterGetActorAlt(Battle.caster);
  if (Battle.targetCount < 0) Battle.targetCount = 0;
  if (Battle.targetCount > kMaxTargets) Battle.targetCount = kMaxTargets;
  for (int i = 0; i < Battle.targetCount; ++i) {
    const uint8_t id = Battle.targetIndices[i];
    void* object = Host::CharacterGetActorAlt(id);
    if (id < kActorTableSize) Battle.actorObjects[id] = object;
  }
  Battle.targetList = Battle.targetIndices;
}

int BattleContextActorIndex(int position) {
  if (position == kCasterPosition) return Battle.caster;
  // The null test covers a call made before a set-up, while Battle is still zeroed.
  if (position < 0 || position >= kActorTableSize || Battle.targetList == nullptr) return kNoTarget;
  return Battle.targetList[position];
}

void* BattleContextActorObject(int position) {
  if (position == kCasterPosition) return Battle.casterObject;
  const int id = BattleContextActorIndex(position);
  // kNoTarget is 255, beyond the 48 entries, so a position without a target ends here as null.
  return id >= 0 && id < kActorTableSize ? Battle.actorObjects[id] : nullptr;
}

void* BattleContextCasterObject() { return Battle.casterObject; }

void* BattleContextFirstTargetObject() { return Battle.targetCount > 0 ? BattleContextActorObject(0) : nullptr; }

int BattleUsesCharacterForm(int position) {
  // An empty position gives 255, which fails the test against 32 and so takes the object form.
  return Battle.altActorMode == 0 && BattleContextActorIndex(position) < 32 ? 1 : 0;
}

namespace {
// Writes x, y and z only; the caller has to set w itself.
void ActorPosition(void* actor, Vec4* out) { Host::ActorGetPosition(actor, &out->x, &out->y, &out->z); }
}  // namespace

void BattleTargetsCentre(Vec4* out) {
  float x = 0.0f, y = 0.0f, z = 0.0f;
  const int n = Battle.targetCount;
  for (int i = 0; i < n; ++i) {
    // A target without an actor object enters the mean as the origin: one target at x 10 and one
    // without an object give x 5.
    Vec4 p = {0.0f, 0.0f, 0.0f, 1.0f};
    if (void* actor = BattleContextActorObject(i)) ActorPosition(actor, &p);
    x += p.x;
    y += p.y;
    z += p.z;
  }
  if (n > 0) {
    x /= static_cast<float>(n);
    y /= static_cast<float>(n);
    z /= static_cast<float>(n);
  }
  *out = Vec4{x, y, z, 1.0f};
}

// Outside the listed scenes, or without targets, the result is the targets' centre and position 0.
// In a listed scene it is point 16 of one target's actor, and the return value tells which
// position was used.
int PlaceAtTargets(Vec4* out) {
  const int32_t scene = Host::BattleGetSceneId();
  int found = -1;
  for (int i = 0; PlacementScenes[i] != -1; ++i)
    if (PlacementScenes[i] == scene) {
      found = i;
      break;
    }
  if (found < 0 || Battle.targetCount <= 0) {
    BattleTargetsCentre(out);
    return 0;
  }
  int position = 0;
  // Only the first scene of the list looks for a target of kind 4228. The second scene, or a
  // search that finds none, uses position 0.
  if (found == 0) {
    for (int i = 0; i < Battle.targetCount; ++i)
      if (Host::CharacterGetKind(BattleContextActorIndex(i)) == kKindPlacedFirst) {
        position = i;
        break;
      }
  }
  void* actor = BattleContextActorObject(position);
  ActorPosition(actor, out);
  Host::ActorGetPointPosition(actor, 16, out);
  out->w = 1.0f;
  return position;
}

float InstanceFacing(void* actor) { return WrapAngleOnce(kThreeHalfPi - Host::ActorGetYaw(actor)); }

// Before the wrap, direction (1, 0) gives 3*pi/2 and direction (0, 1) gives 3*pi/2 - pi/2 = pi.
float DirectionFacing(float dx, float dz) { return WrapAngleOnce(kThreeHalfPi - FAtan2(dz, dx)); }

float ActorFacingAngle(int position) { return InstanceFacing(BattleContextActorObject(position)); }

// The two host calls have opposite senses: the character form takes `visible` as it is, the object
// form takes its inverse, so visible 1 becomes hidden 0.
void PositionSetVisible(int position, int visible) {
  if (BattleUsesCharacterForm(position))
    Host::CharacterSetVisible(BattleContextActorIndex(position), visible);
  else if (void* actor = BattleContextActorObject(position))  // a slot without an actor: nothing to show
    Host::ActorSetHidden(actor, visible == 0 ? 1 : 0);
}

void ActorMoveTo(int position, const Vec4* at) {
  if (BattleUsesCharacterForm(position) != 0) {
    Host::CharacterSetPosition(BattleContextActorIndex(position), at);
    return;
  }
  void* actor = BattleContextActorObject(position);
  if (Host::ActorHasFixedHeight(actor) != 0)
    Host::ActorSetPositionXZ(actor, at->x, at->z);
  else
    Host::ActorSetPositionXYZ(actor, at->x, at->y, at->z);
}

void TargetsSetVisible(int visible) {
  for (int i = 0; i < Battle.targetCount; ++i) PositionSetVisible(i, visible);
}

float BattleBodyWidth(int position) {
  if (BattleUsesCharacterForm(position)) return Host::CharacterGetBodyWidth(BattleContextActorIndex(position));
  void* actor = BattleContextActorObject(position);
  const float width = Host::ActorGetBaseWidth(actor);
  return width * Host::ActorGetScaleZ(actor);
}

namespace {
// Calls `f` for every character of a host character list.
template <class F>
void ForEachListed(int group, F&& f) {
  int32_t count = 0;
  const uint8_t* list = static_cast<const uint8_t*>(Host::BattleGetCharacterList(group, &count));
  if (list == nullptr) return;
  for (int i = 0; i < count; ++i) f(static_cast<int>(list[i]));
}
}  // namespace

void GroupSetVisible(int visible) {
  // The list follows the caster's side, and the caster is not filtered out if it is listed.
  const int group = Host::CharacterIsSideA(Battle.caster) != 0 ? 9 : 11;
  ForEachListed(group, [&](int c) { Host::CharacterSetVisible(c, visible); });
}

void GroupSetVisibleExceptCaster(int visible) {
  // For a caster not on side A no list is read: character 1 alone is set.
  if (Host::CharacterIsSideA(Battle.caster) == 0) {
    Host::CharacterSetVisible(1, visible);
    return;
  }
  ForEachListed(11, [&](int c) {
    if (c != Battle.caster) Host::CharacterSetVisible(c, visible);
  });
}

void HitEventTarget(PppInstance* instance) { Host::BattleHit(Battle.caster, instance->userWord, 0); }
void HitEventTargetMode8(PppInstance* instance) { Host::BattleHit(Battle.caster, instance->userWord, 8); }
// Passes -5 where the other two pass a character index, so userWord plays no part.
void HitEventAll(PppInstance* instance) { Host::BattleHit(Battle.caster, -5, 0); }

// A kind in the list gives 1; otherwise the host's flag is returned as it comes, so test the
// result for nonzero.
int TargetKindTest(int position) {
  const int character = BattleContextActorIndex(position);
  if (ListContains(LargeTargetKinds, Host::CharacterGetKind(character))) return 1;
  return Host::CharacterHasLargeFlag(character);
}

// Tests position 0, the first target, not the caster at -1.
int ActorKindTest() { return TargetKindTest(0); }

// Returns 1 for a character in list 9, 0 for one in list 11 and -1 for one in neither. List 9 is
// read first and wins.
int ActorSideTest(int character) {
  int side = -1;
  ForEachListed(9, [&](int c) {
    if (c == character) side = 1;
  });
  if (side == 1) return 1;
  ForEachListed(11, [&](int c) {
    if (c == character) side = 0;
  });
  return side;
}

void MovedActorSetPosition(const Vec4* position) { ActorMoveTo(kCasterPosition, position); }

// Draws without putting back: each round fills a bag with one entry per hit a position still has,
// picks one and takes it off. With hit counts 2 and 1 the first bag is 0, 0, 1; if 0 is picked,
// the next is 0, 1.
int TargetOrderShuffleInto(uint8_t* out, int capacity) {
  const int n = Battle.targetCount < kMaxTargets ? Battle.targetCount : kMaxTargets;
  int total = Battle.hitTotal;
  if (total > capacity) total = capacity;
  if (total < 0) total = 0;
  // With fewer than two targets there is nothing to choose, so every hit gets position 0 and no
  // random number is drawn.
  if (n < 2) {
    for (int k = 0; k < total; ++k) out[k] = 0;
    return total;
  }
  int32_t remaining[kMaxTargets];
  for (int i = 0; i < n; ++i) remaining[i] = Battle.hitRecords[i].hitCount > 0 ? Battle.hitRecords[i].hitCount : 0;
  uint8_t bag[kMaxShuffledHits];
  for (int k = 0; k < total; ++k) {
    int size = 0;
    for (int i = 0; i < n && size < kMaxShuffledHits; ++i)
      for (int32_t j = 0; j < remaining[i] && size < kMaxShuffledHits; ++j) bag[size++] = static_cast<uint8_t>(i);
    // The hit counts ran out before the total: the rest has no target.
    if (size == 0) return k;
    int32_t r = Host::RandomInt() % size;
    // The remainder of a negative number is negative or zero in C++: with size 3, -4 leaves -1,
    // which becomes 2.
    if (r < 0) r += size;
    const uint8_t pick = bag[r];
    out[k] = pick;
    remaining[pick] -= 1;
  }
  return total;
}

int TargetOrderShuffle(uint8_t* out) { return TargetOrderShuffleInto(out, kMaxShuffledHits); }
