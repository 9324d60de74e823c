// The darkened stage's steps.
#include "effects/families/dark_stage/dark_stage.h"

#include "frame/frame.h"
#include "frame/host_table.h"

// Runs the stage as separate steps over one static record, whose nodes are handed one another's
// addresses. DarkStageSetup must come first, because it collects the targets that the darkening
// spares and empties the faded list. DarkStageDarken then fills that list through Party, and the
// hiding and showing steps work from it. DarkStageBurst likewise has to precede
// DarkStageBurstSound, whose node sits on the burst frame.
constinit DarkStage DarkStageNodes = {};

namespace {

DarkStage& S() { return DarkStageNodes; }

PartyFadeList Party() { return {S().faded, &S().fadedCount, kDarkStageParty}; }

}  // namespace

void DarkStageSetup(float centreDrop) {
  DarkStage& s = S();
  ego_member::TargetsInit(&s.targets, &SceneRoot, EgoEffectHandle, 0, 1);
  EgoVecInit(&s.centre, &SceneRoot);
  TargetsCentre(&s.centre.value.x, &EgoRootPosition.value.x);
  s.centre.value.y -= centreDrop;
  EgoSeCreateStarted(&s.sound0, &EgoRootMatrix, &s.centre, 0);
  s.sound0.flags |= kEgoSeNotPositional | 4u;
  EgoBgValStatic.cls = &EgoBgValClass;
  EgoBgValInit({&EgoBgValStatic, &ScreenRoot});
  EgoFlashInit(&s.flash);
  // Drops the entries of an earlier run, so a hide before the darkening touches nobody.
  s.fadedCount = 0;
}

void DarkStageOpening() { EgoNdPartCreate(&S().program2, &EgoRootMatrix, 2); }

void DarkStageDarken() {
  DarkStage& s = S();
  ego_member::SetBackgroundTargets(0.0f);
  EgoBgValFade(0.05f);
  PartyFadeOut(s.targets, Party(), 15);
}

void DarkStageDrawMode(int32_t mode) {
  HostLock lock;
  Host::DrawSetMode(mode);
}

void DarkStageHideParty() {
  for (int32_t i = 0; i < S().fadedCount; ++i) Host::CharacterSetVisible(S().faded[i], 0);
}

void DarkStageBurst(EgoVec* position) {
  DarkStage& s = S();
  // The scale comes first because the frame takes its address, and the particle part in turn takes
  // the frame's.
  EgoScaleCreate(&s.burstScale, 0.56f);
  EgoStdMatInit({&s.burstFrame, &SceneRoot, &EgoRootMatrix, position, &EgoRootRotation, &s.burstScale});
  EgoNdPartCreate(&s.program1, &s.burstFrame, 1);
}

void DarkStageBurstSound(EgoSe* node, int32_t index) {
  EgoSeCreateStarted(node, &S().burstFrame, &EgoRootPosition, index);
}

void DarkStageShowParty() { PartyFadeIn(Party(), 15, true); }

void DarkStageRestore() {
  ego_member::SetBackgroundTargets(1.0f);
  EgoBgValFadeOut(0.05f, 1.0f);
  DarkStageDrawMode(0);
}

void DarkStageFlashColours() {
  EgoFlash& f = S().flash;
  f.color = Vec4{255.0f, 255.0f, 255.0f, 128.0f};
  f.endColor = Vec4{0.0f, 0.0f, 0.0f, 128.0f};
}
