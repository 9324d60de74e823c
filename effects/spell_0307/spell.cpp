// Effect 0307: start, set-up, the timeline script and its staging natives,
// and the two frame tasks.
#include "effects/spell_0307/spell.h"

#include "effects/families/scripted_stage/scripted_stage.h"
#include "frame/fmath.h"
#include "frame/frame.h"
#include "frame/host_table.h"
#include "frame/info_block.h"
#include "frame/lifecycle.h"
#include "frame/overlay.h"
#include "frame/ppp_table.h"
#include "frame/program_set.h"
#include "frame/resource_package.h"
#include "fxlib/actor_utils.h"
#include "fxlib/battle_context.h"
#include "fxlib/camera_track.h"
#include "fxlib/curves.h"
#include "fxlib/effect.h"
#include "fxlib/matrix_translation.h"
#include "fxlib/particle_pool.h"
#include "fxlib/ppp_instances.h"
#include "fxlib/ppp_update.h"
#include "fxlib/script_writer.h"
#include "fxlib/sprites.h"
#include "fxlib/standard_frame.h"
#include "fxlib/tracked_list.h"

// ---------------------------------------------------------------------------
// Resources: the main package (particle programs, models, the program set)
// and the cue package (sounds and cue items, loaded in stages by the script).

namespace {

// Both the run-time table (Programs) and the program set packed into MainPackage are built from
// this one list, so a function added or moved here changes both together.
constexpr auto kPrograms = MakePppTable(ppp::pppAccele, ppp::pppAngAccele, ppp::pppSclAccele, ppp::pppColAccele,
                                        ppp::pppMove, ppp::pppAngMove, ppp::pppSclMove, ppp::pppColMove,
                                        ppp::pppAngle, ppp::pppScale, ppp::pppColor, ppp::pppMatrixXYZ,
                                        ppp::pppDrawMatrix, ppp::pppDrawMdl);
// The ring (3), the charge shot and beam shot (9) and the flash glow (12)
// run until the script or an arrival releases them; the burst glow (0)
// until the shards end.
constexpr uint16_t N = program_set::kNeverEnds;
constexpr uint16_t kLifetimes[kSpell0307Programs] = {N, 30, 60, N, 60, 90, 40, 60, 30, N, 30, 60, N, 40};
constinit auto Programs = FULL_PPP_TABLE(kPrograms);
// The plan joins the function list with one lifetime per program. It is used twice below, to size
// the package and to fill it, so both steps must be given the same plan and the same count of 1.
constexpr program_set::Plan kSets[] = {program_set::PlanOf(kPrograms, kSpell0307Programs, kLifetimes)};
constexpr PackageComposition kMainItems =
    program_set::WithProgramSets(PackageCounts({{2, 1}, {3, 6}}), kSets, 1);
constinit ResourcePackageImage<PackageSize(kMainItems)> MainPackage =
    program_set::BuildPackage<PackageSize(kMainItems)>(kMainItems, kSets, 1);

// 4 + 5 gives nine items, numbers 0 to 8. The timeline's PackageLoad ranges (0 to 1, 2 to 3, 4 to
// 4, 5 to 8) together cover each of them once, so a change in these counts needs a change in those
// ranges.
constexpr PackageComposition kCueItems = PackageCounts({{6, 4}, {9, 5}});
RESOURCE_PACKAGE(CuePackageImage, kCueItems);

constexpr InfoBlockDesc kInfo{.number = {'0', '3', '0', '7'}};
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

// Static buffers: the manager's work buffer, the frame buffer handed to the
// host each frame, the draw buffer of the draw-state record, the particles.
alignas(16) constinit uint8_t PppWork[kPppWorkSize] = {};
alignas(16) constinit uint8_t FrameBufferStorage[0x100000] = {};
alignas(16) constinit uint8_t DrawBufferStorage[0x30000] = {};
// The length must agree with the 512 handed to ParticlePoolInit in Spell0307OnLoaded.
constinit ParticleRecord Particles[512] = {};
// Static storage outlives a single play, so values left by an earlier one are still here at the
// next start. Spell0307SceneSetup resets the flags and task pointers for that reason.
constinit Spell0307State StateRecord = {};

}  // namespace

Spell0307State& S() { return StateRecord; }

