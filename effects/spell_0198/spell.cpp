// Effect 0198: a dash strike. The caster runs motion 176; then both actors
// are switched off and the caster, in motion 177, glides on an eased path
// from its place to a strike point beside the first target (38 frames);
// there it freezes, tinted red, and a program starts at its bone 36; at
// frame 85 the hit lands and the caster is hidden; from frame 83 the
// program is stepped, and when it has finished both actors are switched on
// again and the caster's motion rate and colour are restored. The frame
// counter starts at 16.
#include "effects/families/self_contained/self_contained.h"
#include "effects/families/timed_table/timed_resources.h"
#include "frame/fmath.h"
#include "frame/host_table.h"
#include "frame/info_block.h"
#include "fxlib/effect.h"
#include "fxlib/frame_driven.h"
#include "fxlib/ppp_instances.h"

namespace {

constexpr InfoBlockDesc kInfo = InfoBlockOf(198);
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

TIMED_RESOURCES(Resources, PackageCounts({{2, 2}, {3, 2}, {6, 1}}),
                MakePppTable(ppp::pppAccele, ppp::pppMove, ppp::pppPoint, ppp::pppMatrixXYZ, ppp::pppDrawShape),
                1, nullptr);

constexpr int32_t kCounterStart = 16;
// Both ends are inclusive and the span must equal kGlideFrames: 68 - 30 = 38, so the ease below
// ends exactly on the strike point. Change the three together.
constexpr int32_t kGlideStart = 30, kGlideEnd = 68, kGlideFrames = 38;
constexpr int32_t kStepFrom = 83;
constexpr int32_t kHitAt = 85;
constexpr int32_t kStrikeBone = 36;
// Byte offsets in the package of two 16-bit counts, which bound the enable loops over its kind 2
// and kind 3 items.
constexpr uint32_t kKind2CountAt = 68, kKind3CountAt = 70;

// Spell0198Calc compares this with the frame constants, but Spell0198Draw advances it, so both
// routines must run for the timeline to move.
constinit int32_t Counter = kCounterStart;
constinit Vec4 StrikePoint = {};
constinit Vec4 CasterStart = {};
constinit PppHostInstance Record = {};

// Either actor may be null, and each is tested by itself so that a missing one does not keep the
// other from being switched.
void SetEnabledBoth(int32_t on) {
  if (SoloCasterActor != nullptr) Host::ActorSetEnabled(SoloCasterActor, on);
  if (SoloTargetActor != nullptr) Host::ActorSetEnabled(SoloTargetActor, on);
}

void Spell0198Resources(void* package) {
  Host::ResourcePackagePrepare(package);
  const uint8_t* p = static_cast<const uint8_t*>(package);
  // Joined low byte first from single bytes, so the read needs no alignment: bytes 2 and 0 give 2.
  const uint16_t kind2 = static_cast<uint16_t>(p[kKind2CountAt] | (p[kKind2CountAt + 1] << 8));
  for (int32_t i = 0; i < kind2; ++i) Host::ResourceKind2Enable(Host::ResourceGetItem(package, 2, i), 1);
  const uint16_t kind3 = static_cast<uint16_t>(p[kKind3CountAt] | (p[kKind3CountAt + 1] << 8));
  for (int32_t i = 0; i < kind3; ++i) Host::ResourceKind3Enable(Host::ResourceGetItem(package, 3, i), 1);
  Host::ResourceRegisterRange(package, 0, 1000, kSoloGroup);
  SoloSounds[0] = Host::ResourceGetItem(package, 6, 0);
  SoloProgramSetTake(package);
}

int Spell0198Start(EffectHandle handle) {
  SoloKeepHandle(handle);
  Host::CharacterGetPosition(SoloCaster, &CasterStart);
  // Without a target the caster strikes where it stands.
  StrikePoint = CasterStart;
  if (SoloTarget != kSoloNoCharacter) {
    Host::CharacterGetPosition(SoloTarget, &StrikePoint);
    // Points from the target back to the caster, so the strike point falls on the caster's side of
    // the target.
    Vec4 d = {CasterStart.x - StrikePoint.x, CasterStart.y - StrikePoint.y, CasterStart.z - StrikePoint.z, 0.0f};
    const float len = FSqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // With both at the same place the length is 0; skipping the division leaves a zero direction,
    // and the strike point is then the target's position with only the height added.
    if (len > 0.0f) d = Vec4{d.x / len, d.y / len, d.z / len, 0.0f};
    const float w = Host::CharacterGetBodyWidth(SoloCaster);
    // One caster body width out from the target: with the caster 10 units away along x and a width
    // of 2, x ends 2 units from the target's. The y line also adds half the target's height.
    StrikePoint.x += d.x * w;
    StrikePoint.y += 0.5f * Host::CharacterGetBodyHeight(SoloTarget) + d.y * w;
    StrikePoint.z += d.z * w;
  }
  // Set again at each start, since a static would otherwise keep the count of an earlier run.
  Counter = kCounterStart;
  Spell0198Resources(&Resources.package);
  SoloProgramsBind(Resources.table.entry, SoloManagerBuffer, kSoloManagerSize);
  SoloStart(&Record, 0);
  Record.rotation[0] = Record.rotation[1] = Record.rotation[2] = 0;
  Record.rotation[3] = 1;
  Record.scale = Vec4{0.8f, 0.8f, 0.8f, 0.8f};
  return 0;
}

// The glide's ease: 1 at the caster's place (k = 0), 0 at the strike point (k = 38).
float GlideEase(int32_t k) {
  // Half a turn spread over the glide, beginning a quarter turn in, with 65536 units to the turn.
  // At k = 19 the angle is 16384 + 16384 = 32768, table index 2048, where the sine is 0 and the
  // ease 0.5.
  const int32_t angle = k * 32768 / kGlideFrames + 16384;
  return static_cast<float>((static_cast<double>(SineTable[(angle >> 4) & 4095]) + 1.0) * 0.5);
}

int Spell0198Calc() {
  // Nothing is triggered until loading is done; the draw routine also returns before counting, so
  // the counter waits at 16.
  if (!SoloLoadWait(0)) return 0;
  SoloPauseFlagSet();
  const int32_t c = Counter;
  if (c == kCounterStart) Host::CharacterStartMotion(SoloCaster, 176);
  if (c == kGlideStart) {
    SetEnabledBoth(0);
    Host::CharacterStartMotion(SoloCaster, 177);
  }
  if (c >= kGlideStart && c <= kGlideEnd) {
    const float e = GlideEase(c - kGlideStart);
    // Blended afresh from the two fixed end points on each call, so no rounding error builds up
    // along the path.
    const Vec4 p = {StrikePoint.x * (1.0f - e) + CasterStart.x * e, StrikePoint.y * (1.0f - e) + CasterStart.y * e,
                    StrikePoint.z * (1.0f - e) + CasterStart.z * e, StrikePoint.w * (1.0f - e) + CasterStart.w * e};
    Host::CharacterSetPosition(SoloCaster, &p);
  }
  if (c == kGlideEnd && SoloCasterActor != nullptr) {
    Host::ActorSetMotionRate(SoloCasterActor, 0);
    // The program's position is taken once, 15 counts before the first step at 83. Without a
    // caster actor it stays as the start left it.
    Host::ActorGetBonePosition(SoloCasterActor, kStrikeBone, nullptr, &Record.position);
    Host::ActorSetColorScale(SoloCasterActor, 1.0f, 0.5f, 0.5f, 15);
  }
  if (c == kHitAt) {
    Host::SoundPlay(SoloSounds[0], 64, 256);
    if (SoloCasterActor != nullptr) Host::ActorSetHidden(SoloCasterActor, 1);
    Host::BattleHit(SoloHandle, -5, 0);
  }
  return 0;
}

int Spell0198Draw() {
  if (!SoloLoaded()) return 0;
  if (Counter >= kStepFrom) {
    SoloManagerWordsResolve();
    PppMakeCurrent(&EffectPppManager);
    Host::CameraGetProjectionMatrix(ProjectionMatrix);
    Host::CameraGetViewMatrix(ViewMatrix);
    Host::ObjectLoadWorldMatrix(&Record);
    // View times world, and the world matrix must be loaded from Record first; the copy below has
    // to follow, before the step.
    Host::MatMultiply(WorldViewMatrix, ViewMatrix, WorldMatrix);
    Host::MatCopy(CurrentWorldViewMatrix, WorldViewMatrix);
    *PppStepState = static_cast<int32_t>(reinterpret_cast<uintptr_t>(SoloStepBuffer));
    PppMakeCurrent(&EffectPppManager);
    int32_t done;
    {
      // The lock's scope covers the step alone and ends before the actor and finish calls below.
      HostLock lock;
      done = Host::PppInstanceStep(&Record, kSoloStepParam);
    }
    if (done != 0) {
      SetEnabledBoth(1);
      if (SoloCasterActor != nullptr) {
        Host::ActorSetMotionRate(SoloCasterActor, 256);
        Host::ActorSetColorScale(SoloCasterActor, 1.0f, 1.0f, 1.0f, 0);
      }
      Host::CharacterSetState(SoloCaster, 1);
      Host::EffectReportFinished(SoloHandle);
    }
  }
  // Counted last, so the calc and draw work of one frame see the same value; a pause holds the
  // timeline where it is.
  if (SoloUnpaused()) ++Counter;
  return 0;
}

}  // namespace

// The table entry and the manager size must match those Spell0198Start passes to SoloProgramsBind.
constinit EffectDescription ThisEffect = {&Resources.package, Resources.table.entry, nullptr, kSoloManagerSize};

EFFECT_OVERLAY_TABLE(MakeOverlayTable(kSoloGroupWithEnd,
                                      {.start = &Spell0198Start,
                                       .end = &StaticInstanceEnd<&Record>,
                                       .calc = &Spell0198Calc,
                                       .draw = &Spell0198Draw},
                                      &InfoBlock));
