// Effect 0667's calculation routine: the load wait, the one-time binding of
// the programs, one state of the machine (0, 1, 3, 6, 8, 9, 13, 16, 21, 23,
// 24, 100 in this order; states.h says where each lives) and the common
// tail, which runs in paused frames too; and the helpers the states share.
#include "effects/spell_0667/states.h"

#include "frame/host_table.h"
#include "frame/ppp_table.h"
#include "fxlib/effect.h"
#include "fxlib/matrix_translation.h"
#include "fxlib/ppp_instances.h"

namespace states {

// The flag belongs to whichever state is current and stays set until Spell0667StatesClear, so
// going back to a state before then would skip its entry.
bool Enter() {
  Spell0667StateFlags& f = StateFlags[State];
  if (f.entered != 0) return false;
  f.entered = 1;
  return true;
}

// Call it before State is changed, since Counter() is looked up through State. It counts first and
// compares after: with end 60, the per-frame part sees 0 to 59 and the 60th call returns true.
bool Advance(int32_t end) {
  Counter() = static_cast<int16_t>(Counter() + 1);
  return Counter() >= end;
}

// Up is negative y, so the lift is subtracted. PartyRise calls this every running frame of the
// rise, so lifts add up: 1.5 over 10 frames raises the home by 15.
void Burst(int i, float lift) {
  Spell0667SpriteBurst(&PartySlots[i], BurstTables[i], 0.06f);
  PartySlots[i].home.y -= lift;
}

void SpritesReset() {
  Spell0667SpritesRelease();
  Spell0667SpritesClear();
}

void RibbonsReset() {
  Spell0667RibbonsRelease();
  Spell0667RibbonsClear();
}

float Unit() { return Host::RandomFloat() - 1.0f; }

// The result is built in a local, so a caller may assign it back to the vector it passed in.
Vec4 Transformed(const Mat4& m, const Vec4& v) {
  Vec4 out;
  Host::VecTransform(&out, &m, &v);
  return out;
}

}  // namespace states

namespace {

constinit int32_t GroupPassed = 0;
constinit int32_t LoadAsked = 0;

// Each stage latches once passed, so later calls resume at the first one unfinished and the load
// request goes out once. Any load state below 1 keeps waiting.
bool LoadWait() {
  if (GroupPassed == 0) {
    if (Host::ResourceGroupBusy(Spell0667Handle) != 0) return false;
    GroupPassed = 1;
  }
  if (LoadAsked == 0) {
    LoadAsked = 1;
    Host::EffectLoadRequest(Spell0667Handle, 0);
  }
  if (Spell0667Loaded == 0) {
    if (Host::EffectLoadState(Spell0667Handle) < 1) return false;
    Spell0667Loaded = 1;
  }
  return true;
}

void CommonTail() {
  // Motion frames move on after the state has run, so a state tests the value left by the previous
  // running frame.
  if (!states::Paused()) {
    for (Spell0667RibbonRecord& r : Ribbons) r.timer = static_cast<int16_t>(r.timer + 1);
    for (Spell0667Slot& s : PartySlots) s.motion.frame += 1;
    for (int32_t i = 0; i < TargetCount; ++i) TargetSlots[i].motion.frame += 1;
    CameraShotAdvance();
  }
  Spell0667SlotsRebuild(PartySlots, 3);
  Spell0667SlotsRebuild(TargetSlots, TargetCount);
  if (CameraPaths.shot != nullptr) CameraPathStep();
}

}  // namespace

constinit int32_t Spell0667Loaded = 0;

// Angles count 0x10000 to a full turn, so 0x4000 is a quarter. Centre is read here, so set it
// before the call.
void Spell0667CameraReference(int32_t facing) {
  CameraPath& c = states::Channel0();
  c.useMatrix = 1;
  c.matrix = *static_cast<const Mat4*>(Host::MatFromAngleY(-facing - 0x4000));
  MatTranslationSetW(&c.matrix, Centre, Centre.w);
}

void Spell0667StatesClear() {
  for (Spell0667StateFlags& f : StateFlags) f = Spell0667StateFlags{};
}

int SelfContainedStep() {
  using namespace states;
  if (!LoadWait()) return 0;
  *HostPauseFlag = Host::SceneIsRunning() == 0 ? 1 : 0;
  if (ProgramsBound == 0) {
    if (Host::ResourceGroupBusy2(0x100) != 0) return 0;
    EffectPppManager.programSet = Host::ResourceGetItem(PackageA, 8, 0);
    PppTableBind(EffectPppManager.programSet, ThisEffect.pppTable, 0);
    ProgramsBound = 1;
    Host::PppManagerInit(&EffectPppManager, EffectPppManager.programSet, PackageA, static_cast<int32_t>(0x13b800));
  }
  // State is read once per frame: a successor chosen inside a state first runs on the next call,
  // while the tail still follows this one.
  switch (State) {
    case 0:
      State0();
      break;
    case 1:
      State1();
      break;
    case 3:
      State3();
      break;
    case 6:
      State6();
      break;
    case 8:
      State8();
      break;
    case 9:
      State9();
      break;
    case 13:
      State13();
      break;
    case 16:
      State16();
      break;
    case 21:
      State21();
      break;
    case 23:
      State23();
      break;
    case 24:
      State24();
      break;
    case kSpell0667Final:
      State100();
      break;
    default:
      break;
  }
  CommonTail();
  return 0;
}