// In the starts below, the index equals the program number: slot 7 runs program 7, slot 12 runs
// program 12. Program 11 runs twice at once, so its two instances live in the state record
// instead.
constinit PppInstance Instances[kSpell0307Programs] = {};
constinit void* CuePackage = &CuePackageImage;
constinit void* FrameBuffer = FrameBufferStorage;

// ---------------------------------------------------------------------------
// Shared steps.

void Turn(Vec4* out, float ax, float ay, Vec4 v) {
  // v is a copy, so forcing w to 1 leaves the caller's vector alone. The matrix starts as identity
  // and gets only the x and y rotations, so the result is turned about the origin, not moved.
  v.w = 1.0f;
  Mat4 m;
  Host::MatIdentity(&m);
  Host::MatRotateX(&m, &m, ax);
  Host::MatRotateY(&m, &m, ay);
  Host::VecTransform(out, &m, &v);
}

int TargetId(int i) { return BattleContextActorIndex(i); }

namespace {

// ---------------------------------------------------------------------------
// Camera keys, in camera track 0's frame (the caster's placement frame).

constinit float StartEye[3] = {4.767f, -4.0f, -22.204f};
constinit float StartTarget[3] = {-2.940f, -10.654f, -0.280f};
// Single-value Roll keys carry their frame in the name (Roll415 is set at frame 415), while
// single-value Fov keys carry their value (Fov414 holds 414 and is set at frame 449). Only
// RollZero is named for its value.
constinit float Roll0[1] = {-0.1831f};
constinit float RollZero[1] = {0.0f};
constinit float Fov884[1] = {884.0f};
constinit float Fov544[1] = {544.0f};
constinit float Fov854[1] = {854.0f};
constinit float Roll415[1] = {0.2007f};
constinit float Fov414[1] = {414.0f};
constinit float Roll449[1] = {-0.4276f};
constinit float Fov714[1] = {714.0f};
constinit float Fov484[1] = {484.0f};
constinit float Fov554[1] = {554.0f};

// Three floats make one key, and the script passes the key count by hand: these six floats are the
// 2 in CameraPath(0, Eye0, 2, 20). The first key equals StartEye, so the move begins without a
// jump.
constinit float Eye0[] = {4.767f, -4.0f, -22.204f, 15.049f, -4.0f, -51.449f};
constinit float Target29[] = {-2.94f, -10.664f, -0.28f, -4.028f, -120.0f, 2.749f};
constinit float EyeOrbit54[] = {-0.541f, 1.066f, 80.0f, -0.541f, 3.011f, 80.0f};
constinit float Target54[] = {0.0f, -119.0f, 0.0f};
constinit float Eye110[] = {22.399f, -81.017f, -69.074f, 72.392f, -101.0f, -42.741f, 8.412f, -40.0f, 50.025f};
constinit float Target110[] = {0.0f, -118.0f, 0.0f, -28.106f, -88.446f, -20.163f, -3.753f, -8.254f, -82.945f};
constinit float Fov110[] = {884.0f, 774.0f, 714.0f};
constinit float Roll110[] = {0.0f, 0.5572f};
// The first key repeats the last key of Target110, so the target goes on from where the frame-110
// path left it.
constinit float Target158[] = {-3.753f, -8.254f, -82.945f, -3.753f, -100.254f, -82.945f,
                               -3.753f, -135.254f, -82.945f};
constinit float EyeOrbit213[] = {0.175f, 0.524f, 80.0f, 0.175f, 2.269f, 30.0f, 0.175f, 2.443f, 40.0f,
                                 0.262f, 2.531f, 60.0f, 0.349f, 2.618f, 80.0f};
// The frame-213 target keys as stored; every play copies them into the keys
// the script reads before the scene adjustment changes their heights.
constexpr float kTarget213[15] = {-4.739f, -170.0f, -10.657f, -4.739f, -170.0f, -5.0f, -4.739f, -155.0f, -2.0f,
                                  0.0f, -120.0f, -20.0f, 0.0f, -80.0f, -20.0f};
// Spell0307SceneKeys fills this during set-up. The script holds its address, so it is enough that
// the values are in place before the timeline reaches frame 213.
constinit float Target213[15] = {};
constinit float Eye335[] = {98.543f, -97.0f, -32.336f};
constinit float Target335[] = {27.352f, -116.375f, -17.927f, 1.352f, -122.375f, -67.927f};
constinit float Eye415[] = {30.975f, -88.0f, -119.188f, 27.488f, -5.0f, -90.016f};
constinit float Target415[] = {-10.004f, -4.331f, -61.459f, -43.321f, -8.346f, 19.735f};
constinit float Eye449[] = {-41.126f, -0.83f, 15.946f};
constinit float Target449[] = {-36.321f, -8.307f, 6.734f};
// The first three eye and target keys are identical, so the view holds still and moves only
// towards the fourth. Roll499 follows the same idea with five zeros before the roll sets in.
constinit float Eye499[] = {-11.654f, -6.0f, 15.114f, -11.654f, -6.0f, 15.114f, -11.654f, -6.0f, 15.114f,
                            12.85f, -8.0f, 15.905f};
constinit float Target499[] = {-43.239f, -21.378f, -9.342f, -43.239f, -21.378f, -9.342f, -43.239f, -21.378f, -9.342f,
                               -49.751f, -20.83f, -9.953f};
constinit float Roll499[] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, -0.2f, -0.7f};
constinit float Eye621[] = {-34.972f, -2.0f, 37.781f};
constinit float Target621[] = {-13.496f, -88.901f, -78.108f};
// The first eye and target keys repeat Eye621 and Target621, so the still view of frame 621 turns
// into this move without a cut.
constinit float Eye634[] = {-34.972f, -2.0f, 37.781f, -24.06f, -31.0f, 12.236f};
constinit float Target634[] = {-13.496f, -88.901f, -78.108f, 3.504f, -122.901f, -79.108f};
constinit float Eye697[] = {72.104f, -1.0f, 20.923f};
// x and z are replaced at run time by the targets' centre.
constinit float Target697[] = {23.306f, -41.0f, -105.012f};

