/*
 * Shared set-up and per-frame helpers for effects built from particle program instances. A program
 * set is bound first, then strikes are created on the battle's targets, each one scaled, placed,
 * tagged with its target's actor index and given its sound cues. The battle context must already
 * be filled, since the placing helpers read the caster and target objects from it. The rest draws
 * shapes, fades the scene tint down and back, and reports when the work is done.
 */
#include "effects/families/on_loaded/on_loaded.h"

#include "frame/fmath.h"
namespace {
constexpr int32_t kProgramSetKind = 8;
}  // namespace

// The step area's address is kept as a 32-bit word, so it must fit in one. Both it and the program
// set are stored before the manager set-up runs.
void OnLoadedBindPrograms(uint8_t* buffer, uint8_t* step_area) {
  PppStepBuffer = static_cast<int32_t>(reinterpret_cast<uintptr_t>(step_area));
  EffectPppManager.programSet = Host::ResourceGetItem(ThisEffect.package, kProgramSetKind, 0);
  PppManagerSetup(buffer);
}

// The caster and target indices go in before the context set-up, and the caster object is read
// only after it. With kNoFixedTarget the count is 0 and targetIndices[0] keeps its old value.
void* OnLoadedFixedCast(uint8_t* buffer, uint8_t* step_area, int32_t caster, int32_t target, Vec4* at) {
  Battle.caster = caster;
  Battle.targetCount = target == kNoFixedTarget ? 0 : 1;
  if (target != kNoFixedTarget) Battle.targetIndices[0] = static_cast<uint8_t>(target);
  BattleContextSetupAlt();
  OnLoadedBindPrograms(buffer, step_area);
  void* actor = Battle.casterObject;
  ActorPlace(actor, at);
  return actor;
}

void ActorPlace(void* actor, Vec4* out) {
  Host::ActorGetPosition(actor, &out->x, &out->y, &out->z);
  out->w = 1.0f;
}

void ActorPoint(void* actor, int32_t point, Vec4* out) {
  ActorPlace(actor, out);
  Host::ActorGetPointPosition(actor, point, out);
  out->w = 1.0f;
}

// Only the height comes from point 6; x and z stay at the actor's own position.
void ActorMiddle(void* actor, Vec4* out) {
  ActorPlace(actor, out);
  Vec4 middle;
  Host::ActorGetPointPosition(actor, 6, &middle);
  out->y = middle.y;
}

float CasterPlace(Vec4* at) {
  ActorPlace(Battle.casterObject, at);
  return InstanceFacing(Battle.casterObject);
}

PppInstance* StrikeCreate(PppInstance* p, float scale, int32_t program, int32_t delay, int32_t trigger,
                          PppInstanceRoutine timed) {
  return PppInstanceCreateForm(p, scale, program, delay, trigger, timed);
}

void InstancePlace(PppInstance* p, const Vec4& base, float facing) {
  p->translation = Vec4{base.x, base.y, base.z, 1.0f};
  p->angles.y = facing;
}

// The instance keeps a pointer to the record, so the record must live as long as the instance uses
// it.
void InstanceCues(PppInstance* p, SoundCueRecord* record, const SoundCueItem* items) {
  record->position = Vec4{0.0f, 0.0f, 0.0f, 0.0f};
  SoundCueListInit(record, items);
  p->soundCues = record;
}

namespace {
void StrikePlace(const StrikeForm& form, PppInstance* p, void* actor) {
  Vec4 base;
  if (form.point == kStrikeAtPosition)
    ActorPlace(actor, &base);
  else
    ActorPoint(actor, form.point, &base);
  if (form.lift != 0.0f) base.y += form.lift;
  InstancePlace(p, base, form.facing != 0 ? InstanceFacing(actor) : 0.0f);
  // A zero leaves the offset as the instance's creation set it.
  if (form.along != 0.0f) p->offset.z = form.along;
}
}  // namespace

