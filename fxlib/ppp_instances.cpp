/*
 * Starts, lists and releases particle-program instances and hands out pooled records for them.
 * Setup binds a program table to a manager's program set, has the host initialise the manager and
 * empties its instance list; creation relies on that state. The creators pass through CreateWith,
 * which starts the program, writes the plug-in fields and appends the instance to the manager's
 * list. Releasing makes the manager current, calls the host and clears the live bit, which is also
 * what lets PppPoolAllocFrom hand the record out again.
 */
#include "fxlib/ppp_instances.h"

#include "frame/frame.h"
#include "frame/host_table.h"
#include "frame/ppp_table.h"
#include "frame/program_set.h"
#include "frame/wrappers.h"
#include "fxlib/effect.h"
#include "fxlib/tracked_list.h"

constinit PppManager EffectPppManager = {};

int32_t PppManagerSpriteItemOf(const PppManager* manager, int32_t k) {
  const int32_t* items =
      reinterpret_cast<const int32_t*>(static_cast<uintptr_t>(manager->hostWords[kPppManagerHandlesWord]));
  return items != nullptr ? items[k] : 0;
}

int32_t PppManagerSpriteItem(int32_t k) { return PppManagerSpriteItemOf(&EffectPppManager, k); }
constinit void* PppWorkBuffer = nullptr;
constinit PppPool InstancePool = {};

namespace {
constexpr int32_t kStartWorkSize = 0x1000;
}  // namespace

void PppMakeCurrent(PppManager* manager) { *CurrentPppManager = manager; }

void* const* PppProgramList(PppManager* manager) {
  PppMakeCurrent(manager);
  const ProgramSetHead* set = static_cast<const ProgramSetHead*>(manager->programSet);
  return static_cast<void* const*>(Host::HandleResolve(static_cast<int32_t>(set->programListHandle)));
}

// The table is bound first because the host's initialiser is handed the same program set.
void PppManagerSetupOn(PppManager* m, PppEntry* table, void* work_buffer, int32_t size) {
  PppTableBind(m->programSet, table, 0);
  Host::PppManagerInit(m, m->programSet, work_buffer, size);
  TrackedListClear(&m->instances);
}

void PppManagerSetup(void* work_buffer) {
  const int32_t size = ThisEffect.pppWorkSize != 0 ? ThisEffect.pppWorkSize : kPppWorkSize;
  PppManagerSetupOn(&EffectPppManager, ThisEffect.pppTable, work_buffer, size);
}

void PppManagerSetupStatic() { PppManagerSetup(PppWorkBuffer); }

// Leaves position, rotation, scale, levels, matrix and the host state alone, so it can run after
// PppStart without disturbing what that set up.
void PppInstanceInitForm(PppInstance* p, int32_t delay, int32_t callback_frame, PppInstanceRoutine frame_callback) {
  p->delay = delay;
  p->callbackFrame = callback_frame;
  p->frameCallback = frame_callback;
  p->updateCallback = nullptr;
  p->stepParam = 0;
  p->callbackTable = nullptr;
  p->soundCues = nullptr;
  p->frame = 0;
  p->userWord = 0;
  p->matrixMode = 0;
  // Assigned whole, so a pending kill or pause bit is dropped too.
  p->flags = kPppLive;
  p->angles = Vec4{0.0f, 0.0f, 0.0f, 0.0f};
  p->translation = Vec4{0.0f, 0.0f, 0.0f, 1.0f};
  p->offset = Vec4{0.0f, 0.0f, 0.0f, 1.0f};
  p->color = Vec4{1.0f, 1.0f, 1.0f, 1.0f};
}

void PppInstanceInit(PppInstance* p, int32_t delay) { PppInstanceInitForm(p, delay, 0, nullptr); }
// The third argument is dropped and callbackFrame stays 0, so the callback runs in the first
// update after the delay.
void PppInstanceInitWithCallback(PppInstance* p, int32_t delay, int32_t, PppInstanceRoutine frame_callback) {
  PppInstanceInitForm(p, delay, 0, frame_callback);
}
void PppInstanceReset(PppInstance* p) { PppInstanceInitForm(p, 0, 0, nullptr); }

// userWord must be set after initialisation, which zeroes it. From 60 the first call gives 59 *
// 4096 / 60 = 4027 and the sixtieth gives 0; a start above 480 would overflow the 16-bit level.
void GlowFadeCountdown(PppInstance* p) {
  p->userWord -= 1;
  const int16_t level = static_cast<int16_t>(p->userWord * 4096 / 60);
  for (int16_t& l : p->levels) l = level;
  if (p->userWord <= 0) p->updateCallback = nullptr;
}

