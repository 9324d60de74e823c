// The fade-branch twins (effects 0393 and 0450): one choreography with two
// endings. The caster is drawn through a matrix of the effect's own and moved
// beside the first target and back, eight delayed program-6 instances land
// the hits, an effect model (extra resource 0x4029) is shown beside the
// caster, paired with it and later thrown at the target; then the screen
// fades to black while the host answers a request, and the answer picks the
// ending. Effect 0393 may show a partner as well: a party character the host
// names at the set-up, drawn as a second model.
//
// This family holds the frame both members share (start, on-loaded set-up,
// the timeline task), the work record and the script natives and callbacks
// that behave alike in both. A member defines its package and binding table
// (ON_LOADED_RESOURCES), its script and command lists, its own natives, and
// its row FadeBranchThis, then one FADE_BRANCH_EFFECT line.
//
// Target positions: position 0 is the first target as the host names it; the
// models take position 1 (character id 32, the effect model) and 2 (id 33,
// the partner), each raising the target count by one, so that the script
// reaches them by position. -1 is the caster.
//
// Host requests: the start creates one (its number goes to EffectNumberSet),
// effect 0393's set-up a second (its answer names the partner). A request the
// effect still holds when the host calls the end routine is ended there.
#pragma once

#include <stdint.h>

#include "effects/families/on_loaded/on_loaded.h"
#include "fxlib/fade_wait.h"
#include "fxlib/particle_pool.h"
#include "fxlib/script.h"

constexpr int kFadeBranchInstances = 23;

// The family's helpers with plain names stand in its namespace; the family
// and its members read them through `using namespace fade_branch`.
namespace fade_branch {
constexpr int32_t kModelPosition = 1;    // the effect model
constexpr int32_t kPartnerPosition = 2;  // the partner model
constexpr int32_t kModelCharacter = 32;
constexpr int32_t kPartnerCharacter = 33;
constexpr int32_t kModelResource = 0x4029;
constexpr int32_t kNoPartner = -1;
constexpr int32_t kCasterArg = 0xffff;   // the caster as a script position
constexpr int32_t kGlideFrames = 45;
constexpr int32_t kFlightFrames = 12;

// Instance records: 0 to 10 the program of the same index, 12 to 14 three
// program-9 instances, 15 to 22 the eight program-6 hits; 11 unused.
constexpr int kCardRecord = 7;
constexpr int kHitRecords = 15;
}  // namespace fade_branch

struct FadeBranchWorkArea {
  PppInstance instances[kFadeBranchInstances];
  Mat4 casterMatrix;
  Vec4 casterAngles;    // x, y, z rotation (w not read)
  Vec4 casterPosition;  // the caster matrix's translation every frame
  Mat4 modelMatrix;
  Vec4 modelAngles;
  Vec4 modelPosition;
  Vec4 casterStart;     // w 1
  Vec4 targetPoint;
  Vec4 pathStart;
  Vec4 pathEnd;
  Vec4 flightAngles;    // pitch, heading
  RgbaFadeTaskRecord flash;
  ColorFadeRecord dim;
  ColorFadeRecord restore;
  float facing;          // 3 pi / 2 minus the caster's yaw, wrapped
  int32_t actionHandle;  // kNoCasterActionHandle when none
  int32_t partnerIndex;
  int32_t partnerKind;   // also the partner's extra resource; kNoPartner
  int32_t partnerSound;  // kind-6 item of the partner's voice
  int32_t pathCountdown;
  int32_t trailCountdown;
  int32_t fallCountdown;
  int32_t done;          // 1 once the script and the caster's list have ended
};

// A member's row.
struct FadeBranchMember {
  const ScriptWord* script;
  void (*sceneSetup)();
  void (*timelineEnd)();
  TaskRoutine endWatch;
};
extern const FadeBranchMember FadeBranchThis;

constexpr int32_t kFadeBranchStepSize = 0x100000;
extern OnLoadedWork<kPppWorkSize, kFadeBranchStepSize> FadeBranchWork;
extern FadeBranchWorkArea* FadeBranchArea;
namespace fade_branch {
extern CommandListState CasterState;
extern CommandListState SecondState;

inline FadeBranchWorkArea& W() { return *FadeBranchArea; }
inline PppInstance* Record(int k) { return &FadeBranchArea->instances[k]; }
}  // namespace fade_branch

// ---------------------------------------------------------------------------
// Frame.

int FadeBranchStart(EffectHandle handle);
void FadeBranchOnLoaded();
void FadeBranchTimelineTask(TaskNode* node);
// The end routine: StandardEnd, after ending the requests still held.
int FadeBranchEnd();
// Ends one host request the effect holds (HostRequestEnd; the count of held
// requests never drops below 0).
void FadeBranchRequestEnd();
namespace fade_branch {
// Counts a request HostRequestCreate answered with a number (0 or more).
void RequestCreated(int32_t v);
}  // namespace fade_branch

