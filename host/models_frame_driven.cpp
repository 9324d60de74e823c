// Models of what the frame-driven effects (the timed-table and event-table
// effects) need of the host.
//
// Signals. EffectSignalTest follows World::signals when a schedule is set.
// Without one (and with World::signal_default) the host plays a
// host-signalled effect to its end by itself: signal 0 (run) holds on every
// frame; signal 1 (end) holds once the effect has been quiet for
// World::signal_quiet_frames frames, quiet meaning that it made no host call
// beyond its start-up wait, its draw head (the camera matrices), the signal
// tests and the end report; and at the latest World::signal_end_frames
// frames after its first signal test (tables whose rows loop never go quiet);
// once raised it holds. Other signals answer 0.
//
// Extra resources. ExtraResourceLoad, ExtraResourceLoadPart,
// ExtraResourceBindPart and ExtraResourceReleasePart keep which parts are
// held; a part bound that is not loaded, a part released twice and a part
// still held at the end are findings (a release of a part never loaded is
// only recorded). Loads are over at once (the loading queries answer 0).
//
// Screen values (the scene's domain, kept here for the dimming effects):
// ScreenGetParams3, ScreenGetParamA/B/C answer World::screen_params3 and
// screen_param_a/b/c, and their setters write them.
//
// Textures and shapes (the draw domain): TexturePageResolve answers 0 while
// World::texture_page_found is 0; otherwise the model installed before it
// answers, or, without one, it fills the page record and answers
// texture_page_found. DrawTexturedShape must get a page record that a
// resolve of the same frame found, under the lock.
//
// Curve tables (the maths domain): MatrixTableSetup(coefficients, points, n)
// writes, for x, y and z, the coefficients of the polynomial of degree n - 1
// through the n points at t = 0, 1 / (n - 1), ..., 1 (four per axis, rows 0
// to 2 of the 4 x 4 block; row 3 holds n); MatrixTableApply(out, t, points,
// coefficients, n) evaluates it (w 1), so the curve reaches the last point at
// t = 1. n outside 2 to 4 is a finding.
//
// Actors, battle and characters (the world's domain, as the prop effects use
// them). Objects made by ObjectCreate ("object:...") are handled here; every
// other actor goes to the model installed before, when there is one, and
// otherwise: ActorGetMatrix of a character's actor is the turn by the
// world's yaw about y with the world position as translation, of an object
// the matrix last attached to it (ActorAttachMatrix), else the identity; it
// fills the out matrix when one is given and answers a host record.
// ActorGetBaseWidth is World::base_widths (8 when unlisted).
// ActorGetBonePosition(actor, bone, offset, out) is the actor's translation
// moved by `bone` along y and by the offset's x, y, z. HitListGet answers
// World::hit_list (the targets when empty); CharacterGetAction answers
// World::actions.
#include "host/models_frame_driven.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/models_ppp.h"
#include "host/routines.h"
#include "host/task_service.h"

