// Effect 0269: the caster runs four motions with a sound that follows it
// while the scene dims a little. On the 85th frame four programs start
// around and in front of the caster, a stream of model pieces is thrown
// forward (one a frame for 103 frames) to tumble and bounce on the ground,
// and the hits land on the targets in a random order weighted by their hit
// counts, 7 to 13 frames apart, each with a hit program and an impact
// program.
#include <stdlib.h>

#include "effects/families/on_loaded/on_loaded.h"
#include "effects/families/tumble_bounce/tumble_bounce.h"
#include "frame/fmath.h"
#include "fxlib/curves.h"
#include "fxlib/matrix_translation.h"

namespace {

// Runs a timed attack as a set of small tasks. Loading resets the shared arrays and starts the
// fades, the sound, the command list and a main task that counts down to the attack. That task
// then places the caster's programs, starts the hit, spawner and piece tasks, and turns itself
// into the end watch. The spawner and the piece task share the Pieces array, where a life of zero
// marks a free slot, while the hit task walks Order and draws instances from the pool. The end
// watch waits for both the command list and the programs before it cleans up.
constexpr OnLoadedForms kForms = {.member = 269, .start = OnLoadedStart::A};

constexpr auto kPrograms = MakePppTable(ppp::pppAccele, ppp::pppColAccele, ppp::pppMove, ppp::pppColMove,
                                        ppp::pppPoint, ppp::pppAngle, ppp::pppScale, ppp::pppColor,
                                        ppp::pppRandFV, ppp::pppRandDownFV, ppp::pppRandIV, ppp::pppMatrixXYZ,
                                        ppp::pppDrawMatrix, ppp::pppDrawMatrixFront, ppp::pppDrawMdl,
                                        ppp::pppDrawMdl2, ppp::pppDrawShape, ppp::pppPointAp, ppp::pppVertexAp);
// Programs 0 and 3 at the caster, 1 the hit, 2 the impact.
constexpr uint16_t kLifetimes[] = {60, 20, 20, 60};
// The single item of kind 4 is the model that Model() fetches for the thrown pieces.
ON_LOADED_RESOURCES(kPrograms, 4, kLifetimes, PackageCounts({{4, 1}, {6, 1}}));

constexpr int32_t kStepAreaSize = 0x100000;
constexpr int32_t kScratchSize = 0x20000;
constexpr int kPieces = 128;
// The main task counts down before it tests, so a start value of 85 reaches zero on the 85th run.
constexpr int32_t kStartRun = 85;
// One more than the pieces thrown: the spawner counts down first, so 103 runs throw a piece and
// the 104th frees the task.
constexpr int32_t kSpawnerRuns = 104;
constexpr int32_t kPieceLife = 20;
constexpr int32_t kPlayHits = 8;
// The order holds one slot per hit of the battle (as many as the shuffle
// draws); every hit takes two pooled instances.
constexpr int kOrderCapacity = 256;
constexpr int kPooled = 2 * kOrderCapacity;
constexpr float kPieceSize = 0.4f;
// Used both in the draw record's flags and for the blend bits of a new cache entry, so the two
// agree.
constexpr uint8_t kBlend = 0x44;

constexpr CommandItem kCasterItems[] = {
    {192, 59}, {193, 10}, {194, 104}, {195, kCmdWaitMotion}, {kCmdNoMotion, kCmdEndState0}};
constexpr SoundCueItem kCasterCues[] = {{kCuePlayTracked, 0, 0, 256}, {kCueEnd, 0, 0, 0}};

// A slot is taken while bounce.life is not zero. The spawner fills the first free one and the
// piece task frees it by counting life down to zero.
struct Spell0269Piece {
  Vec4 rotation;  // x, y, z radians
  Vec4 spin;      // radians per frame
  Vec4 position;
  Vec4 velocity;
  TumbleBounce bounce;
};

// Each hit moves index up and hitsLeft down by one, so their sum stays the total chosen at the
// start.
struct Spell0269HitSequence {
  int32_t index;
  int32_t countdown;
  int32_t hitsLeft;
};

struct Spell0269PieceDrawRecord {
  uint32_t size;            // 0x00 128
  uint32_t drawHandle;      // 0x04 DrawHandleGet()
  uint16_t flags;           // 0x08 0x8044, its low byte the blend code
  uint8_t byte0a;
  uint8_t pad0b;
  uint32_t words0c[3];      // 0x0c
  uint8_t color[4];         // 0x18 R, G, B, A
  uint32_t word1c;
  const Mat4* worldView;    // 0x20
  uint32_t words24[4];
  void* scratch;            // 0x34
  uint32_t words38[2];
  uint32_t word40;          // 0x40 0x90000
  const Mat4* worldView2;   // 0x44
  uint32_t word48;
};
// These offsets hold only with four-byte pointers: worldView at 0x20 leaves words24 to begin at
// 0x24.
static_assert(__builtin_offsetof(Spell0269PieceDrawRecord, color) == 0x18);
static_assert(__builtin_offsetof(Spell0269PieceDrawRecord, worldView) == 0x20);
static_assert(__builtin_offsetof(Spell0269PieceDrawRecord, scratch) == 0x34);
static_assert(__builtin_offsetof(Spell0269PieceDrawRecord, worldView2) == 0x44);
static_assert(sizeof(Spell0269PieceDrawRecord) == 0x4c);

struct CasterProgram {
  int32_t program;
  float scale;
  float lift;  // below the caster's y, or from its top for the last
  Vec4 offset;
};
// The last entry is placed from the caster's top and its lift is not read, so a new entry that
// uses lift belongs before it.
constexpr CasterProgram kCasterPrograms[] = {
    {3, 0.12f, 21.6f, {0.0f, 0.0f, -19.2f, 1.0f}},
    {3, 0.07f, 19.2f, {-8.4f, 0.0f, -10.8f, 1.0f}},
    {3, 0.07f, 19.2f, {8.4f, 0.0f, -10.8f, 1.0f}},
    {0, 0.2f, 0.0f, {0.0f, 0.0f, -19.2f, 1.0f}},
};
// Must equal the table's length, since the start loop uses it for both the table and the instances
// and finds the special last entry by it.
constexpr int kCasterInstances = 4;

constinit OnLoadedWork<kPppWorkSize, kStepAreaSize> Work = {};
alignas(16) constinit uint8_t Scratch[kScratchSize] = {};
constinit void* ScratchWord = nullptr;
constinit PppInstance CasterInstances[kCasterInstances] = {};
constinit PooledPppInstance Pooled[kPooled] = {};
constinit Spell0269Piece Pieces[kPieces] = {};
constinit Spell0269PieceDrawRecord DrawRecord = {};
constinit Spell0269HitSequence Hits = {};
constinit uint8_t Order[kOrderCapacity] = {};
constinit ColorFadeRecord Fades[2] = {};
constinit TaskNode* PieceTask = nullptr;

void* Model() { return Host::ResourceGetItem(&Package, 4, 0); }

void Spell0269ColorFade16(ColorFadeRecord* record, float from, float to, int32_t delay) {
  ColorFadeStart(record, 16, from, to, delay);
}

// Sets the fields that stay the same for all pieces; Spell0269PieceDraw fills in the matrices,
// scratch pointer and alpha for each draw. It has to run before the first piece is drawn.
void Spell0269PieceDrawInit() {
  DrawRecord = Spell0269PieceDrawRecord{};
  DrawRecord.size = 128;
  DrawRecord.drawHandle = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(Host::DrawHandleGet()));
  DrawRecord.flags = 0x8000 | kBlend;
  for (uint8_t& c : DrawRecord.color) c = 0x80;
  DrawRecord.word40 = 0x90000;
}

