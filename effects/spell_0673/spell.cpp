// Effect 0673: a 1254-frame scene on character 20 built from 46 parts
// at fixed world positions, 14 pairs of burst instances, 18 screen shakes,
// flashes, a screen zoom, a fade of the effect level and a rising height
// that carries some of the instances. A height script and the main script
// run side by side; once the main script has ended every instance is
// released and the end follows.
#include "effects/families/part_table/part_table.h"
#include "effects/families/screen_facing/screen_facing.h"
#include "frame/fmath.h"
#include "frame/host_table.h"
#include "frame/info_block.h"
#include "frame/lifecycle.h"
#include "frame/overlay.h"
#include "frame/ppp_table.h"
#include "frame/program_set.h"
#include "frame/resource_package.h"
#include "fxlib/battle_context.h"
#include "fxlib/effect.h"
#include "fxlib/fades.h"
#include "fxlib/particle_pool.h"
#include "fxlib/ppp_instances.h"
#include "fxlib/ppp_update.h"
#include "fxlib/screen_zoom.h"
#include "fxlib/script_writer.h"
#include "fxlib/sprites.h"
#include "fxlib/standard_frame.h"
#include "fxlib/tracked_list.h"

namespace {

// The package: textures, models, the spark sprite (kind 9 item 0) and the
// program set of programs 0 to 15; items 0 to 14 load at the start, item 15
// when the script asks for it. The flash (9), the rising parts' programs (7,
// 8, 13, 14) and the last glows (15) run until they are released or their
// fades end them.
constexpr auto kPrograms = MakePppTable(ppp::pppAccele, ppp::pppAngAccele, ppp::pppSclAccele, ppp::pppColAccele,
                                        ppp::pppMove, ppp::pppAngMove, ppp::pppSclMove, ppp::pppColMove,
                                        ppp::pppPoint, ppp::pppAngle, ppp::pppScale, ppp::pppColor,
                                        ppp::pppMatrixXYZ, ppp::pppDrawMatrix, ppp::pppDrawMdl, ppp::pppDrawShape);
constexpr int kProgramCount = 16;
constexpr uint16_t N = program_set::kNeverEnds;
// Indexed by program number, so the order must match the program set. An instance of a program
// marked N needs a release or a fade to end it.
constexpr uint16_t kLifetimes[kProgramCount] = {60, 120, 200, 200, 150, 40, 60, N, N, N, 90, 120, 60, N, N, N};
constinit auto Programs = FULL_PPP_TABLE(kPrograms);
constexpr program_set::Plan kSets[] = {program_set::PlanOf(kPrograms, kProgramCount, kLifetimes)};
constexpr PackageComposition kItems =
    program_set::WithProgramSets(PackageCounts({{2, 8}, {3, 8}, {9, 1}}), kSets, 1);
constinit ResourcePackageImage<PackageSize(kItems)> Package =
    program_set::BuildPackage<PackageSize(kItems)>(kItems, kSets, 1);

constexpr InfoBlockDesc kInfo{.number = {'0', '6', '7', '3'}};
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

constexpr int kParts = 46;
constexpr int kPairs = 14;
constexpr int kShakes = 18;
// Pair a owns records 46 + 2a and 47 + 2a. The last pair, 13, takes 72 and 73, which just fills
// the array.
constexpr int kRecords = kParts + 2 * kPairs;  // 74
constexpr int32_t kCaster = 20;
constexpr float kFacingFactor = 0.01f;

// Storage for everything the two scripts start. Fades and shakes that can overlap have records of
// their own, so a later one does not overwrite one still running. The height is written by the
// height script and read by the instance callbacks.
struct Spell0673State {
  PppInstance records[kRecords];  // parts 0 to 45, then two per pair
  RgbaFadeTaskRecord rgbaFades[3];
  ValueFadeRecord valueFades[2];
  ScreenShakeRecord shakes[kShakes];
  ScreenZoom zoom;
  float height;
};

alignas(16) constinit uint8_t PppWork[0x100000] = {};
alignas(16) constinit uint8_t DrawBuffer[0x100000] = {};
alignas(16) constinit uint8_t SpriteBuffer[0x20000] = {};
constinit ParticleRecord Particles[512] = {};
constinit Spell0673State StateRecord = {};
constinit Spell0673State* State = nullptr;
constinit ScriptContext HeightScript = {};
constinit ScriptContext MainScript = {};

// Dereferences State without a test, so Spell0673OnLoaded has to set the pointer before a script
// or callback runs.
Spell0673State& S() { return *State; }

constexpr float kHalf = kHalfPi;
// The row number is the part number in PART(n) and also the index of its record, so inserting a
// row shifts the script's numbers and the fixed ranges in the fade and rise natives. The last
// column is the program: part 0 runs 9, the flash, and parts 30 to 45 run 15.
constexpr PartTableEntry kPartTable[kParts] = {
    {{380, 210, -144, 1}, 0.01f, 0, 9},  {{376, -23, -122, 1}, 0.3f, 0, 10}, {{325, -30, -129, 1}, 0.3f, 0, 4},
    {{515, -10, -70, 1}, 0.4f, 0, 1},    {{400, -10, -70, 1}, 0.3f, 0, 1},   {{300, -10, -70, 1}, 0.3f, 0, 1},
    {{207, -10, -70, 1}, 0.4f, 0, 1},    {{518, -22, -36, 1}, 0.6f, 0, 14},  {{380, -22, -31, 1}, 0.6f, 0, 14},
    {{242, -22, -35, 1}, 0.6f, 0, 14},   {{147, 3, -3, 1}, 0.15f, kHalf, 2}, {{159, 0, 27, 1}, 0.4f, 0, 1},
    {{159, 0, -32, 1}, 0.3f, 0, 1},      {{50, 0, -3, 1}, 0.15f, kPi, 3},    {{178, 15, 3, 1}, 0.6f, kHalf, 14},
    {{146, -2, 26, 1}, 0.6f, kHalf, 14}, {{139, -2, -32, 1}, 0.66f, kHalf, 14}, {{171, 2, 24, 1}, 0.4f, 0, 13},
    {{171, 2, -28, 1}, 0.44f, 0, 13},    {{266, -20, -44, 1}, 0.3f, 0, 7},   {{300, -20, -10, 1}, 0.25f, 0, 7},
    {{220, -19, 80, 1}, 0.32f, 0, 7},    {{200, -17, 110, 1}, 0.35f, 0, 7},  {{320, -20, -60, 1}, 0.28f, 0, 7},
    {{239, -19, 32, 1}, 0.3f, 0, 8},     {{210, -17, 0, 1}, 0.25f, 0, 8},    {{250, -19, -80, 1}, 0.32f, 0, 8},
    {{280, -20, -50, 1}, 0.35f, 0, 8},   {{300, -20, 50, 1}, 0.28f, 0, 8},   {{454, 74, 0, 1}, 0.2f, 0, 11},
    {{420, 85, -50, 1}, 0.3f, 0, 15},    {{450, 87, -10, 1}, 0.35f, 0, 15},  {{410, 86, -30, 1}, 0.38f, 0, 15},
    {{510, 88, -50, 1}, 0.2f, 0, 15},    {{490, 86, -10, 1}, 0.42f, 0, 15},  {{517, 89, 49, 1}, 0.4f, 0, 15},
    {{517, 89, 49, 1}, 0.4f, 0, 15},     {{500, 89, 0, 1}, 0.35f, 0, 15},    {{530, 90, -10, 1}, 0.38f, 0, 15},
    {{480, 85, 60, 1}, 0.42f, 0, 15},    {{490, 86, -50, 1}, 0.45f, 0, 15},  {{540, 91, -20, 1}, 0.45f, 0, 15},
    {{550, 92, 0, 1}, 0.45f, 0, 15},     {{480, 85, 40, 1}, 0.3f, 0, 15},    {{530, 90, 30, 1}, 0.3f, 0, 15},
    {{520, 89, 0, 1}, 0.25f, 0, 15},
};

// One position serves both instances of a pair; the glow is then moved in y by the shared height.
constexpr Vec4 kPairTable[kPairs] = {
    {221, 46, -51, 1}, {229, 43, 14, 1}, {245, 40, -19, 1}, {393, 30, -16, 1}, {376, 30, 38, 1},
    {433, 35, 26, 1},  {452, 38, -25, 1}, {467, 39, 17, 1}, {477, 43, 33, 1},  {462, 39, -18, 1},
    {417, 36, -22, 1}, {416, 36, -35, 1}, {377, 34, 25, 1}, {423, 36, -10, 1},
};

struct ShakeEntry {
  float x[3];
  float y[3];
  int32_t frames;
  int32_t delay;
};
static_assert(sizeof(ShakeEntry) == 32);

constexpr ShakeEntry kBig = {{0, 1, 0}, {20, 10, 0}, 60, 0};
constexpr ShakeEntry kSmallA = {{0, 0.1f, 0}, {10, 5, 0}, 30, 0};
constexpr ShakeEntry kSmallB = {{0, 0.1f, 0}, {5, 2.5f, 0}, 30, 0};
// Shakes 0 to 3 accompany the large events and 4 to 17 go one to a pair, strong and weak in turn.
// Delays count from the script's call: shake 3, called on frame 308 with delay 150, begins on 458,
// the frame on which the height starts to rise, and its 410 frames last until 868.
constexpr ShakeEntry kShakeTable[kShakes] = {
    kBig,
    {{0.1f, 0.1f, 0.1f}, {2, 2, 2}, 150, 50},
    {{0, 1, 0}, {20, 10, 0}, 160, 0},
    {{0.1f, 0.1f, 0.1f}, {2, 2, 2}, 410, 150},
    kSmallA, kSmallB, kSmallA, kSmallB, kSmallA, kSmallB, kSmallA, kSmallB, kSmallA, kSmallB,
    kSmallA, kSmallB, kSmallA, kSmallB,
};

float Rnd(float x) { return Host::RandomFloatScaled(x); }

// The four scale floats of an instance.
void ScaleAll(PppInstance* p, float s) { p->scale = Vec4{s, s, s, s}; }

// ---------------------------------------------------------------------------
// Instance callbacks.

void Spell0673FacingStep(PppInstance* p) { ScreenFacingInstanceStep(p, kFacingFactor); }

// Reads the height anew on every update, so the followers move together, including when the script
// sets the height to a fixed value.
void Spell0673HeightFollowStep(PppInstance* p) { p->offset.y = S().height; }

// Does the height follow as well as the fade, because an instance has a single update callback.
// The countdown works on the userWord that Spell0673PairStart fills.
void Spell0673PairFadeStep(PppInstance* p) {
  p->offset.y = S().height;
  PartFadeCountdown(p, 16);
}

// ---------------------------------------------------------------------------
// Script natives and hooks.

PppInstance* Spell0673PartStart(int a) { return PartStart(&S().records[a], kPartTable[a]); }

// The part is created first and its callback and counter are written afterwards, so that the
// creation cannot overwrite them. The counter is kept in userWord for PartSceneFadeStep.
PppInstance* PartWithFade(int a, int32_t counter) {
  PppInstance* p = Spell0673PartStart(a);
  p->updateCallback = &PartSceneFadeStep;
  p->userWord = counter;
  return p;
}

// Register 0 names the part, 1 the part to release, 2 the pair, 3 the shake;
// the script sets each right before its native. A value outside its table
// is ignored.
bool InRange(int32_t v, int n) { return v >= 0 && v < n; }

int Spell0673PartStartNative(ScriptContext* c) {
  if (InRange(c->registers[0], kParts)) Spell0673PartStart(c->registers[0]);
  return 0;
}

// Uses register 1, apart from the part start's register 0, so a release in the script leaves the
// number of the last started part alone.
int Spell0673PartRelease(ScriptContext* c) {
  if (InRange(c->registers[1], kParts)) PppInstanceDrop(&EffectPppManager, &S().records[c->registers[1]]);
  return 0;
}

// Starts a short burst of program 5 and, with a delay of 30, a glow of program 7 at the same
// place. Pair 3 uses records 46 + 6 = 52 and 53. Both sizes are 0.3 enlarged by a separate random
// share, so the two differ slightly.
int Spell0673PairStart(ScriptContext* c) {
  const int32_t a = c->registers[2];
  if (!InRange(a, kPairs)) return 0;
  PppInstance* burst = &S().records[kParts + 2 * a];
  PppInstanceCreate(burst, (1.0f + Rnd(0.1f)) * 0.3f, 5, 0);
  burst->translation = kPairTable[a];
  PppInstance* glow = &S().records[kParts + 2 * a + 1];
  PppInstanceCreate(glow, (1.0f + Rnd(0.1f)) * 0.3f, 7, 30);
  glow->translation = kPairTable[a];
  // Program 7 has no end of its own, so the glow depends on this callback and its counter of 36 to
  // fade away.
  glow->updateCallback = &Spell0673PairFadeStep;
  glow->userWord = 36;
  return 0;
}

// Takes the shake from the table and gives it the record of the same number. The step is 1 /
// frames, so 60 frames advance the curve by 0.01667 a frame; an entry with 0 frames would divide
// by zero.
int Spell0673ShakeStart(ScriptContext* c) {
  const int32_t a = c->registers[3];
  if (!InRange(a, kShakes)) return 0;
  const ShakeEntry& e = kShakeTable[a];
  ScreenShakeStartCurve(&S().shakes[a], {{e.x[0], e.x[1], e.x[2]},
                                         {e.y[0], e.y[1], e.y[2]},
                                         1.0f / static_cast<float>(e.frames),
                                         e.frames,
                                         kShakeRandomX | kShakeRandomY,
                                         e.delay});
  return 0;
}

// Needs part 0 to be started already, because it only changes the callback and matrix mode of that
// record. The script therefore places PART(0) directly before it.
int Spell0673FlashStart(ScriptContext*) {
  PppInstance& flash = S().records[0];
  flash.updateCallback = &Spell0673FacingStep;
  flash.matrixMode = kPppMatrixRows;
  RgbaFadeTaskStart(&S().rgbaFades[0], RgbaFadeRecord{{255, 255, 255, 0}, {255, 255, 255, 128}, 4, 6, 6, 0, 0x48, {}});
  // Starts from the alpha of 128 where the first fade ends, and its 10 is the first fade's 4 + 6,
  // so the flash falls as soon as it has risen.
  RgbaFadeTaskStart(&S().rgbaFades[1], RgbaFadeRecord{{255, 255, 255, 128}, {255, 255, 255, 0}, 10, 15, 15, 0, 0x48, {}});
  return 0;
}

int Spell0673GreyFadeStart(ScriptContext*) {
  RgbaFadeTaskStart(&S().rgbaFades[2], RgbaFadeRecord{{128, 128, 128, 128}, {128, 128, 128, 0}, 0, 45, 45, 0, 0x48, {}});
  return 0;
}

int Spell0673PartsFadeA(ScriptContext*) {
  for (int a = 3; a <= 6; ++a) PartWithFade(a, 144);
  // The table's 0.6 for these three parts is replaced by a random size: a random value of 0.25
  // gives 1.25 * 0.6 = 0.75.
  for (int a = 7; a <= 9; ++a) ScaleAll(PartWithFade(a, 144), (1.0f + Rnd(0.5f)) * 0.6f);
  return 0;
}

int Spell0673PartsFadeB(ScriptContext*) {
  PartWithFade(11, 144);
  PartWithFade(12, 144);
  return 0;
}

// Parts 15 and 16 stay at their places and fade by their own counters. Parts 19 to 28 follow the
// height and run programs without an end, so the script has to release them, which it does on
// frame 890.
int Spell0673PartsRise(ScriptContext*) {
  PartWithFade(15, 194);
  PartWithFade(16, 194);
  for (int a = 19; a <= 28; ++a) Spell0673PartStart(a)->updateCallback = &Spell0673HeightFollowStep;
  return 0;
}

int Spell0673ZoomStart(ScriptContext*) {
  ScreenZoom& z = S().zoom;
  // Clears what an earlier run left in the record, so fields not set below have their defaults.
  // The fields must be filled before ScreenZoomStart.
  z = ScreenZoom{};
  z.color[0] = z.color[1] = z.color[2] = 128;
  z.color[3] = 48;
  z.zoomWeights[0] = 0.0f;
  z.zoomWeights[1] = 0.06f;
  z.zoomWeights[2] = 0.06f;
  z.delay = 0;
  z.pointMode = kZoomPointScreen;
  z.screenX = 256;
  z.screenY = 208;
  ScreenZoomStart(&z, 130);
  return 0;
}

int Spell0673ScalarFadeOut(ScriptContext*) {
  // Goes from 80 to 0 over 60 frames. The 80 matches the value the script sets on frame 308;
  // change both together or the level jumps when the fade begins.
  ValueFadeStart(&S().valueFades[0], 80, 0, 0, 60);
  return 0;
}

int Spell0673ScalarFadeIn(ScriptContext*) {
  // Uses the second record and goes from 0, where the first fade ended, up to 60 in 45 frames.
  ValueFadeStart(&S().valueFades[1], 0, 60, 0, 45);
  return 0;
}

int Spell0673HeightReset(ScriptContext*) {
  S().height = 0.0f;
  return 0;
}

int Spell0673HeightSet60(ScriptContext*) {
  S().height = 60.0f;
  return 0;
}

int Spell0673HeightSet78(ScriptContext*) {
  S().height = 78.0f;
  return 0;
}

int Spell0673HeightRise(ScriptContext*) {
  // Runs as the height script's hook, once a frame. The 392 frames from 458 add about 78.4, and
  // the 100 frames from 1150 take 60 to about 80.
  S().height += 0.2f;
  return 0;
}

// One spark at the caster's bone 10 in every frame of the opening.
int Spell0673SparkHook(ScriptContext*) {
  ParticleRecord* r = ParticleAlloc();
  // With no free particle the frame goes without a spark; returning 0 lets the script carry on.
  if (r == nullptr) return 0;
  // The handle field has 32 bits, so the address of the sprite must fit in them.
  r->anim.handle = static_cast<int32_t>(reinterpret_cast<uintptr_t>(Host::ResourceGetItem(&Package, 9, 0)));
  r->anim.playing = 1;
  r->anim.frameIndex = -1;
  r->anim.timer = 512;
  // The bone is read anew for each spark, so the trail follows the caster's movement; the random
  // offsets after it widen it in x and z but not in height.
  Host::ActorGetBonePosition(Battle.casterObject, 10, nullptr, &r->position);
  r->position.w = 1.0f;
  r->position.x += Rnd(2.0f);
  r->position.z += Rnd(2.0f);
  r->velocity[0] = Rnd(0.1f);
  r->velocity[1] = Rnd(0.2f);
  r->velocity[2] = Rnd(0.1f);
  r->spin = Rnd(kPi);
  r->acceleration[0] = 0.0f;
  r->acceleration[1] = -0.005f;
  r->acceleration[2] = 0.0f;
  r->drag = 1.0f;
  r->baseScale = (1.0f + Rnd(0.5f)) * 0.5f;
  r->lifetime = -1;
  r->colorFrames = 0;
  return 0;
}

// ---------------------------------------------------------------------------
// Scripts.

using namespace script;

// Every macro expands to two script commands, the register and then the native that reads it. They
// have to stay next to each other, since the next use of the same macro overwrites the register.
#define PART(n) SetRegister(0, n), Native(&Spell0673PartStartNative)
#define RELEASE(n) SetRegister(1, n), Native(&Spell0673PartRelease)
#define PAIR(n) SetRegister(2, n), Native(&Spell0673PairStart)
#define SHAKE(n) SetRegister(3, n), Native(&Spell0673ShakeStart)

// Sets the height that the rising parts and the pair glows read. Its frames are tied to the main
// script: the rise begins on 458, when Spell0673PartsRise starts the followers, and stops on 850,
// between the first pairs. It ends on 1250, four frames before the main script, so it is finished
// when the scene is closed.
SCRIPT(HeightTimeline,
       // 0
       Native(&Spell0673HeightReset), Wait(458),
       // 458
       SetHook(&Spell0673HeightRise), Wait(392),
       // 850
       ClearHook(), Native(&Spell0673HeightSet60), Wait(300),
       // 1150
       SetHook(&Spell0673HeightRise), Wait(100),
       // 1250
       ClearHook(), Native(&Spell0673HeightSet78), End());

// The frame numbers in the comments are running sums of the waits, such as 105 + 16 = 121.
// Changing a wait moves everything after it, and the height script and the shake delays do not
// move along. Item 15 of the package is asked for on 223, well before the last glows begin on
// 1019. Part 0 precedes the flash native, and the spark hook is cleared on 105 so that the
// opening's sparks stop.
SCRIPT(MainTimeline,
       // 0
       SetHook(&Spell0673SparkHook), Wait(105),
       // 105
       PART(0), Native(&Spell0673FlashStart), ClearHook(), Wait(16),
       // 121
       PART(1), Wait(12),
       // 133
       PART(2), Native(&Spell0673GreyFadeStart), SHAKE(0), SHAKE(1), Wait(30),
       // 163
       Native(&Spell0673PartsFadeA), Wait(40),
       // 203
       Native(&Spell0673ZoomStart), Wait(20),
       // 223
       PackageLoad(&Package, Halves(15, 15)), Wait(85),
       // 308
       HostPoll(), SetHostValue(80), PART(10), Native(&Spell0673PartsFadeB), SHAKE(2), SHAKE(3), Wait(10),
       // 318
       PART(13), Wait(140),
       // 458
       Native(&Spell0673ScalarFadeOut), PART(14), PART(17), PART(18), Native(&Spell0673PartsRise), Wait(386),
       // 844
       PAIR(0), SHAKE(4), Wait(6),
       // 850
       PAIR(1), SHAKE(5), Wait(3),
       // 853
       PAIR(2), SHAKE(6), Wait(37),
       // 890
       RELEASE(14), RELEASE(17), RELEASE(18), RELEASE(19), RELEASE(20), RELEASE(21), RELEASE(22), RELEASE(23),
       RELEASE(24), RELEASE(25), RELEASE(26), RELEASE(27), RELEASE(28), PAIR(3), SHAKE(7), Wait(2),
       // 892
       PAIR(8), SHAKE(8), Wait(3),
       // 895
       PAIR(4), SHAKE(9), Wait(10),
       // 905
       PAIR(5), SHAKE(10), Wait(10),
       // 915
       PAIR(9), SHAKE(11), Wait(5),
       // 920
       PAIR(10), SHAKE(12), Wait(5),
       // 925
       PAIR(6), SHAKE(13), Wait(10),
       // 935
       PAIR(7), SHAKE(14), Wait(5),
       // 940
       PAIR(11), SHAKE(15), Wait(8),
       // 948
       PAIR(12), SHAKE(16), Wait(1),
       // 949
       PAIR(13), SHAKE(17), Wait(23),
       // 972
       PART(29), Wait(47),
       // 1019
       Native(&Spell0673ScalarFadeIn), PART(30), Wait(10),
       // 1029
       PART(31), Wait(5), PART(32), Wait(2), PART(33), Wait(15), PART(34), Wait(25), PART(35), Wait(30),
       // 1106
       PART(36), Wait(20), PART(37), Wait(10), PART(38), Wait(15), PART(39), Wait(20), PART(40), Wait(12),
       // 1183
       PART(41), Wait(18), PART(42), Wait(18), PART(43), Wait(10), PART(44), Wait(5), PART(45), Wait(20),
       // 1254
       SetHostValue(0), End());

#undef PART
#undef RELEASE
#undef PAIR
#undef SHAKE

// ---------------------------------------------------------------------------
// Start, set-up and the timeline.

void Spell0673TimelineTask(TaskNode* node) {
  SpriteDrawParamsReset(node);
  // Runs before the main script so that parts started in this frame find the height already up to
  // date. Its result is not used; the scene's length is set by the main script alone.
  ScriptVmRun(&HeightScript);
  if (ScriptVmRun(&MainScript) != 1) return;
  // Tells PartSceneEndWatchTask that the scene is over. The instances are released in the same
  // call, and the task frees its own node last, after the remaining work is done.
  PartSceneDone = 1;
  PppReleaseAll();
  ParticlePoolRestoreModels();
  TaskFree(node);
}

// Sets up the shared state before anything can use it: the buffers and the program set come before
// PppManagerSetup, State before the scripts, and the caster number before BattleContextSetupAlt.
// The two tasks are the timeline and the watch that ends the effect.
void Spell0673OnLoaded() {
  PppWorkBuffer = PppWork;
  // The address is stored as a 32-bit integer, so the buffer must lie within that range.
  PppStepBuffer = static_cast<int32_t>(reinterpret_cast<uintptr_t>(DrawBuffer));
  EffectSpriteWorkBuffer = SpriteBuffer;
  State = &StateRecord;
  Battle.caster = kCaster;
  Battle.targetCount = 0;
  BattleContextSetupAlt();
  EffectPppManager.programSet = Host::ResourceGetItem(&Package, 8, 0);
  PppManagerSetup(PppWork);
  // The flag outlives a run; left at 1 it would tell the end watch that the new scene is already
  // over.
  PartSceneDone = 0;
  ScriptStart(&HeightScript, HeightTimeline.First());
  ScriptStart(&MainScript, MainTimeline.First());
  TaskStart(&Spell0673TimelineTask, 0, 1);
  // The count must equal the length of Particles, since the pool is handed a bare pointer.
  ParticlePoolInit(Particles, 512);
  TaskStart(&PartSceneEndWatchTask, 0, 2);
}

// The plain start, with items 0 to 14 of the package loaded and all of them
// registered.
int Spell0673Start(EffectHandle handle) {
  StandardStartBegin(handle, false);
  // Preparing comes before loading, and loading before registering, all between the standard begin
  // and finish.
  Host::ResourcePackagePrepare(&Package);
  Host::ResourceLoadRange(&Package, 0, 14, 1);
  // The upper bound of 1000 lies far past item 15, so the range also takes in the item that the
  // script loads later.
  Host::ResourceRegisterRange(&Package, 0, 1000, 1);
  StandardStartFinish();
  return 0;
}

}  // namespace

// Ties the package, the program table and the set-up function together for the shared start code;
// the last value is the same size as PppWork.
constinit EffectDescription ThisEffect = {&Package, Programs.entry, &Spell0673OnLoaded, 0x100000};
EFFECT_OVERLAY_TABLE(MakeOverlayTable(OverlayGroup::G1,
                                      {.start = &Spell0673Start, .end = &StandardEnd, .draw = &StartupWait},
                                      &InfoBlock));
