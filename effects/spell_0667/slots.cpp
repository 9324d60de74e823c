// Effect 0667: its resources and data blocks, the characters' slots, the
// instance records, and the start and end routines.
//
// An instance record that holds an instance (started and not yet released)
// is remembered as held: a new start in it releases the one it holds first,
// a release gives it back once, and the end gives back what is still held.
#include "effects/spell_0667/spell.h"
#include "frame/fmath.h"
#include "frame/frame.h"
#include "frame/host_table.h"
#include "frame/overlay.h"
#include "frame/ppp_table.h"
#include "frame/program_set.h"
#include "frame/resource_package.h"
#include "frame/wrappers.h"
#include "fxlib/effect.h"
#include "fxlib/matrix_translation.h"
#include "fxlib/ppp_instances.h"
#include "fxlib/ppp_update.h"

namespace {

// ---------------------------------------------------------------------------
// Resources. Package A carries the program set and is also the manager's
// buffer, so its block is at least the buffer's size.

constexpr int32_t kPrograms = 24;
// 1,292,288 bytes. The same constant sizes PackageABlock and is handed to the host in ThisEffect,
// so the two cannot drift apart.
constexpr uint32_t kManagerBufferSize = 0x13b800;

// Feeds both the program set built into package A and the Programs table below, which keeps the
// two in agreement about the functions.
constexpr auto kTable = MakePppTable(
    ppp::pppKeGrvTgt, ppp::pppAccele, ppp::pppAngAccele, ppp::pppSclAccele, ppp::pppColAccele, ppp::pppKeHmgEff,
    ppp::pppKeGrvEff, ppp::pppMove, ppp::pppAngMove, ppp::pppSclMove, ppp::pppColMove, ppp::pppPoint, ppp::pppKeOfsPt,
    ppp::pppAngle, ppp::pppScale, ppp::pppColor, ppp::pppKeMvYpEff, ppp::pppKeDrct, ppp::pppRandFloat, ppp::pppRandFV,
    ppp::pppMatrixXYZ, ppp::pppDrawMatrix, ppp::pppDrawMdl, ppp::pppDrawShape);
// Program 12 (the opening's instance 2, whose end state 1 waits for) runs
// 150 frames; the others run until the effect releases them.
constexpr uint16_t N = program_set::kNeverEnds;
constexpr uint16_t kLifetimes[kPrograms] = {N, N, N, N, N, N, N, N, N, N, N, N, 150, N, N, N, N, N, N, N, N, N, N, N};
constexpr program_set::Plan kSets[] = {program_set::PlanOf(kTable, kPrograms, kLifetimes)};
// The header and program-set description of package A, copied by the start
// routine into the block, whose zero bytes stay out of the image's file.
constexpr PackageComposition kPackageAItems =
    program_set::WithProgramSets(PackageCounts({{2, 4}, {3, 4}}), kSets, 1);
// The start routine copies the package head into a block of kManagerBufferSize bytes; a larger
// composition stops the build here instead of overrunning the block.
static_assert(PackageSize(kPackageAItems) <= kManagerBufferSize);
constexpr PackageComposition kPackageBItems = PackageCounts({{2, 8}, {3, 8}});
constexpr PackageComposition kPackageCItems = PackageCounts({{2, 37}, {3, 37}});
constexpr PackageComposition kPackageDItems = PackageCounts({{5, 2}, {6, 11}});

constinit auto Programs = FULL_PPP_TABLE(kTable);

}  // namespace

constexpr ResourcePackageImage<PackageSize(kPackageAItems)> kPackageAHead =
    program_set::BuildPackage<PackageSize(kPackageAItems)>(kPackageAItems, kSets, 1);
// Has no usable content until Spell0667Start has copied kPackageAHead into its front.
alignas(16) constinit uint8_t PackageABlock[kManagerBufferSize] = {};
RESOURCE_PACKAGE(PackageBImage, kPackageBItems);
RESOURCE_PACKAGE(PackageCImage, kPackageCItems);
RESOURCE_PACKAGE(PackageDImage, kPackageDItems);
constinit void* PackageA = PackageABlock;
constinit void* PackageC = &PackageCImage;

