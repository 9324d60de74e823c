// Ego background and screen-value nodes.
#include "ego/ego_bg.h"

#include "frame/host_table.h"

namespace {
void BgValRelease(EgoEvalContext* c) { EgoBgValRelease(c); }
void BgValEvaluate(EgoEvalContext* c) { EgoBgValEvaluate(c); }
}  // namespace

EGO_CLASS(EgoBgAmbClass, "EgoBgAmb", EgoCtrlClass, EgoBgAmbRelease, EgoBgAmbEvaluate);
// The slot entries forward to the handlers.
EGO_CLASS(EgoBgValClass, "EgoBgVal", EgoCtrlClass, BgValRelease, BgValEvaluate);

constinit EgoScreenFactorsState EgoScreenFactors = {{1.0f, 1.0f, 1.0f, 1.0f}, 1.0f};

namespace {
constinit const float kOnes[4] = {1.0f, 1.0f, 1.0f, 1.0f};

float* F(Vec4& v) { return &v.x; }

void TruncatedProducts(int32_t out[4], const float* a, const float* b) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<int32_t>(a[i] * b[i]);
}
}  // namespace

// --- EgoBgAmb
void EgoBgAmbEvaluate(EgoEvalContext* c) {
  EgoNodeEvaluate(c);
  if (!c->changed) return;
  EgoBgAmb* n = static_cast<EgoBgAmb*>(c->object);
  float* cur = F(n->current);
  const float* tgt = F(n->target);
  const float* d = F(n->delta);
  if (n->eased) {
    for (int i = 0; i < 4; ++i) cur[i] += (tgt[i] - cur[i]) * n->rate;
  } else if (n->progress >= 1.0f) {
    // Linear moves test progress before stepping. At rate 0.3 the fourth step brings progress to
    // 1.2, and the next evaluation replaces current with the exact target.
    n->current = n->target;
  } else {
    for (int i = 0; i < 4; ++i) cur[i] += d[i] * n->rate;
    n->progress += n->rate;
  }
  // 128 is the neutral level: it gives back the base, while 64 gives base - 0.5.
  Host::SceneAmbientSet(n->current.x / 128.0f + n->base[0] - 1.0f, n->current.y / 128.0f + n->base[1] - 1.0f,
                        n->current.z / 128.0f + n->base[2] - 1.0f);
}

void EgoBgAmbRelease(EgoEvalContext* c) {
  EgoBgAmb* n = static_cast<EgoBgAmb*>(c->object);
  EgoNodeDetach(n);
  Host::SceneAmbientSet(n->base[0], n->base[1], n->base[2]);
}

// --- EgoBgVal
void EgoBgValInit(const EgoBgValInitRecord& r) {
  EgoBgVal* n = r.node;
  EgoNodeLink(n, r.parent);
  // The screen level, ambient colour and scene values are read before the node writes its own,
  // since release hands them back.
  EgoScreenValuesReset();
  Host::AmbientColorGet(n->savedAmbient);
  int32_t scene[4];
  Host::SceneAmbientGet(scene);
  float* saved = F(n->savedScene);
  for (int i = 0; i < 4; ++i) saved[i] = static_cast<float>(scene[i]);
  const Vec4 one = {1.0f, 1.0f, 1.0f, 1.0f}, zero = {0.0f, 0.0f, 0.0f, 0.0f};
  n->colour = n->colourTarget = n->background = n->backgroundTarget = one;
  n->colourDelta = n->backgroundDelta = zero;
  Host::ColorFactorsSet(&n->colour);
  Host::SceneFlagsSet(4);
  n->flags = kEgoBgValEased;
  n->endValue = 1.0f;
  n->threshold = 0.005f;
  n->progress = 1.0f;
  n->rate = 1.0f;
}

void EgoBgValStart(const EgoBgValStartRecord& r) {
  EgoBgVal* n = r.node;
  n->rate = r.rate;
  n->progress = 0.0f;
  if (r.eased) {
    n->flags |= kEgoBgValEased;
  } else {
    n->flags &= ~kEgoBgValEased;
    // The deltas run from the present values, so the caller must have written the targets before
    // this call.
    for (int i = 0; i < 4; ++i) {
      F(n->colourDelta)[i] = F(n->colourTarget)[i] - F(n->colour)[i];
      F(n->backgroundDelta)[i] = F(n->backgroundTarget)[i] - F(n->background)[i];
    }
  }
  n->flags |= kEgoBgValRelease;
  n->endValue = r.endValue;
}