// ---------------------------------------------------------------------------
// The caster's command lists.

constexpr CommandItem kList1[] = {{-3, 0}, {184, -2}, {186, -2}, {187, -4}};
constexpr CommandItem kList2[] = {{188, -4}};
constexpr CommandItem kList3[] = {{-3, 0}, {189, -4}};
constexpr CommandItem kList4[] = {{-3, 0}, {190, -4}};

constexpr uint32_t kSoundLevel = script::Halves(64, 256);
constexpr int32_t kCaster = 0xffff;

// ---------------------------------------------------------------------------
// Staging natives.

void Rebuild(const Vec4& at) {
  // The matrix is made again from casterAngles before the position is written, so the angles must
  // be set first. Any height the rise hook had added to the placement is replaced by that of `at`.
  ActorScaleMatrix(&S().placement, S().casterAngles);
  MatTranslationSetW(&S().placement, at, 1.0f);
}

// Instance at a point with y lowered by `dy` and the facing as rotation y.
PppInstance* StartAt(PppInstance* p, float scale, int32_t program, int32_t delay, const Vec4& at, float dy) {
  PppInstanceCreateWithCallback(p, scale, program, delay, 0, nullptr);
  p->translation = Vec4{at.x, at.y - dy, at.z, 1.0f};
  p->angles.y = S().facing;
  return p;
}

int Spell0307DarkenScene(ScriptContext*) {
  Host::SceneSetDistance(0, 0x10000);
  Host::SceneSetDistance(1, 0x20000);
  ColorFadeStartFixed<30>(&S().colorFades[0], 1.0f, 0.5f);
  return 0;
}

// Sets the speed and its change for Spell0307RiseHook, so it must run before the hook is set.
// Rising means y going down: the first call adds -6 + 0.1 = -5.9.
int Spell0307RiseStart(ScriptContext*) {
  S().riseVelocity = Vec4{0.0f, -6.0f, 0.0f, 0.0f};
  S().riseAcceleration = Vec4{0.0f, 0.1f, 0.0f, 0.0f};
  return 0;
}

// Speed changes before position, once per call, with no scaling by the frame step. m[13] is the y
// of the placement's translation; x and z stay as they were.
int Spell0307RiseHook(ScriptContext*) {
  S().riseVelocity.y += S().riseAcceleration.y;
  S().placement.m[13] += S().riseVelocity.y;
  return 0;
}