namespace {

// ---------------------------------------------------------------------------
// Host-format blocks: a 16-byte header with the frame count at byte 6, one
// 8-byte entry per frame (offset of the shape data from the block, duration
// in 1/512 frame), then one shape shared by the frames: its second word the
// offset of its blend data, whose byte 4 is the blend code; its 16-bit word
// at byte 2 the element size the ribbons ask the host for.

template <int Frames>
struct FrameBlock {
  // 16 bytes of header, 8 per frame, then 16 for the shape: 8 for its own words and 8 for the
  // blend data. Six frames take 80 bytes.
  alignas(16) uint8_t bytes[16 + 8 * Frames + 16];
};

// Writes the block byte by byte, low byte first, so that it can be built at compile time. With 6
// frames the shape lies at 16 + 48 = 64, the entries at 16, 24 and so on up to 56 all point to it,
// and the blend code lands at byte 76.
template <int Frames>
constexpr FrameBlock<Frames> MakeFrameBlock(int16_t duration, uint8_t blend) {
  FrameBlock<Frames> b{};
  const uint32_t shape = 16 + 8 * Frames;
  // The count is stored in one byte, so a block can have at most 255 frames.
  b.bytes[6] = static_cast<uint8_t>(Frames);
  for (int k = 0; k < Frames; ++k) {
    b.bytes[16 + 8 * k] = static_cast<uint8_t>(shape);
    b.bytes[16 + 8 * k + 1] = static_cast<uint8_t>(shape >> 8);
    b.bytes[16 + 8 * k + 2] = static_cast<uint8_t>(duration);
    b.bytes[16 + 8 * k + 3] = static_cast<uint8_t>(duration >> 8);
  }
  b.bytes[shape + 2] = 64;  // element size
  b.bytes[shape + 4] = 8;   // the blend data lies 8 bytes on
  b.bytes[shape + 8 + 4] = blend;
  return b;
}

// A duration of 1024 is 2 frames per entry, so the six entries last 12 frames. The three burst
// blocks hold equal bytes but are separate objects with addresses of their own.
constinit const FrameBlock<6> CasterBurst = MakeFrameBlock<6>(1024, 0x44);
constinit const FrameBlock<6> BBurst = MakeFrameBlock<6>(1024, 0x44);
constinit const FrameBlock<6> CBurst = MakeFrameBlock<6>(1024, 0x44);
// 2048 / 512 gives 4 frames per entry, 16 for the four.
constinit const FrameBlock<4> Sparks = MakeFrameBlock<4>(2048, 0x44);
constinit const FrameBlock<1> Pillar = MakeFrameBlock<1>(512, 0x44);
constinit const FrameBlock<1> Beam = MakeFrameBlock<1>(512, 0x48);

}  // namespace

// Indexed in the order of PartySlots: caster, B, C.
const uint8_t* const BurstTables[3] = {CasterBurst.bytes, BBurst.bytes, CBurst.bytes};
const uint8_t* const SparkTable = Sparks.bytes;
const uint8_t* const PillarBlock = Pillar.bytes;
const uint8_t* const BeamBlock = Beam.bytes;

// ---------------------------------------------------------------------------
// State.

constinit EffectHandle Spell0667Handle = 0;
constinit Spell0667Slot PartySlots[3] = {};
// Valid up to TargetCount; entries beyond it are not cleared by a start and may still hold an
// earlier run's characters.
constinit Spell0667Slot TargetSlots[kSpell0667Targets] = {};
constinit int32_t TargetCount = 0;
constinit Spell0667Slot RelatedSlot = {};
constinit Spell0667Slot OtherSlots[kSpell0667Others] = {};
constinit int32_t OtherCount = 0;
constinit Vec4 Centre = {};
constinit Vec4 SavedCentre = {};
constinit int32_t SavedAmbient[4] = {};
constinit int32_t State = 0;
constinit int32_t PreviousState = 0;
constinit Spell0667StateFlags StateFlags[kSpell0667StateSlots] = {};
constinit int16_t HitsLeft = 0;
constinit int16_t HitTimer = 0;
constinit int16_t ShakeTimer = 0;
constinit int32_t ProgramsBound = 0;
// Numbered from 1, so the loops over it skip entry 0. InstanceHeld runs parallel to it and has to
// be changed together with it.
constinit PppHostInstance Instances[kSpell0667Instances + 1] = {};
constinit bool InstanceHeld[kSpell0667Instances + 1] = {};
// -1 means that no hook is installed.
constinit int32_t DrawHookHandle = -1;
constinit void* Sounds[11] = {};
constinit void* InstallItem = nullptr;

