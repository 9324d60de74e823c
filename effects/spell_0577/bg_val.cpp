// EgoBgValL: two sets of four screen values moved toward targets, handed to
// the host every frame and given back at release, with an own colour fade
// of the host's colour block and the background factors scaled by the
// ambient values saved at creation.
#include "effects/spell_0577/spell0577.h"
#include "frame/host_table.h"

namespace {

void Release(EgoEvalContext* c) { EgoBgValLRelease(c); }
void Evaluate(EgoEvalContext* c) { EgoBgValLEvaluate(c); }

constexpr Vec4 kOnes = {1.0f, 1.0f, 1.0f, 1.0f};
// A colour factor below this counts as black when the evaluation decides on scene flag 1.
constexpr float kThreshold = 0.005f;

// Lets a vector be indexed from 0 to 3, which relies on x, y, z and w lying next to each other.
float* F(Vec4& v) { return &v.x; }

void SetColourBlock(const Vec4& v) {
  int32_t c[4];
  // The cast cuts toward zero, so 127.9 is sent as 127.
  for (int i = 0; i < 4; ++i) c[i] = static_cast<int32_t>((&v.x)[i]);
  Host::AmbientColorSet(c);
}

}  // namespace

EGO_CLASS(EgoBgValLClass, "EgoBgValL", EgoCtrlClass, Release, Evaluate);

void EgoBgValLInit(const EgoBgValLInitRecord& r) {
  EgoBgValL* n = r.node;
  EgoNodeLink(n, r.parent);
  // The host's colours are read before anything is changed, because the release hands these same
  // values back.
  Host::AmbientColorGet(n->savedColour);
  int32_t ambient[4] = {0, 0, 0, 0};
  Host::SceneAmbientGet(ambient);
  for (int i = 0; i < 4; ++i) F(n->savedAmbient)[i] = static_cast<float>(ambient[i]);
  n->colour = n->colourTarget = kOnes;
  n->background = n->backgroundTarget = kOnes;
  n->colourDelta = n->backgroundDelta = Vec4{0.0f, 0.0f, 0.0f, 0.0f};
  Host::ColorFactorsSet(&n->colour);
  Host::SceneFlagsSet(4);
  // A plain assignment, so no release is pending: the node holds factors of one until
  // EgoBgValLStart is called.
  n->flags = kEgoBgValLEased;
  n->endValue = 1.0f;
  n->threshold = kThreshold;
  n->progress = 1.0f;
}

// Set the targets before this call. The linear mode fixes its deltas here, while the eased mode
// reads the targets at each evaluation. Either way the node releases itself once progress reaches
// endValue. At rate 0.25 the linear mode gets to 1 in four evaluations; eased at rate 0.1, an
// endValue of 0.9 is passed on the 22nd.
void EgoBgValLStart(const EgoBgValLStartRecord& r) {
  EgoBgValL* n = r.node;
  n->rate = r.rate;
  n->progress = 0.0f;
  if (r.eased != 0) {
    n->flags |= kEgoBgValLEased | kEgoBgValLRelease;
  } else {
    n->flags &= ~kEgoBgValLEased;
    for (int i = 0; i < 4; ++i) {
      F(n->colourDelta)[i] = F(n->colourTarget)[i] - F(n->colour)[i];
      F(n->backgroundDelta)[i] = F(n->backgroundTarget)[i] - F(n->background)[i];
    }
    n->flags |= kEgoBgValLRelease;
  }
  n->endValue = r.endValue;
}

void EgoBgValLFadeColor(const EgoBgValLFadeRecord& r) {
  EgoBgValL* n = r.node;
  Vec4 from;
  // The first fade starts from the colour now shown and remembers it as home. While the fading
  // flag is set, a new fade starts from the end point of the one before, so call it once that one
  // has arrived.
  if ((n->flags & kEgoBgValLFading) == 0) {
    for (int i = 0; i < 4; ++i) F(from)[i] = static_cast<float>(n->savedColour[i]) * F(n->colour)[i];
    n->fadeHome = from;
  } else {
    for (int i = 0; i < 4; ++i) F(from)[i] = F(n->fadeFrom)[i] + F(n->fadeDelta)[i];
  }
  n->fadeFrom = from;
  const Vec4& to = r.toHome != 0 ? n->fadeHome : r.target;
  for (int i = 0; i < 4; ++i) F(n->fadeDelta)[i] = (&to.x)[i] - F(from)[i];
  // Only a fade to home clears the fading flag on arrival. Other fades keep their final colour on
  // the host until another is started.
  if (r.toHome != 0) n->flags |= kEgoBgValLFadeEnds;
  n->fadeProgress = 0.0f;
  n->flags |= kEgoBgValLFading;
  n->fadeRate = r.rate;
}

