// The Bezier shots: for every hit a particle program starts at the launch
// point (model point 17) of a hit character and hits it 16 frames later; a
// shot then flies along a cubic Bezier curve from there to the caster's
// launch point in 12 frames, trailing sparks and a sprite ribbon, and ends
// with a second program that hits the caster and a burst of sprites whose
// count follows the hit amount. The scene dims to half at the start and comes
// back at the end.
//
// Two set-ups: one shot per entry of the host's shot hit list, 25 frames
// apart, with a caster motion after the last launch (BezierShotsPerHit), or
// one shot from the first target (BezierShotSingle). A member writes its row
// (BezierShotForms) in its own folder and names the family's macro:
//   BEZIER_SHOT_MEMBER(kForms);
#pragma once

#include <stdint.h>

#include "effects/families/on_loaded/on_loaded.h"
#include "fxlib/particle_pool.h"
#include "fxlib/trail_ribbon.h"

// Where a member reads the hit amount that sizes its burst.
enum class ShotAmount : uint8_t {
  HitAmountFourth,  // TargetGetHitAmount, through its fourth argument
  HitAmountThird,   // TargetGetHitAmount, through its third argument
  HitCountShare,    // the b word of BattleGetHitCount over the total hit count
};

struct BezierShotForms {
  OnLoadedForms frame;
  uint8_t perHit;             // 1: one shot per hit-list entry and the caster motion; 0: one shot
  int32_t launchProgram;
  int32_t impactPrograms[3];  // small, medium and large amounts
  ShotAmount amount;
  float sparkRiseFrom;        // spark velocity y = (RandomFloat() - from) x factor
  float sparkRiseFactor;
  float sparkAccelerationY;
  int32_t fadeBackDelay;      // the single shot's; per hit it is 25 x n + 21
};

struct BezierShot {
  PppInstance launch;     // at the hit character
  PppInstance impact;     // at the caster on arrival
  TrailRibbon ribbon;
  SoundCueRecord sound;   // follows the launch instance
  Vec4 p0, p1, p2, p3;    // control points
  float t;
  float dt;
  int32_t targetSlot;     // battle-context position of the hit character
  int32_t flightFrames;   // flight frames left
  int32_t launchDelay;    // frames until the launch
  int32_t holdFrames;     // frames between the launch and the flight
  int32_t entry;          // the hit-list entry the shot serves
  int32_t frames;         // frames its task has run
};

// Shots the per-hit members keep: one per target the host can name. Entry i
// of a longer hit list is flown by shot i % kBezierShots, which is free again
// long before that entry's launch.
constexpr int kBezierShots = kMaxTargets;
constexpr int32_t kBezierShotSpacing = 25;

// The burst size for an amount class: 24 small (no amount, or below 100),
// 32 medium (100 to 499), 64 large (500 and up).
int32_t BezierShotBurstSize(int32_t amount_class);
// The class of a hit amount m (0 small, 1 medium, 2 large); m < 0 is none.
int32_t BezierShotAmountClass(int32_t m);

// The member's set-up once its programs are bound.
void BezierShotsOnLoaded(const BezierShotForms& forms);

// Every member's programs, its package (one sound, two sprites) and its
// record for the runtime. The launch and impact programs are among 0 to 2;
// the set's entries are also the manager's sprite items (its word 0x24),
// of which the ribbon takes item 4, so the set holds five.
constexpr auto kBezierShotPrograms = MakePppTable(ppp::pppMove, ppp::pppAngMove, ppp::pppScale, ppp::pppColor,
                                                  ppp::pppMatrixXYZ, ppp::pppDrawMatrix, ppp::pppDrawMdl);
constexpr uint16_t kBezierShotLifetimes[] = {40, 40, 40, 40, 40};

#define BEZIER_SHOT_MEMBER(forms)                                                                         \
  namespace {                                                                                             \
  ON_LOADED_RESOURCES(kBezierShotPrograms, 5, kBezierShotLifetimes,                                       \
                      PackageCounts({{2, 1}, {3, 5}, {6, 1}, {9, 2}}));                                   \
  constinit OnLoadedWork<kPppWorkSize> Work = {};                                                         \
  void BezierShotMemberOnLoaded() {                                                                       \
    OnLoadedBindPrograms(Work);                                                                           \
    BezierShotsOnLoaded(forms);                                                                           \
  }                                                                                                       \
  }                                                                                                       \
  ON_LOADED_EFFECT((forms).frame, Work, BezierShotMemberOnLoaded)