// ---------------------------------------------------------------------------
// Slots.

float Spell0667Sin(int32_t a) { return SineTable[(a >> 4) & 0xfff]; }
// Cosine is the sine a quarter turn (0x4000) further on. The shift reduces 65536 units to 4096
// table steps, and the mask wraps negative angles and whole turns: a = 0xC000 gives 0x10000, then
// step 0.
float Spell0667Cos(int32_t a) { return SineTable[((a + 0x4000) >> 4) & 0xfff]; }

// Works from the larger of the two body sizes. Up to 25 the result is 0.001; above that it shrinks
// in proportion, so a size of 50 gives 0.0005. Both branches meet at 25, so there is no jump.
float Spell0667SlotScale(float bodyWidth, float bodyHeight) {
  const float size = bodyWidth > bodyHeight ? bodyWidth : bodyHeight;
  return size > 25.0f ? 0.025f / size : 0.001f;
}

// Needs motion.character set beforehand, which SlotClear does. An empty slot is left as it was
// cleared, without any host call.
void Spell0667SlotInit(Spell0667Slot* s) {
  const int32_t id = s->motion.character;
  if (id == kNoCharacter) return;
  void* actor = Host::CharacterGetActor(id);
  s->motion.effectWord = static_cast<int32_t>(reinterpret_cast<uintptr_t>(actor));
  Host::CharacterGetPosition(id, &s->position);
  s->home = s->position;
  Host::ActorGetMatrix(actor, &s->startMatrix);
  Host::MatCopy(&s->workMatrix, &s->startMatrix);
  // Turns radians into 65536 units per turn: pi / 2 becomes 16384. The step through int32 lets pi,
  // which gives 32768, wrap to -32768, the same direction, where a direct conversion from float to
  // int16 would be out of range.
  s->facing = s->facingWork =
      static_cast<int16_t>(static_cast<int32_t>(Host::CharacterGetFacing(id) * 32768.0f / kPi));
  s->bodyWidth = Host::CharacterGetBodyWidth(id);
  s->bodyHeight = Host::CharacterGetBodyHeight(id);
  Vec4 scale;
  Host::CharacterGetScale(id, &scale);
  s->scaleBase = s->scaleWork = Spell0667SlotScale(s->bodyWidth, s->bodyHeight) * scale.y * Host::ActorGetScale(actor);
}

// Undoes the cast in Spell0667SlotInit. Going through uint32_t keeps an address with its top bit
// set from being sign-extended into a wider pointer.
static void* ActorOf(const Spell0667Slot* s) {
  return reinterpret_cast<void*>(static_cast<uintptr_t>(static_cast<uint32_t>(s->motion.effectWord)));
}

// Recomputes the working matrix from facingWork, scaleWork and home, so a change to any of these
// shows after the next rebuild. Facing 0 is built as a rotation of -0x4000, a quarter turn.
static void SlotRebuild(Spell0667Slot* s) {
  const Mat4* m = static_cast<const Mat4*>(Host::MatFromAngleY(-s->facingWork - 0x4000));
  for (int row = 0; row < 3; ++row)
    Host::VecScale(reinterpret_cast<Vec4*>(&s->workMatrix.m[4 * row]), reinterpret_cast<const Vec4*>(&m->m[4 * row]),
                   s->scaleWork);
  // The scaling loop stops before row 3, and the position is set after it, so home goes in
  // unscaled.
  MatTranslationSetW(&s->workMatrix, s->home, s->home.w);
}

// Rebuilds before attaching, so the actor is handed a matrix that already reflects the slot's
// working values.
void Spell0667SlotsAttach(Spell0667Slot* slots, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    if (slots[i].motion.character == kNoCharacter) continue;
    SlotRebuild(&slots[i]);
    Host::ActorAttachMatrix(ActorOf(&slots[i]), &slots[i].workMatrix);
  }
}

void Spell0667SlotsRebuild(Spell0667Slot* slots, int32_t n) {
  for (int32_t i = 0; i < n; ++i) SlotRebuild(&slots[i]);
}