void EgoBgValEvaluate(EgoEvalContext* c) {
  EgoNodeEvaluate(c);
  if (!c->changed) return;
  EgoBgVal* n = static_cast<EgoBgVal*>(c->object);
  float* col = F(n->colour);
  float* bg = F(n->background);
  if (n->flags & kEgoBgValEased) {
    for (int i = 0; i < 4; ++i) {
      col[i] += (F(n->colourTarget)[i] - col[i]) * n->rate;
      bg[i] += (F(n->backgroundTarget)[i] - bg[i]) * n->rate;
    }
    // Progress eases by the same fraction as the colours: at rate 0.25 it reads 0.25, then 0.4375,
    // so an end value of 0.4 is reached on the second evaluation.
    n->progress += (1.0f - n->progress) * n->rate;
  } else {
    n->progress += n->rate;
    // Progress is tested after the step, so the evaluation that completes the move also lands
    // exactly on the targets.
    if (n->progress >= 1.0f) {
      n->progress = 1.0f;
      n->colour = n->colourTarget;
      n->background = n->backgroundTarget;
    } else {
      for (int i = 0; i < 4; ++i) {
        col[i] += F(n->colourDelta)[i] * n->rate;
        bg[i] += F(n->backgroundDelta)[i] * n->rate;
      }
    }
  }
  Host::ColorFactorsSet(&n->colour);
  int32_t v[4];
  // Each result starts from the saved ambient, not from the last one sent, so truncation does not
  // build up over frames.
  for (int i = 0; i < 4; ++i) v[i] = static_cast<int32_t>(static_cast<float>(n->savedAmbient[i]) * col[i]);
  Host::AmbientColorSet(v);
  TruncatedProducts(v, F(n->savedScene), bg);
  Host::BackgroundSetFactors(v);
  // col points into the node, so the clamp in EgoScreenValuesSet also changes n->colour, and the
  // level tests below read the clamped values.
  EgoScreenValuesSet(col);
  // Scene flag 1 follows the colour level.
  const bool below = n->threshold > col[0] && n->threshold > col[1] && n->threshold > col[2];
  const bool above = col[0] >= n->threshold && col[1] >= n->threshold && col[2] >= n->threshold;
  // With channels on both sides of the threshold neither test holds and the flag keeps its state.
  // The node's own bit limits the host calls to real changes.
  if ((n->flags & kEgoBgValSceneFlag) && below) {
    Host::SceneFlagsClear(1);
    n->flags &= ~kEgoBgValSceneFlag;
  } else if (!(n->flags & kEgoBgValSceneFlag) && above) {
    Host::SceneFlagsSet(1);
    n->flags |= kEgoBgValSceneFlag;
  }
  // Release comes last so that the restored values replace those sent above.
  if ((n->flags & kEgoBgValRelease) && n->progress >= n->endValue) EgoBgValRelease(c);
}

void EgoBgValRelease(EgoEvalContext* c) {
  EgoBgVal* n = static_cast<EgoBgVal*>(c->object);
  EgoNodeDetach(n);
  Host::AmbientColorSet(n->savedAmbient);
  Host::ColorFactorsSet(kOnes);
  Host::SceneFlagsClear(4);
  Host::SceneFlagsSet(1);
  int32_t v[4];
  for (int i = 0; i < 4; ++i) v[i] = static_cast<int32_t>(F(n->savedScene)[i]);
  Host::BackgroundSetFactors(v);
  // A writable copy is needed because EgoScreenValuesSet clamps in place. The ratios it sends, 1 /
  // last, undo the factors applied so far.
  float ones[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  EgoScreenValuesSet(ones);
  Host::ScreenSetLevel(EgoScreenFactors.savedLevel);
}

// --- Screen factors.
void EgoScreenValuesReset() {
  for (float& f : EgoScreenFactors.last) f = 1.0f;
  EgoScreenFactors.savedLevel = Host::ScreenGetLevel();
}

void EgoScreenValuesSet(float* f) {
  for (int i = 0; i < 4; ++i) {
    // The negated test also turns a NaN into 0.01. This lower limit keeps last above zero for the
    // next division.
    if (!(f[i] > 0.01f)) f[i] = 0.01f;
    else if (f[i] >= 100.0f) f[i] = 100.0f;
  }
  float q[4];
  // The host gets the change since the last call: going from 0.5 to 1.0 sends 2.0.
  for (int i = 0; i < 4; ++i) q[i] = f[i] / EgoScreenFactors.last[i];
  float m = q[0];
  if (q[1] > m) m = q[1];
  if (q[2] > m) m = q[2];
  Host::ScreenApplyFactors(q[0], q[1], q[2], q[3], m, m);
  for (int i = 0; i < 4; ++i) EgoScreenFactors.last[i] = f[i];
}