// k only staggers the start, while target picks the actor: spacing 10 with k 2 gives a delay of
// 20. A form's own place routine replaces the standard placing entirely.
PppInstance* OnLoadedStrike(const StrikeForm& form, PppSlot* slot, SoundCueRecord* cue, const SoundCueItem* cues, int k,
                            int target) {
  const float scale = form.size != nullptr ? form.scale * form.size(target) : form.scale;
  PppInstance* p = StrikeCreate(&slot->instance, scale, 0, form.spacing * k, form.hit, &HitEventTarget);
  void* actor = BattleContextActorObject(target);
  if (form.place != nullptr)
    form.place(p, actor, target);
  else
    StrikePlace(form, p, actor);
  p->userWord = BattleContextActorIndex(target);
  InstanceCues(p, cue, cues);
  return p;
}

// Slots and cues both need space for room entries; targets beyond that get no strike.
int OnLoadedStrikes(const StrikeForm& form, PppSlot* slots, SoundCueRecord* cues, int room,
                    const SoundCueItem* cue_list) {
  const int n = Battle.targetCount < room ? Battle.targetCount : room;
  for (int i = 0; i < n; ++i) OnLoadedStrike(form, &slots[i], &cues[i], cue_list, i, i);
  return n;
}

void ShapeHookDraw(void* object, uint32_t entry_offset, uint32_t level_offset) {
  const PppManager* manager = static_cast<const PppManager*>(*CurrentPppManager);
  if (object == nullptr || manager == nullptr) return;
  const uint8_t* shapes =
      reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(manager->hostWords[kPppManagerModelWord]));
  if (shapes == nullptr) return;
  const uint8_t* entry = shapes + entry_offset;
  const uint8_t* o = static_cast<const uint8_t*>(object);
  uint16_t level;
  __builtin_memcpy(&level, o + level_offset, sizeof level);
  ShapeDrawParams params = {};
  params.color[0] = 255;
  params.color[1] = 255;
  params.color[2] = 255;
  // Scales a 15-bit level to 8-bit alpha: 32767 gives 255, 16384 gives 128.
  params.color[3] = static_cast<uint8_t>(level >> 7);
  params.mode = entry[kShapeEntryMode];
  params.transform = o + kDrawObjectTransform;
  HostLock lock;
  Host::ShapeDraw(object, entry, &params);
}

namespace {
float* Component(Vec4* v, int component) {
  switch (component) {
    case 0: return &v->x;
    case 1: return &v->y;
    case 2: return &v->z;
    default: return nullptr;
  }
}
}  // namespace

// The chosen component ends the first fade and begins the second at raised, so the two meet
// without a jump. With level 0.5, component 0 and raised 0.8, x turns at 0.8 while y and z turn at
// 0.5. Any component outside 0 to 2 raises nothing.
void SceneTintStart(SceneTint* tint, int32_t in_frames, float level, int32_t back_frames, int32_t back_delay,
                    int component, float raised) {
  ColorFadeStart(&tint->in, in_frames, 1.0f, level, 0);
  if (float* c = Component(&tint->in.to, component)) *c = raised;
  ColorFadeStart(&tint->back, back_frames, level, 1.0f, back_delay);
  if (float* c = Component(&tint->back.from, component)) *c = raised;
}

int SceneTintDone(const SceneTint* tint) { return tint->back.framesLeft <= 0 ? 1 : 0; }

// Both steps run before the test; calling them inside the && would skip the particle update while
// the list is still busy.
int OnLoadedListAndProgramsDone() {
  const int list = CommandListStepGlobal();
  const int ppp = PppUpdateAll();
  return list == 1 && ppp == 1 ? 1 : 0;
}

// The count goes in the node itself, but the callback is changed on its owner.
void OnLoadedCountdown(TaskNode* node) {
  node->data = 3;
  node->owner->callback = &EndNoticeCountdown;
}