// Uses position and facing, which SlotInit recorded, and not home and facingWork, which the
// staging changes. The factor reverses the conversion made there: 16384 becomes pi / 2.
void Spell0667SlotsRestore(Spell0667Slot* slots, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    Host::CharacterSetPosition(slots[i].motion.character, &slots[i].position);
    Host::CharacterSetFacing(slots[i].motion.character,
                             static_cast<float>(slots[i].facing) * kPi * (1.0f / 32768.0f));
  }
}

// Sets home and facingWork only; the matrices follow at the next rebuild. A single slot goes to
// the centre itself, and radius and angleBase are then ignored. With n of 0 the loop does not run,
// so there is no division by zero.
void Spell0667SlotsPlaceOnCircle(Spell0667Slot* slots, int32_t n, float radius, int32_t angleBase, int32_t facingAdd) {
  if (n == 1) {
    slots[0].home = Vec4{Centre.x, Centre.y, Centre.z, 1.0f};
    slots[0].facingWork = static_cast<int16_t>(facingAdd);
    return;
  }
  for (int32_t i = 0; i < n; ++i) {
    // Spreads the slots evenly and wraps to one turn. For n = 3 the steps are 0, 21845 and 43690;
    // with an angleBase of 0x8000 the last sum is 76458, which wraps to 10922.
    const int32_t a = static_cast<uint16_t>(i * 65536 / n + angleBase);
    slots[i].home = Vec4{Spell0667Cos(a) * radius + Centre.x, Centre.y, Spell0667Sin(a) * radius + Centre.z, 1.0f};
    slots[i].facingWork = static_cast<int16_t>(a + facingAdd);
  }
}

void Spell0667SlotSetVisible(Spell0667Slot* s, int32_t v) {
  if (s->motion.character != kNoCharacter) Host::CharacterSetVisible(s->motion.character, v);
}
void Spell0667TargetsSetVisible(int32_t v) {
  for (int32_t i = 0; i < TargetCount; ++i) Spell0667SlotSetVisible(&TargetSlots[i], v);
}
void Spell0667OthersHide() {
  for (int32_t i = 0; i < OtherCount; ++i)
    if (OtherSlots[i].motion.character != kNoCharacter) Host::CharacterSetVisible(OtherSlots[i].motion.character, 0);
}
// Pairs with Spell0667TargetsEffectEnd, which walks the same slots with the same test, so the
// target list must stay unchanged between the two.
void Spell0667TargetsEffectBegin() {
  for (int32_t i = 0; i < TargetCount; ++i)
    if (TargetSlots[i].motion.character != kNoCharacter) Host::CharacterEffectBegin(ActorOf(&TargetSlots[i]));
}
void Spell0667TargetsEffectEnd() {
  for (int32_t i = 0; i < TargetCount; ++i)
    if (TargetSlots[i].motion.character != kNoCharacter) Host::CharacterEffectEnd(ActorOf(&TargetSlots[i]));
}
// Covers the targets and the party, but neither RelatedSlot nor OtherSlots.
static void DrawParam(int32_t p) {
  for (int32_t i = 0; i < TargetCount; ++i) Host::CharacterSetDrawParam(TargetSlots[i].motion.character, p);
  for (Spell0667Slot& s : PartySlots) Host::CharacterSetDrawParam(s.motion.character, p);
}
void Spell0667DrawParamSet() { DrawParam(0); }
void Spell0667DrawParamReset() { DrawParam(-1); }
void Spell0667TargetsLevelReset() {
  for (int32_t i = 0; i < TargetCount; ++i) Host::ActorSetLevel(ActorOf(&TargetSlots[i]), 0);
}

// k runs from 0 to 10 and the item is looked up by Spell0667Start, so no sound can be played
// before that.
void Spell0667SoundPlay(int32_t k) { Host::SoundPlay(Sounds[k], 64, 256); }
void Spell0667Hit(int32_t target) { Host::BattleHit(Spell0667Handle, target, 0); }
void Spell0667ItemInstall(int32_t k) { Host::ResourceItemInstall(7, k, InstallItem); }
void Spell0667AmbientSave() { Host::AmbientColorGet(SavedAmbient); }

// ---------------------------------------------------------------------------
// Instances 1 to 18.

void Spell0667InstanceRelease(int k) {
  // The flag lets this be called for a record that holds nothing, or twice in a row, without
  // giving the same instance back to the host again.
  if (InstanceHeld[k]) {
    PppMakeCurrent(&EffectPppManager);
    Host::PppInstanceRelease(&Instances[k]);
    InstanceHeld[k] = false;
  }
  // Cleared even when nothing was held, so the record reads as inactive after this call either
  // way.
  Instances[k].hostState.active = 0;
}