void EgoBgValLEvaluate(EgoEvalContext* c) {
  EgoNodeEvaluate(c);
  if (!c->changed) return;
  EgoBgValL* n = static_cast<EgoBgValL*>(c->object);
  float* a = F(n->colour);
  float* b = F(n->background);
  if ((n->flags & kEgoBgValLEased) == 0) {
    n->progress += n->rate;
    if (n->progress < 1.0f) {
      for (int i = 0; i < 4; ++i) {
        a[i] += F(n->colourDelta)[i] * n->rate;
        b[i] += F(n->backgroundDelta)[i] * n->rate;
      }
    } else {
      // The last linear step copies the targets, so rounding in the added steps leaves no error
      // behind.
      n->progress = 1.0f;
      n->colour = n->colourTarget;
      n->background = n->backgroundTarget;
    }
  } else {
    for (int i = 0; i < 4; ++i) {
      // Each evaluation covers a fixed share of what is left: from 1 to 0 at rate 0.2 the factor
      // goes 0.8, 0.64, 0.512.
      a[i] += (F(n->colourTarget)[i] - a[i]) * n->rate;
      b[i] += (F(n->backgroundTarget)[i] - b[i]) * n->rate;
    }
    n->progress += (1.0f - n->progress) * n->rate;
  }
  Host::ColorFactorsSet(&n->colour);
  Vec4 shown;
  for (int i = 0; i < 4; ++i) F(shown)[i] = static_cast<float>(n->savedColour[i]) * a[i];
  SetColourBlock(shown);
  int32_t factors[4];
  for (int i = 0; i < 4; ++i) factors[i] = static_cast<int32_t>(b[i] * F(n->savedAmbient)[i]);
  Host::BackgroundSetFactors(factors);
  if (n->flags & kEgoBgValLFading) {
    float p = n->fadeProgress + n->fadeRate;
    if (p >= 1.0f) {
      p = 1.0f;
      if (n->flags & kEgoBgValLFadeEnds) n->flags &= ~kEgoBgValLFading;
    }
    n->fadeProgress = p;
    // This second write replaces the colour block sent above, so the fade must stay after it. On
    // the evaluation that ends a fade to home, the end colour is still sent once.
    for (int i = 0; i < 4; ++i) F(shown)[i] = F(n->fadeDelta)[i] * p + F(n->fadeFrom)[i];
    SetColourBlock(shown);
  }
  // Red, green and blue must all be on one side of the threshold. A mixed colour leaves the flag
  // as it was, and the fourth value has no say.
  const bool lit = a[0] >= n->threshold && a[1] >= n->threshold && a[2] >= n->threshold;
  const bool dark = a[0] < n->threshold && a[1] < n->threshold && a[2] < n->threshold;
  if ((n->flags & kEgoBgValLSceneFlag) == 0 && lit) {
    Host::SceneFlagsSet(1);
    n->flags |= kEgoBgValLSceneFlag;
  } else if ((n->flags & kEgoBgValLSceneFlag) != 0 && dark) {
    Host::SceneFlagsClear(1);
    n->flags &= ~kEgoBgValLSceneFlag;
  }
  // Release comes last, since the host writes above would overwrite the values it restores.
  if ((n->flags & kEgoBgValLRelease) && n->progress >= n->endValue) {
    EgoEvalContext r = {n, 0, c->frame, {0, 0}};
    EgoBgValLRelease(&r);
  }
}

void EgoBgValLRelease(EgoEvalContext* c) {
  EgoBgValL* n = static_cast<EgoBgValL*>(c->object);
  if (n->parent != nullptr) EgoNodeDetach(n);
  Host::AmbientColorSet(n->savedColour);
  Host::ColorFactorsSet(&kOnes);
  Host::SceneFlagsClear(4);
  // Set whether or not the node was dark, so a release after a fade to black still leaves scene
  // flag 1 on.
  Host::SceneFlagsSet(1);
  int32_t factors[4];
  for (int i = 0; i < 4; ++i) factors[i] = static_cast<int32_t>(F(n->savedAmbient)[i]);
  Host::BackgroundSetFactors(factors);
}
