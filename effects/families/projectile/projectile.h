// The projectile effects: one program bank of five programs, of which a
// member plays the one its sequence table names first. P1 throws the
// caster's attachment at every target (its variant 0 trailing a ribbon), P4
// is its twin with particle-program flights, P2 a volley of three at the
// middle of the targets (the first striking them all), P3 a rain of twelve
// shots at the first target that bounce away after their hit, P5 a single
// such shot from the attachment. The copies and the flights use the
// flung-copy routines with this family's binding (CopyShotsBound, which each
// member defines with its own model and ribbon drawing).
//
// A member is one PROJECTILE_MEMBER line over a ProjectileRow: its sequence
// order, the variants in its P1 and P4 cells, its model, ribbon and rain
// begin routines.
#pragma once

#include <stdint.h>

#include <type_traits>

#include "effects/families/copy_shots/copy_shots.h"
#include "frame/info_block.h"
#include "frame/overlay.h"
#include "frame/ppp_table.h"
#include "frame/program_set.h"
#include "frame/resource_package.h"
#include "frame/types.h"
#include "fxlib/command_list.h"
#include "fxlib/effect.h"
#include "fxlib/fades.h"
#include "fxlib/ppp_instances.h"
#include "fxlib/ppp_records.h"
#include "fxlib/script.h"
#include "fxlib/script_writer.h"
#include "fxlib/standard_frame.h"
#include "fxlib/task_pool.h"

// Records of P1 and P4: one per target, for every target the host can name.
constexpr int kProjectileShots = 32;
constexpr int kRainShots = 16;    // twelve used
constexpr int kVolleyShots = 4;   // three used
constexpr int kRibbonQuads = kCopyShotsTrailSprites;  // the quads of every ribbon, and the hold after a P1 arrival

struct ProjectileState {
  PppInstance instances[kCopyShotsSlots];  // program k in record k
  Vec4 casterPosition;                     // w 1
  RgbaFadeTaskRecord flash;                // the grey flash of the attachment's rain shot
  // P1.
  ShotRecord p1Shots[kProjectileShots];
  SpriteTrail p1Ribbon;                    // the emitter's ribbon (variant 0)
  PppInstance* p1Current;
  int32_t p1EmitCountdown;
  int32_t p1Variant;
  CopyShotsTally p1;                       // launched, finished
  // P4.
  ShotRecord p4Shots[kProjectileShots];
  PppInstance* p4Follow;
  int32_t p4Variant;
  CopyShotsTally p4;
  // P3 (and P5).
  ShotRecord p3Shots[kRainShots];
  CopyShotsRain p3;                        // second form: one shot from the attachment
  // P2.
  ShotRecord p2Shots[kVolleyShots];
  CopyShotsTally p2;
  float facing;                            // radians
  int32_t sequenceIndex;
  int32_t runnerState;
  int32_t done;
  Vec4 lastEmitPoint;                      // where the emitter task last ran the emitter
};

extern ProjectileState StateRecord;

// --- the program bank ---

enum ProjectileProgram : int32_t { kProgramP1, kProgramP2, kProgramP3, kProgramP4 };

// What a member gives the bank and the flights.
struct ProjectileRow {
  ProjectileProgram sequence[4];  // the programs of the sequence table, in order
  int32_t p1Cells[4];             // the P1 variant each P1 cell starts
  int32_t p4Cells[3];             // the P4 variant each P4 cell starts
  CopyShotsModelDraw model;
  CopyShotsTrailDraw ribbon;
  ScriptNative rainBegin;
};

// The member's sequence table: the addresses of the cells that hold the
// script starts (the runner plays the first entry).
extern const ScriptWord* const* const ProjectileSequence[4];