// The one scale s is used for all three axes.
void Spell0667InstanceStart(int k, int32_t program, float x, float y, float z, float rx, float ry, float rz, float s) {
  Spell0667InstanceRelease(k);
  PppMakeCurrent(&EffectPppManager);
  PppSoloCreate(&Instances[k], program, x, y, z, rx, ry, rz, s, s, s);
  InstanceHeld[k] = true;
}

void Spell0667InstancePppStart(int k, int32_t program) {
  Spell0667InstanceRelease(k);
  PppMakeCurrent(&EffectPppManager);
  // Looks the program up in the manager's list, so program has to lie within the kPrograms
  // entries, 0 to 23.
  PppStart(&Instances[k], 0x1000, PppProgramList(&EffectPppManager)[program], 1);
  InstanceHeld[k] = true;
}

void Spell0667InstancesReleaseAll() {
  for (int k = 1; k <= kSpell0667Instances; ++k) Spell0667InstanceRelease(k);
}

// ---------------------------------------------------------------------------
// Start and end.

namespace {

// Wipes what an earlier run left before setting the id. It has to come before Spell0667SlotInit,
// which reads the id and leaves an empty slot untouched.
void SlotClear(Spell0667Slot* s, int32_t id) {
  *s = Spell0667Slot{};
  s->motion.character = id;
}

// A partner index below the first character names no character.
int32_t Partner(int32_t id) { return id < 0 ? kNoCharacter : id; }

// Tells whether a character already has a slot. It reads PartySlots, the first TargetCount targets
// and RelatedSlot, so all of these must be filled before the others are gathered.
bool IsNamed(int32_t id) {
  for (const Spell0667Slot& s : PartySlots)
    if (s.motion.character == id) return true;
  for (int32_t i = 0; i < TargetCount; ++i)
    if (TargetSlots[i].motion.character == id) return true;
  return RelatedSlot.motion.character == id;
}

// Fills the slots first, then loads the resources, resets the state and the pools, and installs
// the draw hook last, so that the hook finds cleared pools.
int Spell0667Start(EffectHandle handle) {
  Spell0667Handle = handle;
  const int32_t caster = Host::EffectGetCasterId(handle);
  const int32_t sideA = Host::CharacterIsSideA(caster);
  SlotClear(&PartySlots[0], caster);
  // The partners are the two neighbouring ids, downwards on side A and upwards otherwise. A side A
  // caster with id 1 gets 0 and -1, and Partner turns the -1 into kNoCharacter.
  SlotClear(&PartySlots[1], Partner(sideA != 0 ? caster - 1 : caster + 1));
  SlotClear(&PartySlots[2], Partner(sideA != 0 ? caster - 2 : caster + 2));
  float sx = 0.0f, sz = 0.0f;
  for (Spell0667Slot& s : PartySlots) {
    Spell0667SlotInit(&s);
    sx += s.home.x;
    sz += s.home.z;
  }
  Centre.x = sx / 3.0f;
  Centre.z = sz / 3.0f;
  // Only x and z are averaged; the height is the one the host gives for the caster.
  Centre.y = Host::CharacterGetHeight(caster);
  Centre.w = 1.0f;
  Host::VecCopy(&SavedCentre, &Centre);

  int32_t count = 0;
  const uint8_t* ids = static_cast<const uint8_t*>(Host::EffectGetTargets(handle, &count));
  // A missing list or a negative count becomes zero targets, so the loop below does not touch a
  // null list. The next line keeps the count within the array.
  if (count < 0 || ids == nullptr) count = 0;
  if (count > kSpell0667Targets) count = kSpell0667Targets;
  TargetCount = count;
  for (int32_t i = 0; i < count; ++i) {
    SlotClear(&TargetSlots[i], ids[i]);
    Spell0667SlotInit(&TargetSlots[i]);
  }
  // On side A the slot stays empty, and the SlotInit that follows returns at once.
  SlotClear(&RelatedSlot, sideA != 0 ? kNoCharacter : Host::CharacterGetRelated(caster));
  Spell0667SlotInit(&RelatedSlot);

  int32_t n = 0;
  const uint8_t* list = static_cast<const uint8_t*>(Host::BattleGetCharacterList(16, &n));
  OtherCount = 0;
  // Stops at the end of the host's list or when OtherSlots is full, whichever comes first.
  // Characters that already have a slot are skipped and use up no entry.
  for (int32_t i = 0; list != nullptr && i < n && OtherCount < kSpell0667Others; ++i) {
    if (IsNamed(list[i])) continue;
    Spell0667Slot* s = &OtherSlots[OtherCount++];
    SlotClear(s, list[i]);
    Spell0667SlotInit(s);
  }

  // Must precede the prepare call, which works on the head copied here. It runs at every start
  // because the block also serves as the manager's buffer.
  for (uint32_t i = 0; i < sizeof kPackageAHead.bytes; ++i) PackageABlock[i] = kPackageAHead.bytes[i];
  Host::ResourcePackagePrepare(PackageA);
  Host::ResourceLoadRange(PackageA, 0, 10, 0x100);
  Host::ResourcePackagePrepare(&PackageBImage);
  Host::ResourceLoadRange(&PackageBImage, 0, 10, 0x100);
  Host::ResourcePackagePrepare(PackageC);
  Host::ResourcePackagePrepare(&PackageDImage);
  // Eleven matches the count declared for kind 6 in kPackageDItems and the size of Sounds.
  for (int k = 0; k < 11; ++k) Sounds[k] = Host::ResourceGetItem(&PackageDImage, 6, k);
  Host::ResourceRegisterRange(&PackageDImage, 0, 10, 0x100);
  InstallItem = Host::ResourceGetItem(&PackageDImage, 5, 1);

  Spell0667StatesClear();
  ShakeTimer = 0x7fff;
  // count is 0 whenever ids is null, so this test also keeps ids[0] from reading a null list.
  Host::BattleGetHitCount(handle, count > 0 ? ids[0] : kNoCharacter, nullptr, nullptr, nullptr);
  // Three targets give 15 hits; the full 32 give 160, well within int16.
  HitsLeft = static_cast<int16_t>(kSpell0667Hits * TargetCount);
  HitTimer = 0;
  for (int k = 1; k <= kSpell0667Instances; ++k) {
    Instances[k].hostState.active = 0;
    InstanceHeld[k] = false;
  }
  State = 0;
  PreviousState = 0;
  ProgramsBound = 0;

  CameraPathSetup();
  CameraPathSelect(0);
  CameraShotSequenceClear();

  Spell0667SpritesClear();
  Spell0667RibbonsClear();
  Spell0667BoltsClear();
  BoltCursor = 0;
  BoltRestart = 0;
  DrawHookHandle = Host::DrawHookAdd(reinterpret_cast<void*>(&Spell0667DrawHook), 0, 0, 0);
  return 0;
}

int Spell0667End() {
  // A host that ends the effect before its final state still gets the hook back.
  if (DrawHookHandle != -1) {
    Host::DrawHookRemove(DrawHookHandle);
    // Marks the hook as gone, so a second end does not remove it again.
    DrawHookHandle = -1;
  }
  // The pools are released after the hook is removed, so the hook cannot draw from them once they
  // are given back.
  Spell0667RibbonsRelease();
  Spell0667BoltsRelease();
  Spell0667SpritesRelease();
  {
    // The lock lasts to the closing brace, so it covers the cache release and is dropped before
    // the instances are released.
    HostLock lock;
    Host::PrimCacheRelease(Host::PrimCacheMakeKey(reinterpret_cast<void*>(kCentreBlockOwner), 0));
  }
  // Instances that end by themselves are still the host's until released.
  Spell0667InstancesReleaseAll();
  return 0;
}

}  // namespace

// Hands the host the same block that PackageA points to, now as the manager's buffer, along with
// its size.
constinit EffectDescription ThisEffect = {PackageABlock, Programs.entry, nullptr,
                                          static_cast<int32_t>(kManagerBufferSize)};

// Start and end are the routines above; the calculation and draw routines come from states.cpp and
// draw.cpp.
EFFECT_OVERLAY_TABLE(MakeOverlayTable(
    OverlayGroup::G10,
    {.start = &Spell0667Start, .end = &Spell0667End, .calc = &SelfContainedStep, .draw = &SelfContainedDraw}, nullptr));