int Spell0307GlowStart(ScriptContext*) {
  StartAt(&Instances[7], 0.12f, 7, 0, S().stage, 1.0f);
  return 0;
}

// Runs while the hook is still set, so the next call already uses the new values. The speed
// reaches about zero after 30 calls (30 * 0.0666666 = 2), the same as the 30 frames before
// ClearHook at 84. By then y has changed by -60 + 31 = -29, so the caster eases to a stop about 89
// above the stage point.
int Spell0307RiseReset(ScriptContext*) {
  S().placement.m[13] = S().stage.y - 60.0f;
  S().riseVelocity = Vec4{0.0f, -2.0f, 0.0f, 0.0f};
  S().riseAcceleration = Vec4{0.0f, 0.0666666f, 0.0f, 0.0f};
  return 0;
}

// The two glows share one program and differ only in the bone number kept in userWord beside the
// StageBoneFollow callback: 17 for the first, 55 for the second.
int Spell0307HandGlowsStart(ScriptContext*) {
  const int32_t bones[2] = {17, 55};
  for (int k = 0; k < 2; ++k) {
    PppInstance* p = PppInstanceCreateWithCallback(&S().handGlow[k], 0.05f, 11, 0, 0, nullptr);
    p->updateCallback = &StageBoneFollow;
    p->userWord = bones[k];
  }
  return 0;
}

// Starts the white fade, the shake and two glows around the gather point. Instance 12 has no end
// of its own; the timeline pauses it at 213 and lets it run again at 335.
int Spell0307FlashStart(ScriptContext*) {
  StageStrikeFlash(&S().rgbaFades[0], RgbaFadeRecord{{255, 255, 255, 128}, {255, 255, 255, 0}, 0, 24, 24, 0, 0x48, {}},
                 &S().valueFades[0], &S().shakes[0]);
  StartAt(&Instances[6], 0.2f, 6, 0, S().gather, 10.0f);
  StartAt(&Instances[12], 0.11f, 12, 1, S().gather, 1.0f);
  return 0;
}

int Spell0307CasterAim(ScriptContext*) {
  // -0.418879 radians is a pitch of -24 degrees.
  S().casterAngles[0] = -0.418879f;
  S().casterAngles[1] = S().facing;
  S().casterAngles[2] = 0.0f;
  Rebuild(S().casting);
  Mat4 r;
  Host::MatIdentity(&r);
  Host::MatRotateZ(&r, &r, S().casterAngles[2]);
  Host::MatRotateX(&r, &r, S().casterAngles[0]);
  Host::MatRotateY(&r, &r, S().casterAngles[1]);
  Vec4 ahead = {0.0f, 0.0f, 120.0f, 1.0f}, turned;
  Host::VecTransform(&turned, &r, &ahead);
  // The aim point lies 120 units from the casting point along the caster's pitched facing. It is
  // taken from S().casting and not from the placement, so the height offset applied next does not
  // affect it.
  S().aim = Vec4{S().casting.x + turned.x, S().casting.y + turned.y, S().casting.z + turned.z, 1.0f};
  // The caster starts 110 above the casting point and sinks back. Over the 102 frames from 213 to
  // ClearHook at 315, one hook call per frame adds 0.5 * 102 + 0.01 * 5253, about 103.5, leaving
  // it roughly 6.5 above that point.
  S().placement.m[13] -= 110.0f;
  S().riseVelocity = Vec4{0.0f, 0.5f, 0.0f, 0.0f};
  S().riseAcceleration = Vec4{0.0f, 0.01f, 0.0f, 0.0f};
  Host::EffectScalarSet(40);
  return 0;
}

PppInstance& Ring() { return Instances[3]; }

int Spell0307RingPause(ScriptContext*) {
  Ring().flags |= kPppPaused;
  return 0;
}

int Spell0307RingResume(ScriptContext*) {
  // The complement is computed as int, so it is cast back to the 16-bit width before masking.
  // Clearing just this bit keeps the other flags.
  Ring().flags &= static_cast<uint16_t>(~kPppPaused);
  Ring().scale = Vec4{0.18f, 0.18f, 0.18f, 0.18f};
  return 0;
}