namespace host {
namespace {

constexpr size_t kListSize = 256;
constexpr uint32_t kPageMagic = 0x45474150;  // "PAGE"

struct Models {
  FrameDrivenState state;
  std::vector<int> quiet_routines;
  uint8_t* hit_list = nullptr;
  float* matrices = nullptr;  // 64 records of 16 floats, handed out in turn
  int next_matrix = 0;
  std::map<uint32_t, const float*> attached;  // object -> matrix the plug-in attached
};

std::map<const TestHost*, std::weak_ptr<Models>>& Registry() {
  static std::map<const TestHost*, std::weak_ptr<Models>> r;
  return r;
}

// Multiplies out (a polynomial, lowest power first) by (t - root) / scale.
void MulLinear(std::vector<double>& p, double root, double scale) {
  std::vector<double> r(p.size() + 1, 0.0);
  for (size_t i = 0; i < p.size(); ++i) {
    r[i + 1] += p[i] / scale;
    r[i] -= p[i] * root / scale;
  }
  p = r;
}

}  // namespace

FrameDrivenState* FrameDrivenStateOf(TestHost& host) {
  auto it = Registry().find(&host);
  if (it == Registry().end()) return nullptr;
  auto m = it->second.lock();
  return m ? &m->state : nullptr;
}

void InstallFrameDrivenModels(TestHost& h) {
  if (auto it = Registry().find(&h); it != Registry().end() && !it->second.expired()) return;
  auto m = std::make_shared<Models>();
  Registry()[&h] = m;
  TestHost* host = &h;
  for (const char* name : {"SceneIsRunning", "ResourceGroupBusy", "EffectLoadRequest", "EffectLoadState",
                           "CameraGetProjectionMatrix", "CameraGetViewMatrix", "EffectSignalTest", "EffectOnHold",
                           "EffectReportFinished"})
    m->quiet_routines.push_back(RoutineIndex(name));
  m->hit_list = static_cast<uint8_t*>(HostRecord(h, kListSize, "hit-list"));
  m->matrices = static_cast<float*>(HostRecord(h, 64 * 64, "actor-matrices"));

  // --- signals ---
  h.SetModel("EffectSignalTest", [host, m](Call& c) {
    const World& w = host->world();
    const int f = host->frame();
    if (!w.signals.empty() || !w.signal_default) return Result::Int(SignalAt(w, c.I(0), f));
    FrameDrivenState& s = m->state;
    if (s.first_signal_frame < 0) s.first_signal_frame = s.last_active_frame = f;
    const auto& events = host->Events();
    if (s.events_scanned > events.size()) s.events_scanned = 0;
    for (size_t i = s.events_scanned; i < events.size(); ++i) {
      const Event& e = events[i];
      if (e.kind != Event::HostCall) continue;
      bool quiet = false;
      for (int r : m->quiet_routines) quiet = quiet || r == e.routine;
      if (!quiet && e.frame > s.last_active_frame) s.last_active_frame = e.frame;
    }
    s.events_scanned = events.size();
    if (c.I(0) == 0) return Result::Int(1);
    if (c.I(0) != 1) return Result::Int(0);
    const bool quiet = f - s.last_active_frame > w.signal_quiet_frames;
    const bool late = f - s.first_signal_frame >= w.signal_end_frames;
    if (s.end_signal_frame < 0 && (quiet || late)) s.end_signal_frame = f;
    return Result::Int(s.end_signal_frame >= 0 ? 1 : 0);
  });

  // --- extra resources ---
  h.SetModel("ExtraResourceLoad", [m](Call& c) {
    m->state.resources_loaded.insert(c.I(0));
    return Result::None();
  });
  h.SetModel("ExtraResourceLoadPart", [m](Call& c) {
    m->state.parts_held.insert({c.I(0), c.I(1)});
    m->state.parts_released.erase({c.I(0), c.I(1)});
    return Result::None();
  });
  h.SetModel("ExtraResourceBindPart", [host, m](Call& c) {
    if (!m->state.parts_held.count({c.I(0), c.I(1)}))
      host->Finding("ExtraResourceBindPart(" + std::to_string(c.I(0)) + ", " + std::to_string(c.I(1)) +
                    ") of a part that is not loaded");
    return Result::None();
  });
  h.SetModel("ExtraResourceReleasePart", [host, m](Call& c) {
    const std::pair<int, int> part{c.I(0), c.I(1)};
    const std::string what = "ExtraResourceReleasePart(" + std::to_string(c.I(0)) + ", " + std::to_string(c.I(1)) + ")";
    if (m->state.parts_released.count(part)) {
      host->Finding(what + " twice");
    } else if (m->state.parts_held.count(part)) {
      m->state.parts_held.erase(part);
      m->state.parts_released.insert(part);
    }
    return Result::None();
  });
  h.SetModel("ExtraResourceIsLoading", [](Call&) { return Result::Int(0); });
  h.SetModel("ExtraResourceIsLoadingPart", [](Call&) { return Result::Int(0); });
  h.AddEndCheck([host, m] {
    for (const auto& [id, part] : m->state.parts_held)
      host->Finding("part " + std::to_string(part) + " of extra resource " + std::to_string(id) + " was never released");
  });

  // --- screen values ---
  h.SetModel("ScreenGetParams3", [host](Call& c) {
    for (int i = 0; i < 3; ++i)
      if (float* out = c.P<float>(i)) *out = host->world().screen_params3[i];
    return Result::None();
  });
  h.SetModel("ScreenSetParams3", [host](Call& c) {
    for (int i = 0; i < 3; ++i) host->world().screen_params3[i] = c.F(i);
    return Result::None();
  });
  h.SetModel("ScreenGetParamA", [host](Call&) { return Result::Float(host->world().screen_param_a); });
  h.SetModel("ScreenGetParamB", [host](Call&) { return Result::Float(host->world().screen_param_b); });
  h.SetModel("ScreenGetParamC", [host](Call&) { return Result::Float(host->world().screen_param_c); });
  h.SetModel("ScreenSetParamA", [host](Call& c) {
    host->world().screen_param_a = c.F(0);
    return Result::None();
  });
  h.SetModel("ScreenSetParamB", [host](Call& c) {
    host->world().screen_param_b = c.F(0);
    return Result::None();
  });
  h.SetModel("ScreenSetParamC", [host](Call& c) {
    host->world().screen_param_c = c.F(0);
    return Result::None();
  });

  // --- texture pages and textured shapes ---
  const Model resolve = h.ModelOf("TexturePageResolve");
  h.SetModel("TexturePageResolve", [host, m, resolve](Call& c) {
    ++m->state.page_resolves;
    uint32_t* rec = c.P<uint32_t>(6);
    if (rec == nullptr) {
      host->Finding("TexturePageResolve without a page record");
      return Result::Int(0);
    }
    if (host->world().texture_page_found == 0) return Result::Int(0);
    if (resolve) return resolve(c);
    rec[0] = kPageMagic;
    for (int i = 0; i < 6; ++i) rec[1 + i] = c.W(i);
    return Result::Int(host->world().texture_page_found);
  });
  h.SetModel("DrawTexturedShape", [host, m](Call& c) {
    ++m->state.shapes_drawn;
    if (host->data().lock_flag != 1) host->Finding("DrawTexturedShape with the lock int at " + std::to_string(host->data().lock_flag));
    // The page record must come from a resolve of this frame that found the page.
    bool resolved = false;
    const auto& events = host->Events();
    const int resolve_index = RoutineIndex("TexturePageResolve");
    for (auto it = events.rbegin(); it != events.rend() && it->frame == host->frame(); ++it)
      if (it->routine == resolve_index && it->kind == Event::HostCall && it->words.size() == 7 &&
          it->words[6] == c.W(1)) {
        resolved = it->ret != "0";
        break;
      }
    if (!resolved) host->Finding("DrawTexturedShape with a page record TexturePageResolve did not fill in this frame");
    if (c.W(6) == 0) host->Finding("DrawTexturedShape without a matrix");
    return Result::None();
  });

  // --- curve tables ---
  h.SetModel("MatrixTableSetup", [host](Call& c) {
    float* out = c.P<float>(0);
    const float* points = c.P<float>(1);
    const int n = c.I(2);
    if (out == nullptr || points == nullptr || n < 2 || n > 4) {
      host->Finding("MatrixTableSetup of " + std::to_string(n) + " points");
      return Result::None();
    }
    for (int axis = 0; axis < 3; ++axis) {
      std::vector<double> sum(4, 0.0);
      for (int k = 0; k < n; ++k) {
        std::vector<double> basis = {1.0};
        const double tk = static_cast<double>(k) / (n - 1);
        for (int j = 0; j < n; ++j)
          if (j != k) {
            const double tj = static_cast<double>(j) / (n - 1);
            MulLinear(basis, tj, tk - tj);
          }
        for (size_t p = 0; p < basis.size(); ++p) sum[p] += basis[p] * points[4 * k + axis];
      }
      for (int p = 0; p < 4; ++p) out[4 * axis + p] = static_cast<float>(sum[p]);
    }
    out[12] = static_cast<float>(n), out[13] = out[14] = out[15] = 0.0f;
    return Result::None();
  });
  h.SetModel("MatrixTableApply", [host](Call& c) {
    float* out = c.P<float>(0);
    const float t = c.F(1);
    const float* coeffs = c.P<float>(3);
    if (out == nullptr || coeffs == nullptr || c.I(4) < 2 || c.I(4) > 4 || coeffs[12] != static_cast<float>(c.I(4))) {
      host->Finding("MatrixTableApply of a table MatrixTableSetup did not make for " + std::to_string(c.I(4)) + " points");
      return Result::None();
    }
    for (int axis = 0; axis < 3; ++axis) {
      double v = 0.0, power = 1.0;
      for (int p = 0; p < 4; ++p, power *= t) v += coeffs[4 * axis + p] * power;
      out[axis] = static_cast<float>(v);
    }
    out[3] = 1.0f;
    return Result::None();
  });

  // --- actors ---
  // Objects made by ObjectCreate are handled here; other actors go to the
  // model installed before, when there is one.
  auto is_object = [host](uint32_t actor) { return host->Describe(actor).rfind("\"object:", 0) == 0; };
  auto matrix_of = [host, m](uint32_t actor, float out[16]) {
    const World& w = host->world();
    for (int i = 0; i < 16; ++i) out[i] = i % 5 == 0 ? 1.0f : 0.0f;
    const int ch = ActorCharacter(*host, actor);
    if (ch >= 0) {
      auto y = w.yaws.find(ch);
      const float yaw = y != w.yaws.end() ? y->second : 0.0f;
      out[0] = std::cos(yaw), out[2] = -std::sin(yaw);
      out[8] = std::sin(yaw), out[10] = std::cos(yaw);
      const World::Place p = w.PositionOf(ch);
      out[12] = p.x, out[13] = p.y, out[14] = p.z;
    } else if (auto a = m->attached.find(actor); a != m->attached.end()) {
      std::memcpy(out, a->second, 64);
    }
  };
  const Model get_matrix = h.ModelOf("ActorGetMatrix");
  h.SetModel("ActorGetMatrix", [m, matrix_of, is_object, get_matrix](Call& c) {
    if (get_matrix && !is_object(c.W(0))) return get_matrix(c);
    float* rec = m->matrices + 16 * (m->next_matrix++ % 64);
    matrix_of(c.W(0), rec);
    if (float* out = c.P<float>(1)) std::memcpy(out, rec, 64);
    return Result::Ptr(rec);
  });
  const Model attach = h.ModelOf("ActorAttachMatrix");
  h.SetModel("ActorAttachMatrix", [m, is_object, attach](Call& c) {
    if (attach && !is_object(c.W(0))) return attach(c);
    if (c.W(1) == 0)
      m->attached.erase(c.W(0));
    else
      m->attached[c.W(0)] = c.P<const float>(1);
    return Result::None();
  });
  const Model width = h.ModelOf("ActorGetBaseWidth");
  h.SetModel("ActorGetBaseWidth", [host, is_object, width](Call& c) {
    if (width && !is_object(c.W(0))) return width(c);
    const int ch = ActorCharacter(*host, c.W(0));
    auto& widths = host->world().base_widths;
    auto it = widths.find(ch);
    return Result::Float(it != widths.end() ? it->second : 8.0f);
  });
  const Model bone = h.ModelOf("ActorGetBonePosition");
  h.SetModel("ActorGetBonePosition", [matrix_of, is_object, bone](Call& c) {
    if (bone && !is_object(c.W(0))) return bone(c);
    float* out = c.P<float>(3);
    if (out == nullptr) return Result::None();
    float mat[16];
    matrix_of(c.W(0), mat);
    const float* offset = c.P<const float>(2);
    out[0] = mat[12] + (offset ? offset[0] : 0.0f);
    out[1] = mat[13] + static_cast<float>(c.I(1)) + (offset ? offset[1] : 0.0f);
    out[2] = mat[14] + (offset ? offset[2] : 0.0f);
    out[3] = 1.0f;
    return Result::None();
  });

  // --- battle and characters ---
  auto list_model = [host](uint8_t* bytes, const std::vector<int>& list, Call& c) {
    const std::vector<int>& l = list.empty() ? host->world().targets : list;
    const size_t n = l.size() < kListSize ? l.size() : kListSize;
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(l[i]);
    if (int32_t* count = c.P<int32_t>(1)) *count = static_cast<int32_t>(n);
    return Result::Ptr(bytes);
  };
  h.SetModel("HitListGet", [host, m, list_model](Call& c) { return list_model(m->hit_list, host->world().hit_list, c); });
  h.SetModel("CharacterGetAction", [host](Call& c) {
    auto& a = host->world().actions;
    auto it = a.find(c.I(0));
    return Result::Int(it != a.end() ? it->second : 0);
  });
}

}  // namespace host