// The packages: the first is loaded without registration, the main one
// holds the program set and the emitter's particle model.
inline constexpr auto kProjectilePppTable = kCopyShotsPppTable;
// The programs the effect releases itself (follow glows it swaps or drops,
// flights) run until then; the others end on their own.
inline constexpr uint16_t kProjectileNever = program_set::kNeverEnds;
inline constexpr uint16_t kProjectileLifetimes[kCopyShotsSlots] = {
    40, kProjectileNever, 40, kProjectileNever, 40, 40, 40, 40, 40, 40,                                 // 0-9
    40, kProjectileNever, 40, 40, 40, kProjectileNever, kProjectileNever, 40, 40, kProjectileNever,     // 10-19
    40, 40, kProjectileNever, 40, kProjectileNever, 40, 40, 40, 40, 40,                                 // 20-29
    40, 40, 40, kProjectileNever, kProjectileNever, kProjectileNever, kProjectileNever,                 // 30-36
    kProjectileNever, kProjectileNever, 40};                                                            // 37-39
inline constexpr program_set::Plan kProjectileSets[] = {
    program_set::PlanOf(kProjectilePppTable, kCopyShotsSlots, kProjectileLifetimes)};
inline constexpr PackageComposition kProjectileMainItems =
    program_set::WithProgramSets(PackageCounts({{9, 1}}), kProjectileSets, 1);
inline constexpr PackageComposition kProjectileFirstItems = PackageCounts({{2, 12}, {3, 12}});
using ProjectilePppTableImage = std::remove_const_t<decltype(FULL_PPP_TABLE(kProjectilePppTable))>;
using ProjectileMainPackageImage = ResourcePackageImage<PackageSize(kProjectileMainItems)>;
using ProjectileFirstPackageImage = ResourcePackageImage<PackageSize(kProjectileFirstItems)>;
extern ProjectilePppTableImage ProjectilePrograms;
extern ProjectileMainPackageImage ProjectileMainPackage;
extern ProjectileFirstPackageImage ProjectileFirstPackage;

// --- the frame ---

int ProjectileStart(EffectHandle handle);
void ProjectileOnLoaded();
void SequenceRunner(TaskNode* node);
void ProjectileEndWatchTask(TaskNode* node);
void ProjectileRecordAttachment();
void ProjectileSceneSetup();
void ProjectileCasterRestore();
void ProjectileRibbonCacheRelease();
// The draw-record buffer the attachment's recorded draw was written into.
void* ProjectileDrawRecord();

// --- P1 and P4 ---

// The program numbers of the bank's glows, trails and rain impacts.
extern const CopyShotsPrograms kProjectilePrograms;

int LaunchProjectiles(ScriptContext* c);
int LaunchProjectileInstances(ScriptContext* c);
void ProjectileThrowImpactStart(ShotRecord* s, const float* rotation, int32_t variant);
void ProjectileFlightImpactStart(ShotRecord* s, const float* rotation, int32_t variant);
// A flight's frame count: distance / divisor truncated (a negative count
// becomes 1).
int32_t ProjectileFrames(float distance, float divisor);
// A flight's aim (pitch, yaw, roll 0) from its start to its end point and
// its ProjectileFrames of |end - start|.
void ProjectileFlight(ShotRecord* s, float divisor);

// --- P2, P3 and P5 ---

int LaunchProjectileVolley(ScriptContext* c);
int ProjectileRainBegin(ScriptContext* c);
int ProjectileRainBeginHidden(ScriptContext* c);
int ProjectileRainShotStep(ScriptContext* c);
void ProjectileVolleyTask(TaskNode* node);
void ProjectileRainShotTask(TaskNode* node);

// --- the member forms ---

void DrawProjectileModelReplay(const float* rotation, const Vec4* position, int32_t brightness);
void DrawProjectileModelMatrix(const float* rotation, const Vec4* position, int32_t brightness);
void DrawProjectileModelAltMatrix(const float* rotation, const Vec4* position, int32_t brightness);
void ProjectileRibbonProjected(SpriteTrail* ribbon, const Mat4* matrix, const Vec4* position);
void ProjectileRibbonViewKeyed(SpriteTrail* ribbon, const Mat4* matrix, const Vec4* position);
void ProjectileRibbonViewShared(SpriteTrail* ribbon, const Mat4* matrix, const Vec4* position);

// The caster's command lists of the five programs.
extern const CommandItem kP1List[];
extern const CommandItem kP2List[];
extern const CommandItem kP3OpeningList[];
extern const CommandItem kP3ClosingList[];
extern const CommandItem kP4List[];
extern const CommandItem kP5List[];

#include "effects/families/projectile/bank.h"