// The timeline counts its waits by the host's frame step, the beam's flight
// by frames: with a large step the swap can come before the impact has made
// the ring, and the impact then makes the swapped ring itself (the growing
// ring, which runs until it is dropped, would be left running).
int Spell0307RingSwap(ScriptContext*) {
  if (S().ringMade == 0) {
    S().ringSwapped = 1;
    return 0;
  }
  // The position is copied before the drop because the swapped ring must appear where the growing
  // one stood, and the instance is given up on the next line.
  const Vec4 at = Ring().translation;
  PppInstanceDrop(&EffectPppManager, &Ring());
  Spell0307SwappedRing(at);
  return 0;
}

int Spell0307CasterTurn(ScriptContext*) {
  S().casterAngles[0] = 0.0f;
  // The caster stands at its facing less 30 degrees (0.523599 radians). The subtraction can leave
  // the normal angle range by at most one turn, hence the single wrap. Instance 2 takes the same
  // angle, so the two stay aligned.
  S().casterAngles[1] = WrapAngleOnce(S().facing - 0.523599f);
  S().casterAngles[2] = 0.0f;
  Rebuild(S().rear);
  PppInstance* p = PppInstanceCreateWithCallback(&Instances[2], 0.12f, 2, 17, 0, nullptr);
  p->translation = Vec4{S().rear.x, S().rear.y - 1.0f, S().rear.z, 1.0f};
  p->angles.x = 0.0f;
  p->angles.y = S().casterAngles[1];
  p->offset = Vec4{10.0f, 0.0f, 30.0f, 1.0f};
  // In both shakes the small fraction is the reciprocal of the count beside it: 1/16 = 0.0625 here
  // and 1/101 = 0.00990099 in the next. Change the two together.
  ScreenShakeStartCurve(&S().shakes[0], {{2.0f, 1.0f, 0.0f}, {2.0f, 1.0f, 0.0f}, 0.0625f, 16,
                                             kShakeRandomX | kShakeRandomY, 15});
  ScreenShakeStartCurve(&S().shakes[1], {{1.5f, 0.0f, 1.0f}, {1.5f, 0.0f, 1.0f}, 0.00990099f, 101,
                                             kShakeRandomX | kShakeRandomY, 124});
  // This native runs at frame 415, and 415 + 124 = 539 is the frame of Spell0307ShardsStart. The
  // second shake carries the same 124, so moving the shards means changing both numbers.
  StageZoomStart(&S().zooms[0], 124, 80);
  // Two 16-bit values travel in one argument: 10 in the low half, 46 in the high half.
  TaskStart(&Spell0307FootDustTask, (10u & 0xffffu) | (46u << 16), 0);
  return 0;
}

int Spell0307CameraAimTargets(ScriptContext*) {
  Mat4 mt;
  // For a rotation the transpose is the inverse, so this turns the targets' centre from world axes
  // into the axes of camera track 0, in which the keys are written.
  Host::MatTranspose(&mt, &CameraTracks.tracks[0].matrix);
  Vec4 c, v;
  BattleTargetsCentre(&c);
  Host::VecTransform(&v, &mt, &c);
  // Only x and z are replaced; the height stays at the stored -41. This has to happen before the
  // CameraPath on Target697, and the timeline places it just ahead in the same frame.
  Target697[0] = v.x;
  Target697[2] = v.z;
  return 0;
}

// Begins at the 0.5 where Spell0307DarkenScene's fade ends, so the scene does not jump, and uses
// the second fade record.
int Spell0307BrightenScene(ScriptContext*) {
  ColorFadeStartFixed<30>(&S().colorFades[1], 0.5f, 1.0f);
  return 0;
}

// ---------------------------------------------------------------------------
// The timeline: 819 frames.

using namespace script;

