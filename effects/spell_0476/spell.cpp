// Effect 0476: played on the fixed character 20 (no targets) in the
// alternate actor mode: four programs at the caster at 0, 30, 150 and 300
// frames, an afterimage of the caster that drifts away over 120 frames while
// the caster itself is hidden, the scene dimmed until 450 frames after the
// start, a sound and a two-motion list.
#include "effects/families/on_loaded/on_loaded.h"

namespace {

constexpr OnLoadedForms kForms = {.member = 476, .start = OnLoadedStart::B, .loadFlag = 0, .soundEnd = 0};

constexpr auto kPrograms = MakePppTable(ppp::pppMove, ppp::pppAngMove, ppp::pppSclMove, ppp::pppColMove,
                                        ppp::pppMatrixXYZ, ppp::pppDrawMatrix, ppp::pppDrawMdl, ppp::pppDrawShape);
constexpr uint16_t kLifetimes[] = {60, 200, 60, 60};
ON_LOADED_RESOURCES(kPrograms, 4, kLifetimes, PackageCounts({{2, 2}, {3, 4}, {6, 1}}));

constexpr int32_t kCaster = 20;
constexpr int32_t kCopyFrames = 120;
constexpr uint32_t kCopyBufferSize = 0x40000;

constinit OnLoadedWork<kPppWorkSize> Work = {};
alignas(16) constinit uint8_t CopyBuffer[kCopyBufferSize] = {};
constinit int32_t CopyCounter = 0;
constinit PppInstance Instances[4] = {};
constinit SceneTint Tint = {};

constexpr CommandItem kCasterList[] = {{0x108A101A, kCmdWaitMotion}, {0x108A101B, kCmdEndState0}};

struct InstanceRow {
  int32_t program;
  float scale;
  int32_t delay;
};
constexpr InstanceRow kRows[4] = {{2, 0.4f, 0}, {0, 0.4f, 30}, {3, 1.5f, 150}, {1, 0.6f, 300}};

// Moves the afterimage one step further from the caster each frame.
void Spell0476CopyOffsetTask(TaskNode* node) {
  CopyCounter -= 1;
  const int32_t k = kCopyFrames - CopyCounter;
  Host::ActorCopySetOffsets(Battle.casterObject, CopyBuffer, k * 768 / kCopyFrames,
                            (CopyCounter - kCopyFrames) * 96 / kCopyFrames,
                            (CopyCounter - kCopyFrames) * 52 / kCopyFrames, 0);
  if (CopyCounter <= 0) TaskFree(node);
}

void Spell0476EndWatch(TaskNode* node) {
  if (OnLoadedListAndProgramsDone() == 0) return;
  Host::ActorCopyEnd(Battle.casterObject);
  OnLoadedCountdown(node);
}

void Spell0476OnLoaded() {
  Vec4 p;
  void* caster = OnLoadedFixedCast(Work, kCaster, kNoFixedTarget, &p);
  const float facing = InstanceFacing(caster);

  for (int i = 0; i < 4; ++i) {
    PppInstanceCreate(&Instances[i], kRows[i].scale, kRows[i].program, kRows[i].delay);
    InstancePlace(&Instances[i], p, facing);
  }
  Instances[0].offset.z = -14.0f;
  Instances[2].translation.y = p.y + 40.0f;

  Host::ActorCopyBegin(caster);
  Host::ActorCopyUpdate(caster, CopyBuffer);
  CopyCounter = kCopyFrames;
  SceneTintStart(&Tint, 60, 0.5f, 30, 450);
  Host::SceneFlagsSet(4);
  Host::ActorHide(caster);
  Host::SoundPlay(Host::ResourceGetItem(&Package, 6, 0), 64, 256);
  CommandListBind(kCasterList);
  TaskStart(&Spell0476CopyOffsetTask, 0, 0);
  TaskStart(&Spell0476EndWatch, 0, 0);
}

}  // namespace

ON_LOADED_EFFECT(kForms, Work, Spell0476OnLoaded);