void Spell0269PieceDraw(const Mat4* matrix, uint8_t alpha, int32_t index) {
  void* model = Model();
  Mat4 view, w;
  Host::CameraGetViewMatrix(&view);
  Host::MatMultiply(&w, &view, matrix);
  // Both pointers refer to a local matrix, so they are good only until this call returns and are
  // set again for each piece.
  DrawRecord.worldView = &w;
  DrawRecord.worldView2 = &w;
  DrawRecord.scratch = ScratchWord;
  DrawRecord.color[3] = alpha;
  uint32_t mesh[8] = {};
  mesh[7] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(model));
  // The piece index is part of the key, so pieces sharing the one model still have separate cache
  // entries. The end watch rebuilds the same keys to release them.
  const uint64_t key = Host::PrimCacheMakeKey(model, index);
  int found;
  {
    HostLock lock;
    found = Host::PrimCacheFind(key);
  }
  // A piece already in the cache has its entry updated with the new matrix and alpha, then drawn.
  // Otherwise the blend and mode bits are gathered and the entry is built. Each host call takes
  // the lock for itself.
  if (found != 0) {
    {
      HostLock lock;
      Host::PrimCacheUpdateMesh(key, mesh, &DrawRecord);
    }
    HostLock lock;
    Host::PrimCacheDraw(key);
    return;
  }
  int32_t bits;
  {
    HostLock lock;
    bits = Host::PrimBlendBits(kBlend);
  }
  {
    HostLock lock;
    bits |= Host::PrimModeBits(DrawRecord.worldView2);
  }
  HostLock lock;
  Host::PrimCacheBuildMesh(key, mesh, &DrawRecord, bits);
}