// Each frame mark is the sum of the Waits above it (24 + 5 = 29, 29 + 25 = 54), so changing one
// Wait shifts everything after it. Within a mark the order matters: natives that prepare data come
// before the hook or camera path that reads it, and each PackageLoad is followed by a HostPoll at
// a later mark. Natives that hold frame counts of their own, such as Spell0307CasterTurn, must be
// adjusted by hand.
SCRIPT(Timeline,
       // 0
       CameraSetEye(StartEye), CameraSetTarget(StartTarget), CameraSetRoll(Roll0), CameraSetFov(Fov884),
       CameraSelect(0), Cue(0, &CuePackageImage, 0), Native(&Spell0307DarkenScene), script::TargetsSetVisible(0),
       CommandListActor(kCaster, &GlobalCommandList, kList1), CameraPath(0, Eye0, 2, 20), Wait(24),
       // 24
       SoundPlay(0, &CuePackageImage, kSoundLevel), Native(&Spell0307RiseStart), SetHook(&Spell0307RiseHook),
       Native(&Spell0307GlowStart), Wait(5),
       // 29
       CameraPath(1, Target29, 2, 20), Wait(25),
       // 54
       CameraOrbit(0, EyeOrbit54, 2, 50), CameraPath(1, Target54, 1, 1), CameraSetRoll(RollZero),
       script::GroupSetVisibleExceptCaster(0), Native(&Spell0307RiseReset), Wait(7),
       // 61
       PackageLoad(&CuePackageImage, Halves(0, 1)), Wait(3),
       // 64
       HostPoll(), Native(&Spell0307HandGlowsStart), PackageLoad(&CuePackageImage, Halves(2, 3)), Wait(20),
       // 84
       HostPoll(), ClearHook(), CommandListActor(kCaster, &GlobalCommandList, kList2), Wait(26),
       // 110
       Native(&Spell0307FlightsStart), script::TargetsSetVisible(1), CameraPath(0, Eye110, 3, 10),
       CameraPath(1, Target110, 3, 10), CameraFovCurve(Fov110, 3, 10), CameraRollCurve(Roll110, 2, 10), Wait(28),
       // 138
       ActorSetVisible(kCaster, 0), Native(&Spell0307FlashStart), Native(&Spell0307TargetsLift), Wait(20),
       // 158
       CameraPath(1, Target158, 3, 26), Wait(55),
       // 213
       SoundPlay(1, &CuePackageImage, kSoundLevel), CameraOrbit(0, EyeOrbit213, 5, 25), CameraPath(1, Target213, 5, 30),
       CameraSetFov(Fov884), CameraSetRoll(RollZero), script::TargetsSetVisible(0), ActorSetVisible(kCaster, 1),
       Native(&Spell0307CasterAim), CommandListActor(kCaster, &GlobalCommandList, kList3),
       PppPause(1, &Instances[12]), SetHook(&Spell0307RiseHook), Wait(44),
       // 257
       Native(&Spell0307ChargeStart), Wait(58),
       // 315
       ClearHook(), Wait(20),
       // 335
       PppRelease(&EffectPppManager, &Instances[9]), CameraPath(0, Eye335, 1, 1), CameraPath(1, Target335, 2, 20),
       CameraSetFov(Fov544), PppPause(0, &Instances[12]), ActorSetVisible(kCaster, 0), script::TargetsSetVisible(1),
       Native(&Spell0307BeamStart), Wait(60),
       // 395
       PackageLoad(&CuePackageImage, Halves(4, 4)), Wait(20),
       // 415
       HostPoll(), CameraPath(0, Eye415, 2, 30), CameraPath(1, Target415, 2, 30), CameraSetFov(Fov854),
       CameraSetRoll(Roll415), Native(&Spell0307RingPause), script::TargetsSetVisible(0), ActorSetVisible(kCaster, 1),
       Native(&Spell0307CasterTurn), CommandListActor(kCaster, &GlobalCommandList, kList4), Wait(34),
       // 449
       Native(&Spell0307RingResume), script::TargetsSetVisible(1), CameraPath(0, Eye449, 1, 1),
       CameraPath(1, Target449, 1, 1), CameraSetFov(Fov414), CameraSetRoll(Roll449), Wait(50),
       // 499
       Cue(0, &CuePackageImage, 1), Native(&Spell0307RingPause), script::TargetsSetVisible(0),
       SoundPlay(2, &CuePackageImage, kSoundLevel), CameraPath(0, Eye499, 4, 35), CameraPath(1, Target499, 4, 35),
       CameraSetFov(Fov714), CameraRollCurve(Roll499, 7, 25), Wait(40),
       // 539
       Native(&Spell0307ShardsStart), Wait(82),
       // 621
       Native(&Spell0307RingSwap), script::TargetsSetVisible(1), CameraPath(0, Eye621, 1, 1),
       CameraPath(1, Target621, 1, 1), CameraSetFov(Fov484), Wait(13),
       // 634
       CameraPath(0, Eye634, 2, 25), CameraPath(1, Target634, 2, 25), Wait(15),
       // 649
       PackageLoad(&CuePackageImage, Halves(5, 8)), Wait(48),
       // 697
       Native(&Spell0307ShardsEnd), HostPoll(), Native(&Spell0307CameraAimTargets), CameraPath(0, Eye697, 1, 1),
       CameraPath(1, Target697, 1, 1), CameraSetFov(Fov554), CameraSetRoll(RollZero), SetHook(&Spell0307DustHook),
       Native(&Spell0307TargetsDrop), Wait(24),
       // 721
       ClearHook(), Wait(38),
       // 759
       Native(&Spell0307BrightenScene), Wait(60),
       // 819
       End());