// ---------------------------------------------------------------------------
// Shared steps.

// Set-up steps 1 and 2 (caster start, facing) and step 6 (handles reset).
void FadeBranchSetupCaster();
void FadeBranchSetupReset();

namespace fade_branch {
// The matrix of the actor at `position` from its scales and the angles.
void BuildMatrix(int position, Mat4* m, const Vec4& angles);
void BuildCasterMatrix();
void BuildModelMatrix();
// Attaching hands the matrix to the actor's drawing; detaching gives the
// host's own back (a battle character's position written back first).
void AttachMatrix(int position, Mat4* m);
// The matrix's translation row and the position kept with it set to `at`,
// then the matrix attached to the actor at `position`.
void PlaceAndAttach(int position, Mat4* m, Vec4* kept, const Vec4& at);
void DetachMatrix(int position);
// `offset` (w 1) turned about y by `angle` and added to `base`, w 1.
Vec4 TurnedOffset(const Vec4& base, Vec4 offset, float angle);
// The linear blend start x t + end x (1 - t) in x, y, z, w 1.
Vec4 Blend(const Vec4& start, const Vec4& end, float t);
// Releases an instance record while it is listed.
void ReleaseRecord(int k);
// A hook's countdown less the frames the host advanced in this call (its
// frame step), never below 0: a hook runs once a call while the script's
// waits count frames, so a countdown of the wait's length ends with the
// wait at any frame step.
int32_t CountDownFrames(int32_t n);
// The first target's model point 16 (its position first), w 1; the caster's
// position when the host named no target.
Vec4 TargetImpactPoint();
// A program started on record k, placed and turned by the facing.
PppInstance* StartRecord(int k, int32_t program, float scale, int32_t delay, PppInstanceRoutine start_callback);
}  // namespace fade_branch

// ---------------------------------------------------------------------------
// Shared natives, hooks and callbacks.

int FadeBranchLoadModels(ScriptContext*);
int FadeBranchActionStart(ScriptContext*);
int FadeBranchActionRelease(ScriptContext*);
int FadeBranchHitBursts(ScriptContext*);
int FadeBranchModelGlideStep(ScriptContext*);
int FadeBranchModelDetach(ScriptContext*);
int FadeBranchModelUnpair(ScriptContext*);
int FadeBranchCardRelease(ScriptContext*);
void FadeBranchFlightTrail();
// Gives back the parts FadeBranchLoadModels loaded (the effect model's and
// the partner's), once the models are restored.
void FadeBranchReleaseModels();
void FadeBranchFollowModel(PppInstance* p);
// Instances placed once on the model's point 6 or the caster's point 8.
void FadeBranchPlaceAtModelPoint6(PppInstance* p);
void FadeBranchPlaceAtCasterPoint8(PppInstance* p);
// Puts a made model at its position of the target list (target count + 1).
void FadeBranchPlaceModel(int32_t position, int32_t character, void* actor);
// Record 7, the camera-facing card: program 7 with its step callback, its
// matrix copied (mode 2) and its fade-out counter at 6.
void FadeBranchCardStart(PppInstanceRoutine step);
// The card's placement in front of the camera, shared by both steps.
void FadeBranchCardPlace(PppInstance* p);
// The opening: record k (program k) at the caster's feet, the caster drawn
// through its matrix from its start, the scene dimmed to half over 30 frames.
void FadeBranchOpening(int k);
// The effect model's glide start: from and to the caster's start plus the
// offsets turned by the facing plus 3 pi / 4, its matrix attached.
void FadeBranchGlideStart(const Vec4& from, const Vec4& to);
// 1 when there is a first target and it is of a large kind.
bool FadeBranchFirstTargetLarge();
// The model's flight into the first target (12 frames) and its steps; with
// the size test a target that is not large is struck 0.5 below its top by
// program 4, else at its point 16 by program 3.
void FadeBranchFlightStart(bool size_test);
void FadeBranchFlightStep(bool size_test);
// The effect model made and put at position 1.
void FadeBranchCreateModel();
// The default ending's point burst (record 5 at the model's point 6).
void FadeBranchPointBurst(int32_t delay);
// The alternative ending's fall start: `below` under the caster's start.
void FadeBranchFallStart(float below, int32_t frames);
// The end watch of both members: 1 once every instance has ended and the
// timeline is done (nothing while the host holds the effect).
int FadeBranchEndDue();

#define FADE_BRANCH_EFFECT(forms)                                                                            \
  ON_LOADED_INFO(forms)                                                                                      \
  constinit EffectDescription ThisEffect = {&Package, Programs.entry, &FadeBranchOnLoaded,                    \
                                            decltype(FadeBranchWork)::kBufferSize};                          \
  EFFECT_OVERLAY_TABLE(MakeOverlayTable(                                                                     \
      OverlayGroup::G1, {.start = &FadeBranchStart, .end = &FadeBranchEnd, .draw = &StartupWait}, &InfoBlock))