void Spell0269ScratchTask(TaskNode*) { ScratchWord = Scratch; }

void Spell0269PieceTask(TaskNode*) {
  for (int i = 0; i < kPieces; ++i) {
    Spell0269Piece& p = Pieces[i];
    if (p.bounce.life == 0) continue;
    uint8_t alpha = 128;
    // Life runs down only after the piece has landed. The first such frame gives 19 * 128 / 20 =
    // 121, life 10 gives 64, and life 0 gives alpha 0 and frees the slot. The test comes before
    // the step, so the landing frame itself is still drawn at full alpha.
    if (p.bounce.landed != 0) {
      p.bounce.life -= 1;
      alpha = static_cast<uint8_t>((p.bounce.life * 128) / kPieceLife);
    }
    TumbleBounceStep(&p.bounce, &p.rotation.x, &p.spin, &p.position, &p.velocity);
    Mat4 m;
    Host::MatIdentity(&m);
    m.m[0] = m.m[5] = m.m[10] = kPieceSize;
    Host::MatRotateX(&m, &m, p.rotation.x);
    Host::MatRotateY(&m, &m, p.rotation.y);
    Host::MatRotateZ(&m, &m, p.rotation.z);
    // Set after the rotations, so that they turn the piece about its own centre and do not swing
    // its position.
    MatTranslationSet(&m, p.position);
    Spell0269PieceDraw(&m, alpha, i);
  }
}

void Spell0269PieceSpawner(TaskNode* node) {
  node->data -= 1;
  if (static_cast<int32_t>(node->data) <= 0) {
    TaskFree(node);
    return;
  }
  Spell0269Piece* p = nullptr;
  for (Spell0269Piece& q : Pieces)
    if (q.bounce.life == 0) {
      p = &q;
      break;
    }
  // Skips this frame's piece, which is not made up later. With 128 slots freed at load and 103
  // pieces thrown, a free slot is found each time.
  if (p == nullptr) return;
  void* caster = Battle.casterObject;
  const float facing = InstanceFacing(caster);
  p->rotation = Vec4{0.0f, facing, 0.0f, 0.0f};
  p->spin = Vec4{Host::RandomFloatScaled(0.1f), Host::RandomFloatScaled(0.1f), Host::RandomFloatScaled(0.1f), 0.0f};
  ActorPlace(caster, &p->position);
  const float angles[2] = {0.0f, facing};
  Vec4 offset = {2.4f, 0.0f, -9.6f, 1.0f};
  VecRotateAdd(angles, &p->position, &offset);
  // The y axis grows downward, as the positive gravity shows, so subtracting raises the starting
  // point.
  p->position.y -= 22.0f;
  const float heading = WrapAngleOnce(facing + Host::RandomFloatScaled(0.15f));
  Mat4 turn;
  Host::MatIdentity(&turn);
  Host::MatRotateY(&turn, &turn, heading);
  // The speed lies along x and is then turned by the heading, so the scatter changes direction
  // without changing speed.
  const Vec4 ahead = {3.6f + Host::RandomFloatScaled(0.15f), 0.0f, 0.0f, 1.0f};
  Vec4 v;
  Host::VecTransform(&v, &turn, &ahead);
  p->velocity = Vec4{v.x, -Host::RandomFloatUpTo(1.0f), v.z, 0.0f};
  // The non-zero life claims the slot, and landed at 0 holds the fade back while the piece is in
  // the air.
  p->bounce = TumbleBounce{.fall = 0.0f, .gravity = 0.2f, .floor = 0.0f, .drag = 0.85f, .restitution = 0.6f,
                          .scatter = Host::RandomFloatUpTo(2.0f), .life = kPieceLife, .landed = 0};
}

void Spell0269HitTask(TaskNode* node) {
  Spell0269HitSequence* s = TaskData<Spell0269HitSequence>(node);
  if (s->countdown > 0) {
    s->countdown -= 1;
    return;
  }
  if (s->hitsLeft <= 0) {
    TaskFree(node);
    return;
  }
  // Order holds target slots; the battle's own actor index is looked up separately for userWord
  // below.
  const int slot = Order[s->index];
  const float facing = ActorFacingAngle(slot);
  // If the pool has no instance left, that program is skipped but the hit is still counted, so the
  // sequence goes on and ends.
  if (PooledPppInstance* r = PppPoolAlloc()) {
    PppInstance* p = PppInstanceCreateWithCallback(&r->instance, 0.2f, 1, 0, 0, &HitEventTarget);
    ActorReferencePoint(slot, &p->translation, kPointMiddle);
    p->angles.y = facing;
    p->userWord = BattleContextActorIndex(slot);
  }
  if (PooledPppInstance* r = PppPoolAlloc()) {
    PppInstance* p = PppInstanceCreateWithCallback(&r->instance, 0.15f, 2, 2, 0, nullptr);
    void* actor = BattleContextActorObject(slot);
    ActorPlace(actor, &p->translation);
    p->translation.y = Host::ActorGetHeightY(actor) - 1.0f;
    p->angles.y = facing;
  }
  s->index += 1;
  // Gives 7 to 13 waiting runs. With 7, seven runs count down to zero and the next one lands the
  // hit. After the last hit this wait also passes before the task frees itself.
  s->countdown = 7 + rand() % 7;
  s->hitsLeft -= 1;
}