// ---------------------------------------------------------------------------
// Start, set-up and the frame tasks.

void CasterAndCentre(Vec4* p, Vec4* c) {
  Host::ActorGetPosition(Battle.casterObject, &p->x, &p->y, &p->z);
  p->w = 1.0f;
  const Vec4* centre = static_cast<const Vec4*>(Host::BattleGetCenter());
  *c = Vec4{centre->x, centre->y, centre->z, 1.0f};
}

void Spell0307FaceCentre() {
  Vec4 p, c;
  CasterAndCentre(&p, &c);
  const float a = DirectionFacing(c.x - p.x, c.z - p.z);
  // The character's yaw is a quarter turn minus the direction angle: a direction of 0 gives pi/2,
  // and pi/2 gives 0. S().facing keeps the unconverted direction angle, so the two are not
  // interchangeable.
  const float b = WrapAngleOnce(0.5f * kPi - a);
  Host::CharacterSetYaw(Battle.caster, 1, b);
}

// The centre plus the offset (0, 0, d) turned about y by the facing.
Vec4 Placed(const Vec4& centre, float d) {
  Vec4 base = centre, offset = {0.0f, 0.0f, d, 1.0f};
  const float angles[2] = {0.0f, S().facing};
  VecRotateAdd(angles, &base, &offset);
  base.w = 1.0f;
  return base;
}

void Spell0307RegionBox() {
  StageRegionBox(S().facing, S().stage, Vec4{23.4334f, 0.0f, -7.58119f, 1.0f}, 0x3900, false, &S().boxA, &S().boxB);
}

// Fills the state that the natives and camera read. The facing comes first because Placed and the
// angles depend on it, and the stage point comes before the translation and the region box that
// use it.
void Spell0307SceneSetup() {
  Vec4 p, c;
  CasterAndCentre(&p, &c);
  S().facing = DirectionFacing(c.x - p.x, c.z - p.z);
  ActorMatrixSave(&S().placement);
  S().casterAngles[0] = 0.0f;
  S().casterAngles[1] = S().facing;
  S().casterAngles[2] = 0.0f;
  ActorScaleMatrix(&S().placement, S().casterAngles);
  S().stage = Placed(c, 47.6459f);
  MatTranslationSet(&S().placement, S().stage);
  S().gather = Placed(c, -30.0f);
  // The caster's own height replaces the centre's before the two copies below are made, so
  // flightEnd and raisedGather start from it too. raisedGather then ends 130 above.
  S().gather.y = Host::ActorGetHeightY(Battle.casterObject);
  S().flightEnd = S().gather;
  S().raisedGather = S().gather;
  S().raisedGather.y -= 130.0f;
  S().casting = Placed(c, 10.0f);
  S().casting.y -= 50.0f;
  S().rear = Placed(c, -20.0f);
  S().targetsTask = nullptr;
  S().shardTask = nullptr;
  // The timeline task waits on targetsDone and the end watch on done; a 1 left from an earlier
  // play would end this one early.
  S().targetsDone = 0;
  S().done = 0;
  S().ringMade = 0;
  S().ringSwapped = 0;
  GlobalCommandList.ended = 1;
  Spell0307RegionBox();
  Spell0307ShardCentroids();
}