namespace {

struct InitStep {
  int32_t delay;
  int32_t callbackFrame;
  PppInstanceRoutine frameCallback;
  PppCustomInit custom;
};

// Returns p in both outcomes, so a caller learns that no program was started only from the live
// bit.
PppInstance* CreateWith(PppManager* m, PppInstance* p, float scale, int32_t program, const InitStep& init) {
  p->position = Vec4{0.0f, 0.0f, 0.0f, 1.0f};
  for (int32_t& r : p->rotation) r = 0;
  p->scale = Vec4{scale, scale, scale, scale};
  TrackedEntry* entry = TrackedEntryAlloc();
  if (entry != nullptr) {
    void* const* list = PppProgramList(m);
    PppStart(p, kStartWorkSize, list[program], 1);
  }
  // Runs before the test on entry below because the initialiser sets the live bit, which that
  // branch has to clear again.
  if (init.custom != nullptr)
    init.custom(p, init.frameCallback);
  else
    PppInstanceInitForm(p, init.delay, init.callbackFrame, init.frameCallback);
  if (entry == nullptr) {
    p->flags &= static_cast<uint16_t>(~kPppLive);
    return p;
  }
  TrackedList& l = m->instances;
  entry->next = nullptr;
  entry->prev = l.last;
  if (l.last != nullptr)
    l.last->next = entry;
  else
    l.first = entry;
  l.last = entry;
  entry->object = p;
  l.count += 1;
  return p;
}

}  // namespace

PppInstance* PppInstanceCreateForm(PppInstance* p, float scale, int32_t program, int32_t delay,
                                   int32_t callback_frame, PppInstanceRoutine frame_callback) {
  return CreateWith(&EffectPppManager, p, scale, program, {delay, callback_frame, frame_callback, nullptr});
}

PppInstance* PppInstanceCreate(PppInstance* p, float scale, int32_t program, int32_t delay) {
  return PppInstanceCreateForm(p, scale, program, delay, 0, nullptr);
}

PppInstance* PppInstanceCreateIn(PppManager* manager, PppInstance* p, float scale, int32_t program, int32_t delay) {
  return CreateWith(manager, p, scale, program, {delay, 0, nullptr, nullptr});
}

PppInstance* PppInstanceCreateWithCallback(PppInstance* p, float scale, int32_t program, int32_t delay, int32_t,
                                           PppInstanceRoutine frame_callback) {
  return PppInstanceCreateForm(p, scale, program, delay, 0, frame_callback);
}

PppInstance* PppInstanceCreateImmediate(PppInstance* p, float scale, int32_t program) {
  return PppInstanceCreateForm(p, scale, program, 0, 0, nullptr);
}

PppInstance* PppInstanceCreateCustom(PppInstance* p, float scale, PppCustomInit init,
                                     PppInstanceRoutine frame_callback) {
  return CreateWith(&EffectPppManager, p, scale, 0, {0, 0, frame_callback, init});
}

namespace {
void Release(PppManager* m, PppInstance* p) {
  PppMakeCurrent(m);
  Host::PppInstanceRelease(p);
  p->flags &= static_cast<uint16_t>(~kPppLive);
}
}  // namespace

int PppReleaseAll() {
  PppManager* m = &EffectPppManager;
  int released = 0;
  // The visited entry is removed during the walk, so this relies on TrackedListWalk tolerating
  // that.
  TrackedListWalk<PppInstance>(&m->instances, [&](PppInstance* p) {
    Release(m, p);
    TrackedListRemove(&m->instances, p);
    ++released;
  });
  return released;
}

int PppInstanceDrop(PppManager* manager, PppInstance* p) {
  // Removal doubles as the membership test, so a second drop of the same instance returns 0 and
  // does not reach the host again.
  if (TrackedListRemove(&manager->instances, p) == 0) return 0;
  Release(manager, p);
  return 1;
}

// Looks at each record at most once, starting at the cursor and wrapping: with 4 records and
// cursor 3 the order is 3, 0, 1, 2. The used word is set here and not cleared; a used record
// becomes available once its instance's live bit is clear. A caller should therefore initialise
// the record before further allocations come round to it.
PooledPppInstance* PppPoolAllocFrom(PppPool* pool) {
  const int32_t n = pool->count;
  if (n <= 0 || pool->records == nullptr) return nullptr;
  int32_t i = pool->cursor;
  if (i < 0 || i >= n) i = 0;
  for (int32_t looked = 0; looked < n; ++looked, i = (i + 1) % n) {
    PooledPppInstance* r = &pool->records[i];
    if (r->used == 0) {
      r->used = 1;
    } else if ((r->instance.flags & kPppLive) != 0) {
      continue;
    }
    pool->cursor = (i + 1) % n;
    return r;
  }
  return nullptr;
}

PooledPppInstance* PppPoolAlloc() { return PppPoolAllocFrom(&InstancePool); }