void Spell0269EndWatch(TaskNode* node) {
  // Both calls are made before the test; joined in one condition, a running command list would
  // keep the programs from being updated.
  const int list = CommandListStepGlobal();
  const int programs = PppUpdateAll();
  if (list != 1 || programs != 1) return;
  for (int i = 0; i < Battle.targetCount && i < kMaxTargets; ++i) Host::CharacterSetState(BattleContextActorIndex(i), 0);
  OnLoadedCountdown(node);
  void* model = Model();
  for (int32_t i = 0; i < kPieces; ++i) {
    HostLock lock;
    Host::PrimCacheRelease(Host::PrimCacheMakeKey(model, i));
  }
  // Stopped in the same run that releases the cache entries, so no later draw can build them
  // again.
  if (PieceTask != nullptr) TaskFree(PieceTask);
  PieceTask = nullptr;
}

void Spell0269Start() {
  void* caster = Battle.casterObject;
  const float yaw = InstanceFacing(caster);
  Vec4 at;
  ActorPlace(caster, &at);
  for (int i = 0; i < kCasterInstances; ++i) {
    const CasterProgram& c = kCasterPrograms[i];
    PppInstance* p = PppInstanceCreateWithCallback(&CasterInstances[i], c.scale, c.program, 0, 0, nullptr);
    Vec4 base = at;
    base.y = i + 1 < kCasterInstances ? at.y - c.lift : Host::ActorGetHeightY(caster) - 1.0f;
    InstancePlace(p, base, yaw);
    p->offset = c.offset;
  }
  // Every hit of the battle gets its slot; a battle of fewer hits than the
  // play's eight sends the rest to the first target.
  if (Battle.targetCount > 0) {
    const int drawn = TargetOrderShuffleInto(Order, kOrderCapacity);
    // The first wait is 0 to 6 runs. Five drawn hits are raised to eight, while twelve stay
    // twelve. Without targets this block is passed over and no hit task exists.
    Hits = Spell0269HitSequence{0, rand() % 7, drawn > kPlayHits ? drawn : kPlayHits};
    TaskStart(&Spell0269HitTask, TaskWord(&Hits), 0);
  }
  TaskStart(&Spell0269PieceSpawner, kSpawnerRuns, 0);
  PieceTask = TaskStart(&Spell0269PieceTask, 0, 0);
}

void Spell0269MainTask(TaskNode* node) {
  CommandListStepGlobal();
  node->data -= 1;
  if (static_cast<int32_t>(node->data) > 0) return;
  Spell0269Start();
  // The same task carries on as the end watch from its next run, so the command list is still
  // stepped once a run.
  node->owner->callback = &Spell0269EndWatch;
}

void Spell0269OnLoaded() {
  OnLoadedBindPrograms(Work);
  Spell0269ColorFade16(&Fades[0], 1.0f, 0.75f, 0);
  // Started together with the first fade, hence a record of its own; the delay of 189 holds back
  // the return to full brightness.
  Spell0269ColorFade16(&Fades[1], 0.75f, 1.0f, 189);
  Host::SceneFlagsSet(4);
  Spell0269PieceDrawInit();
  // The arrays are static, so pieces and pooled instances are marked free before any task can
  // search them.
  for (Spell0269Piece& p : Pieces) p.bounce.life = 0;
  for (PooledPppInstance& r : Pooled) r.used = 0;
  InstancePool = PppPool{Pooled, kPooled, 0};
  Follow.offset = Vec4{0.0f, 0.0f, 0.0f, 0.0f};
  Follow.targetPosition = kCasterPosition;
  FollowTaskStart(kCasterCues);
  CommandListBind(kCasterItems);
  TaskStart(&Spell0269ScratchTask, 0, 1);
  TaskStart(&Spell0269MainTask, kStartRun, 2);
}

}  // namespace

ON_LOADED_EFFECT(kForms, Work, Spell0269OnLoaded);