// While the script runs, this steps the script, then the caster's command list, then the camera,
// so commands and camera keys issued this frame take effect in the same frame.
void Spell0307TimelineTask(TaskNode* node) {
  SpriteDrawParamsReset(node);
  PppStepBuffer = static_cast<int32_t>(reinterpret_cast<uintptr_t>(FrameBuffer));
  if (ScriptVmRunGlobal() == 0) {
    CommandListStep(&GlobalCommandList);
    CameraTrackStep();
    return;
  }
  // Reached only once the script has ended. The task then idles each frame until the targets
  // report that they are finished, sets done for the end watch and frees itself.
  if (S().targetsDone == 1) {
    S().done = 1;
    TaskFree(node);
  }
}

void Spell0307EndWatchTask(TaskNode*) {
  if (StandardEndWatchFor(S().done)) ParticlePoolRestoreModels();
}

// The frame-213 target keys of this play: the stored keys, with their heights
// moved for the scenes that need it.
void Spell0307SceneKeys() {
  // Copying afresh keeps the height changes below from adding up over repeated plays.
  for (int k = 0; k < 15; ++k) Target213[k] = kTarget213[k];
  const int32_t id = Host::BattleGetSceneId();
  // The cast to unsigned makes the shift bring in zeros, so the group is the plain upper 16 bits:
  // 0x24e0004 gives 0x24e.
  const int32_t group = static_cast<int32_t>(static_cast<uint32_t>(id) >> 16);
  // The two single scenes belong to group 0x24e, so they must be tested before it. Index 3 * k + 1
  // is the y of key k; adding 10 turns the heights -170, -170, -155, -120, -80 into -160, -160,
  // -145, -110, -70.
  if (id == 0x24e0004 || id == 0x24e0006 || group == 0x1eb) {
    for (int k = 0; k < 5; ++k) Target213[3 * k + 1] += 10.0f;
  } else if (group == 0x24e) {
    // Here the change grows from key to key: the same heights become -180, -175, -155, -115 and
    // -70.
    const float change[5] = {-10.0f, -5.0f, 0.0f, 5.0f, 10.0f};
    for (int k = 0; k < 5; ++k) Target213[3 * k + 1] += change[k];
  }
}

// Set-up once the resources are loaded. The program set is stored in the manager before
// PppManagerSetup, and Spell0307SceneSetup runs before the camera reset because it computes the
// facing and stage point passed there. The script is started before the task that steps it.
void Spell0307OnLoaded() {
  Host::ResourcePackagePrepare(CuePackage);
  EffectSpriteWorkBuffer = DrawBufferStorage;
  PppStepBuffer = static_cast<int32_t>(reinterpret_cast<uintptr_t>(FrameBuffer));
  EffectPppManager.programSet = Host::ResourceGetItem(&MainPackage, 8, 0);
  PppManagerSetup(PppWork);
  Spell0307SceneSetup();
  CameraTrackResetAt(S().facing, S().stage);
  Host::SceneFlagsSet(4);
  ScriptStart(&GlobalScript, Timeline.First());
  TaskStart(&Spell0307TimelineTask, 0, 1);
  ParticlePoolInit(Particles, 512);
  TaskStart(&Spell0307EndWatchTask, 0, 2);
  Spell0307SceneKeys();
}

// Turns the caster to the centre, then hands over both packages. The cue package is only
// registered here: Spell0307OnLoaded prepares it, and the timeline loads its items in stages.
int Spell0307Start(EffectHandle handle) {
  StandardStartBeginAgain(handle);
  Spell0307FaceCentre();
  PackageHandOver(&MainPackage, 1);
  PackageHandOverRegisterOnly(CuePackage, 1);
  StandardStartFinish();
  return 0;
}

}  // namespace

// Ties the main package, the program functions, the set-up callback and the work size together.
// The size is the same constant that dimensions PppWork, so the two cannot drift apart.
constinit EffectDescription ThisEffect = {&MainPackage, Programs.entry, &Spell0307OnLoaded, kPppWorkSize};
// The draw entry is StartupWait; this effect's own frame work is done by the tasks that
// Spell0307OnLoaded starts.
EFFECT_OVERLAY_TABLE(MakeOverlayTable(OverlayGroup::G1,
                                      {.start = &Spell0307Start, .end = &StandardEnd, .draw = &StartupWait},
                                      &InfoBlock));
