// Models of what the Ego runtime's nodes meet in the host beyond the other
// model files (see models_ego.h). Where a routine belongs to another file's
// domain and that file has no model for it yet, the model here says so.
//
// Characters: the home position of a character is where the world places it
// when the host is made; its ground (CharacterGetHeight) is the y of its
// home; its body is 40 units tall unless listed, and the top of its actor
// (ActorGetHeightY) lies that far above its position; its alternative
// position is its position raised by half its body. An actor object is told
// apart by its trace name ("actor:3", "alt:3").
#include "host/models_ego.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "host/models_ppp.h"

namespace host {
namespace {

// Answers the Ego runtime's host calls and records what the plug-in did with them.
// InstallEgoModels builds a Models object that its lambdas share through a shared_ptr: it holds
// the buffers handed out to the plug-in, the screen pass being put together and the EgoModelsState
// where calls are recorded. Answers come from the world, from that state's tables or from fixed
// defaults. EgoModelsOf finds the state through a registry of weak pointers, so the registry does
// not keep it alive; the installed lambdas do. An end check reads the records for things left
// attached, unfinished or changed.
std::map<const TestHost*, std::weak_ptr<EgoModelsState>>& Registry() {
  static std::map<const TestHost*, std::weak_ptr<EgoModelsState>> r;
  return r;
}

// These three are the answers for a character that the state's or the world's tables do not list.
constexpr float kBodyHeight = 40.0f;
constexpr float kBodyWidth = 6.0f;
constexpr float kFactor = 8.0f;
// A 0x40-byte head, then room for 66 keys of 48 bytes, 3232 bytes in all. ThCstUpdate writes the
// origin and up to kMaxChain points, 65 keys at the most, so raising kMaxChain beyond 65 needs a
// larger table here too.
constexpr uint32_t kKeyTableSize = 0x40 + 48 * 66;
// The limit also ends the walk in ThCstUpdate when the handles of a chain lead round in a circle.
constexpr int kMaxChain = 64;

// The state behind the lambdas. The plug-in receives pointers into some of these members, so they
// live here and not on a lambda's stack, and the object must not move while the models are
// installed.
struct Models {
  TestHost* host;
  std::shared_ptr<EgoModelsState> st;
  // A copy of the world's positions taken at installation, so a character that is moved later
  // keeps its home.
  std::map<int, World::Place> homes;
  // CharacterListGet refills this and answers its data, so an earlier answer may dangle after the
  // next call.
  std::vector<uint8_t> list_bytes;
  // Holds at most 32 entries, one byte for each character; the count written beside the answer
  // tells how many belong to the current call.
  uint8_t targets[33] = {};
  // The caster and at most 32 targets take up to 33 of these bytes.
  uint8_t participants[34] = {};
  // Keyed by the actor object's address, so repeated ActorGetMatrix calls for one object answer
  // the same record.
  std::map<uint32_t, float*> actor_matrices;
  int pass_stage = 0;  // 0 none, 1 after Begin, 2 after Color, 3 after Scale
  EgoScreenPass pending{};
  int curves_made = 0;

  std::string At() const { return " (frame " + std::to_string(host->frame()) + ")"; }

  // Where the world has the character now, in contrast to Home, which stays at the installation's
  // value.
  World::Place Place(int ch) const { return host->world().PositionOf(ch); }
  World::Place Home(int ch) const {
    auto it = homes.find(ch);
    if (it != homes.end()) return it->second;
    // A character the world did not place gets a spot of its own along x: character 3 has its home
    // at (30, 0, 20).
    return World::Place{10.0f * static_cast<float>(ch), 0.0f, 20.0f};
  }
  float Body(int ch) const {
    auto it = st->body_heights.find(ch);
    return it != st->body_heights.end() ? it->second : kBodyHeight;
  }
  // The key under which the actor tables of the state are filed. Describe may give the name in
  // quotes, which are cut off, so "actor:3" and "alt:3" get separate entries although both belong
  // to character 3.
  std::string ActorName(uint32_t object) const {
    std::string d = host->Describe(object);
    if (d.size() >= 2 && d.front() == '"') d = d.substr(1, d.size() - 2);
    return d;
  }
  // The character of an actor, or -1 with a finding.
  int Character(const Call& c, int n) {
    const int ch = ActorCharacter(*host, c.W(n));
    if (ch < 0)
      host->Finding(std::string(c.routine().name) + " called with an object that is no actor of the host" + At());
    return ch;
  }
  // The callers here ignore the result: a wrong source leaves a finding, but the plug-in still
  // gets the world's list and can run on.
  bool SourceOk(const Call& c, int n) {
    const World& w = host->world();
    if (c.I(n) == w.effect_handle || c.I(n) == w.caster) return true;
    host->Finding(std::string(c.routine().name) + " called with " + std::to_string(c.I(n)) +
                  ", which is neither the effect's handle nor its caster" + At());
    return false;
  }
  static void Write4(float* out, float x, float y, float z, float w) {
    // Output pointers are optional; a null one is skipped without a finding.
    if (out == nullptr) return;
    out[0] = x, out[1] = y, out[2] = z, out[3] = w;
  }
  // Logs the hit in the list given and counts it per target. BattleHit and TargetHit both pass
  // through here, so hits_per_target is the sum of the two.
  void Hit(std::vector<EgoHit>& into, int32_t acting, int32_t target, int32_t kind) {
    into.push_back({host->frame(), acting, target, kind});
    // Target -5 stands for the whole target list: with targets 3 and 4, one such hit adds one to
    // the count of each, while the log gets a single entry carrying -5.
    if (target == -5) {
      for (int t : host->world().targets) ++st->hits_per_target[t];
    } else {
      ++st->hits_per_target[target];
    }
  }
  // A step of a screen pass: Begin, Color, Scale, Offset, each right after
  // the one before it.
  void PassStep(const Call& c, int step) {
    static const char* const kSteps[] = {"ScreenPassBegin", "ScreenPassSetColor", "ScreenPassSetScale",
                                         "ScreenPassSetOffset"};
    const auto& ev = host->Events();
    // The last event is taken to be the call now running, so the one before it must be the
    // previous step. ScreenPassSetScale (step 2) needs pass_stage 2 and ScreenPassSetColor as the
    // second last event; any other host call in between breaks the pass. Testing step > 0 first
    // keeps kSteps from being read at -1.
    const bool follows = step > 0 && pass_stage == step && ev.size() >= 2 &&
                         ev[ev.size() - 2].kind == Event::HostCall &&
                         ev[ev.size() - 2].routine == RoutineIndex(kSteps[step - 1]);
    if (step == 0) {
      if (pass_stage != 0) host->Finding("ScreenPassBegin before the last screen pass was complete" + At());
      pass_stage = 1;
      // A new Begin starts from an empty pass even when the last one was incomplete, so no values
      // carry over.
      pending = EgoScreenPass{};
      pending.frame = host->frame();
      return;
    }
    if (!follows) {
      host->Finding(std::string(c.routine().name) + " outside a screen pass" + At());
      // The broken pass is dropped, so its remaining steps give findings as well until the next
      // ScreenPassBegin.
      pass_stage = 0;
      return;
    }
    pass_stage = step + 1;
  }
  // Copies n bytes straight from the plug-in's memory, or gives an empty vector for address 0. The
  // caller must choose n so that the bytes are readable; nothing here checks it.
  std::vector<uint8_t> Bytes(uint32_t address, size_t n) const {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(address));
    if (p == nullptr) return {};
    return std::vector<uint8_t>(p, p + n);
  }
  // Takes the buffer's bytes at the time of the call, so a plug-in that writes over the buffer
  // afterwards does not change the record.
  void Packet(const Call& c, uint32_t buffer, size_t n, std::vector<uint32_t> words) {
    st->packets.push_back({host->frame(), std::string(c.routine().name), buffer, Bytes(buffer, n), std::move(words)});
  }
};

}  // namespace

// The local shared_ptr ends with this function, so the reference stays valid only while the host's
// installed models still own the state. Throws logic_error when nothing was installed or the state
// is gone.
EgoModelsState& EgoModelsOf(const TestHost& host) {
  auto it = Registry().find(&host);
  std::shared_ptr<EgoModelsState> st = it == Registry().end() ? nullptr : it->second.lock();
  if (!st) throw std::logic_error("no Ego models for this host");
  return *st;
}

// A registry entry whose state has expired counts as not installed, so a new host at the address
// of a destroyed one gets fresh models, and its entry replaces the old one.
void InstallEgoModels(TestHost& h) {
  // Once per host.
  if (auto it = Registry().find(&h); it != Registry().end() && !it->second.expired()) return;
  auto m = std::make_shared<Models>();
  m->host = &h;
  m->st = std::make_shared<EgoModelsState>();
  Registry()[&h] = m->st;
  for (auto& [ch, p] : h.world().positions) m->homes[ch] = p;
  EgoModelsState& st = *m->st;
  (void)st;

  // --- Target and character lists (the lifecycle's and the world's
  // domains): the source may be the effect's handle or its caster.
  h.SetModel("EffectGetTargets", [m](Call& c) {
    m->SourceOk(c, 0);
    const auto& t = m->host->world().targets;
    // A longer list is cut to its first 32 targets, and the count tells the cut size.
    const size_t n = t.size() > 32 ? 32 : t.size();
    for (size_t i = 0; i < n; ++i) m->targets[i] = static_cast<uint8_t>(t[i]);
    if (int32_t* count = c.P<int32_t>(1)) *count = static_cast<int32_t>(n);
    return Result::Ptr(m->targets);
  });
  h.SetModel("EffectGetParticipants", [m](Call& c) {
    m->SourceOk(c, 0);
    const World& w = m->host->world();
    size_t n = 0;
    // The caster comes first, then the targets in the world's order; a caster who is also a target
    // appears twice.
    m->participants[n++] = static_cast<uint8_t>(w.caster);
    for (size_t i = 0; i < w.targets.size() && n < 33; ++i) m->participants[n++] = static_cast<uint8_t>(w.targets[i]);
    if (int32_t* count = c.P<int32_t>(1)) *count = static_cast<int32_t>(n);
    return Result::Ptr(m->participants);
  });
  h.SetModel("CharacterListGet", [m](Call& c) {
    m->SourceOk(c, 0);
    const World& w = m->host->world();
    // A world without a character list of its own answers with its targets.
    const auto& l = w.character_list.empty() ? w.targets : w.character_list;
    m->list_bytes.assign(l.begin(), l.end());
    // The end mark is not part of the count: characters 3 and 4 give the bytes 3, 4, 255 and a
    // count of 2.
    m->list_bytes.push_back(255);
    if (int32_t* count = c.P<int32_t>(1)) *count = static_cast<int32_t>(l.size());
    return Result::Ptr(m->list_bytes.data());
  });

  // --- Hits.
  h.SetModel("BattleHit", [m](Call& c) {
    m->Hit(m->st->hits, c.I(0), c.I(1), c.I(2));
    return Result::None();
  });
  h.SetModel("TargetHit", [m](Call& c) {
    // This call names no acting character, so 0 is logged in its place.
    m->Hit(m->st->target_hits, 0, c.I(0), c.I(1));
    return Result::None();
  });

  // --- Character measures and positions (the world's domain).
  h.SetModel("CharacterIsAlive", [m](Call& c) { return Result::Int(m->st->dead.count(c.I(0)) ? 0 : 1); });
  h.SetModel("CharacterGetBodyHeight", [m](Call& c) { return Result::Float(m->Body(c.I(0))); });
  h.SetModel("CharacterGetBodyWidth", [m](Call& c) {
    const auto& set = m->host->world().body_widths;
    auto it = set.find(c.I(0));
    return Result::Float(it != set.end() ? it->second : kBodyWidth);
  });
  h.SetModel("CharacterGetFactor", [m](Call& c) {
    auto it = m->st->factors.find(c.I(0));
    return Result::Float(it != m->st->factors.end() ? it->second : kFactor);
  });
  h.SetModel("CharacterGetHeight", [m](Call& c) { return Result::Float(m->Home(c.I(0)).y); });
  h.SetModel("CharacterGetHomePosition", [m](Call& c) {
    World::Place p = m->Home(c.I(0));
    Models::Write4(c.P<float>(1), p.x, p.y, p.z, 1.0f);
    return Result::None();
  });
  h.SetModel("CharacterGetAltPosition", [m](Call& c) {
    World::Place p = m->Place(c.I(0));
    // Up is towards smaller y, so raising subtracts: at y 0 with a body of 40 the answer is y -20.
    Models::Write4(c.P<float>(1), p.x, p.y - m->Body(c.I(0)) * 0.5f, p.z, 1.0f);
    return Result::None();
  });
  h.SetModel("CharacterGetRefPosition", [m](Call& c) {
    World::Place p = m->Place(c.I(0));
    Models::Write4(c.P<float>(1), p.x, p.y, p.z, 1.0f);
    return Result::None();
  });
  h.SetModel("CharacterGetScale", [](Call& c) {
    Models::Write4(c.P<float>(1), 1.0f, 1.0f, 1.0f, 1.0f);
    return Result::None();
  });
  h.SetModel("CharacterGetYaw", [m](Call& c) {
    // A yaw in the state's table wins over the world's, and without either the answer is 0. Yaws
    // recorded by ActorSetYaw go to set_yaws and do not alter this answer.
    float yaw = 0.0f;
    auto it = m->st->yaws.find(c.I(0));
    if (it != m->st->yaws.end()) {
      yaw = it->second;
    } else if (auto w = m->host->world().yaws.find(c.I(0)); w != m->host->world().yaws.end()) {
      yaw = w->second;
    }
    if (float* out = c.P<float>(1)) *out = yaw;
    return Result::None();
  });
  h.SetModel("CharacterRestoreSetting", [m](Call& c) {
    m->st->restored_settings[c.I(0)] = c.I(1);
    return Result::None();
  });

  // --- Actor objects (the world's domain).
  // The top of an actor: its body height above its position.
  // The world may set it per character.
  h.SetModel("ActorGetHeightY", [m](Call& c) {
    const int ch = m->Character(c, 0);
    if (ch < 0) return Result::Float(0.0f);
    const auto& set = m->host->world().height_y;
    auto it = set.find(ch);
    // A height set in the world is the answer as it stands and is not added to the position.
    // Without one, an actor at y 0 with a body of 40 answers -40.
    return Result::Float(it != set.end() ? it->second : m->Place(ch).y - m->Body(ch));
  });
  h.SetModel("ActorGetBaseHeight", [m](Call& c) {
    const int ch = m->Character(c, 0);
    if (ch < 0) return Result::Float(0.0f);
    const auto& set = m->host->world().base_heights;
    auto it = set.find(ch);
    // The fallback is the constant, not Body(), so an entry in body_heights does not change this
    // answer.
    return Result::Float(it != set.end() ? it->second : kBodyHeight);
  });
  h.SetModel("ActorGetAuxPoint", [m](Call& c) {
    const int ch = m->Character(c, 0);
    // An object that is no actor has had its finding, and the answer is then worked out from the
    // origin so that the output is still filled.
    World::Place p = ch < 0 ? World::Place{0, 0, 0} : m->Place(ch);
    Models::Write4(c.P<float>(1), p.x, p.y - 10.0f, p.z, 1.0f);
    return Result::None();
  });
  // Bone k of an actor lies k units above its position.
  h.SetModel("ActorGetBonePosition", [m](Call& c) {
    const int ch = m->Character(c, 0);
    World::Place p = ch < 0 ? World::Place{0, 0, 0} : m->Place(ch);
    // Bone 5 of an actor at y 0 lies at y -5. The optional offset is added along the world's axes,
    // without the actor's yaw or matrix.
    float v[4] = {p.x, p.y - static_cast<float>(c.I(1)), p.z, 1.0f};
    if (const float* o = c.P<const float>(2))
      for (int i = 0; i < 3; ++i) v[i] += o[i];
    Models::Write4(c.P<float>(3), v[0], v[1], v[2], v[3]);
    return Result::None();
  });
  h.SetModel("ActorGetPlacement", [m](Call& c) {
    const int ch = m->Character(c, 0);
    const std::string name = m->ActorName(c.W(0));
    float v[3];
    // The last ActorSetPlacement for this very object wins; before that the home is answered, not
    // the current position.
    auto it = m->st->placements.find(name);
    if (it != m->st->placements.end()) {
      std::memcpy(v, it->second.data(), sizeof v);
    } else {
      World::Place p = ch < 0 ? World::Place{0, 0, 0} : m->Home(ch);
      v[0] = p.x, v[1] = p.y, v[2] = p.z;
    }
    // Each of the three coordinates has its own output pointer, and any of them may be null.
    for (int i = 0; i < 3; ++i)
      if (float* out = c.P<float>(1 + i)) *out = v[i];
    return Result::None();
  });
  h.SetModel("ActorSetPlacement", [m](Call& c) {
    // Called for its finding alone; the placement is recorded under the object's name even when it
    // is no actor.
    m->Character(c, 0);
    // This changes what ActorGetPlacement answers, not the world's position, so the calls that
    // read Place do not see it.
    m->st->placements[m->ActorName(c.W(0))] = {c.F(2), c.F(3), c.F(4)};
    return Result::None();
  });
  h.SetModel("ActorSetYaw", [m](Call& c) {
    m->Character(c, 0);
    m->st->set_yaws[m->ActorName(c.W(0))] = c.F(1);
    return Result::None();
  });
  h.SetModel("ActorAttachMatrix", [m](Call& c) {
    if (m->Character(c, 0) < 0) return Result::None();
    const std::string name = m->ActorName(c.W(0));
    // A null matrix detaches the actor. An entry still here at the end is reported by the end
    // check.
    if (c.W(1) == 0) {
      m->st->attached.erase(name);
    } else {
      // Keeps the matrix's address, not its contents, together with the frame of the latest
      // attachment for the end check's message.
      m->st->attached[name] = c.W(1);
      m->st->attach_frames[name] = m->host->frame();
    }
    return Result::None();
  });
  h.SetModel("ActorSetLevel", [m](Call& c) {
    m->st->levels[m->ActorName(c.W(0))] = c.I(1);
    return Result::None();
  });
  h.SetModel("ActorGetMatrix", [m](Call& c) {
    // A reference to the map's slot, so the record made below is stored for later calls through
    // it.
    float*& rec = m->actor_matrices[c.W(0)];
    if (rec == nullptr) {
      rec = static_cast<float*>(HostRecord(*m->host, 64, "matrix:" + m->ActorName(c.W(0))));
      // Indices 0, 5, 10 and 15 are the diagonal of a 4 by 4 matrix, so the record starts as the
      // identity.
      for (int i = 0; i < 16; ++i) rec[i] = i % 5 == 0 ? 1.0f : 0.0f;
    }
    // The copy is made from the record itself, so what a plug-in wrote through the pointer
    // answered earlier shows up here.
    if (float* out = c.P<float>(1)) std::memcpy(out, rec, 64);
    return Result::Ptr(rec);
  });
  h.SetModel("ActorSetPartValue", [m](Call& c) {
    // The key joins name and part number, as in actor:3/2, and a later value for the same part
    // replaces the earlier one.
    m->st->part_values[m->ActorName(c.W(0)) + "/" + std::to_string(c.I(1))] = c.F(2);
    return Result::None();
  });

  // --- Screen passes and the buffers handed over.
  h.SetModel("DisplayGetBufferState", [](Call& c) {
    if (int32_t* out = c.P<int32_t>(0)) *out = 1;
    return Result::None();
  });
  h.SetModel("ScreenPassBegin", [m](Call& c) {
    m->PassStep(c, 0);
    return Result::None();
  });
  h.SetModel("ScreenPassSetColor", [m](Call& c) {
    m->PassStep(c, 1);
    // Stored even when PassStep refused the step. That does no harm, because the next Begin clears
    // pending and an incomplete pass is never added to passes.
    for (int i = 0; i < 4; ++i) m->pending.color[i] = c.F(i);
    return Result::None();
  });
  h.SetModel("ScreenPassSetScale", [m](Call& c) {
    m->PassStep(c, 2);
    m->pending.scale[0] = c.F(0), m->pending.scale[1] = c.F(1);
    return Result::None();
  });
  h.SetModel("ScreenPassSetOffset", [m](Call& c) {
    m->PassStep(c, 3);
    for (int i = 0; i < 4; ++i) m->pending.offset[i] = c.F(i);
    // Stage 4 is reached only when all four steps came in order, and it lasts no longer than this
    // call.
    if (m->pass_stage == 4) m->st->passes.push_back(m->pending);
    m->pass_stage = 0;
    return Result::None();
  });
  // A primitive list: an 8-byte head and n 16-byte words.
  h.SetModel("PrimitiveListDraw", [m](Call& c) {
    // Three primitives give 8 + 48 = 56 bytes. A count of 0 or less, or of 4096 or more, copies
    // the head alone, so a wild count does not read far past the buffer.
    m->Packet(c, c.W(0), 8 + 16 * static_cast<size_t>(c.I(1) > 0 && c.I(1) < 4096 ? c.I(1) : 0),
              {c.W(1), c.W(2), c.W(3)});
    return Result::None();
  });
  // The host writes the 8-byte command at the buffer.
  h.SetModel("CommandPacketWrite", [m](Call& c) {
    if (uint32_t* p = c.P<uint32_t>(0)) {
      // The shift binds tighter than the or: W(1) = 0x12 and W(3) = 0x34 give 0x00340012.
      p[0] = c.W(1) | c.W(3) << 16;
      p[1] = c.W(2);
    }
    // Recorded after the write, so the packet's bytes include the command. With a null buffer the
    // packet is still recorded, without bytes.
    m->Packet(c, c.W(0), 8, {c.W(1), c.W(2), c.W(3)});
    return Result::None();
  });
  // A colour object of 16 bytes at the cursor; the answer is the cursor after it.
  h.SetModel("ColorObjectUpdate", [m](Call& c) {
    uint32_t* p = c.P<uint32_t>(0);
    if (p == nullptr) {
      m->host->Finding("ColorObjectUpdate without a buffer" + m->At());
      return Result::Ptr(nullptr);
    }
    p[0] = 0x00000010u, p[1] = c.W(1), p[2] = c.W(2), p[3] = c.W(3);
    m->Packet(c, c.W(0), 16, {c.W(1), c.W(2), c.W(3)});
    return Result::Ptr(p + 4);
  });
  // The draw records name the work cursor at +0x34; the host answers the
  // cursor after what it wrote there.
  auto record_cursor = [m](Call& c, int record, size_t size, size_t used) {
    const uint8_t* r = c.P<uint8_t>(record);
    if (r == nullptr) {
      m->host->Finding(std::string(c.routine().name) + " without a record" + m->At());
      return Result::Ptr(nullptr);
    }
    // Shared by the two draw-record calls: record is the argument holding the record, size the
    // bytes of it to keep, used the distance the cursor moves on.
    uint32_t cursor;
    std::memcpy(&cursor, r + 0x34, 4);
    std::vector<uint32_t> words;
    // A routine with the signature "pp" has two arguments to log; the others used here are logged
    // with five.
    for (int i = 0; i < (c.routine().sig == "pp" ? 2 : 5); ++i) words.push_back(c.W(i));
    // Comes before the cursor check, so a record without a cursor is logged too.
    m->Packet(c, c.W(record), size, words);
    if (cursor == 0) {
      m->host->Finding(std::string(c.routine().name) + " with no work cursor at +0x34" + m->At());
      return Result::Ptr(nullptr);
    }
    // Cursor 0x1000 with 0x40 used answers 0x1040. The record's own field at +0x34 is left alone,
    // so the plug-in must carry the answer on.
    return Result::Ptr(reinterpret_cast<void*>(static_cast<uintptr_t>(cursor + used)));
  };
  h.SetModel("MeshDrawPacket", [record_cursor](Call& c) { return record_cursor(c, 1, 72, 0x40); });
  h.SetModel("DrawRecordSubmit", [record_cursor](Call& c) { return record_cursor(c, 1, 0x5c, 0x60); });
  h.SetModel("ScreenFadeRect", [m](Call& c) {
    m->st->fade_rects.push_back({m->host->frame(), {c.F(0), c.F(1), c.F(2), c.F(3)}, c.I(4)});
    return Result::None();
  });

  // --- Character drawing, textures and shader values.
  h.SetModel("DrawSetPass", [m](Call& c) {
    m->st->draw_passes.push_back(c.I(0));
    return Result::None();
  });
  h.SetModel("ActorDrawBegin", [m](Call&) {
    ++m->st->draw_begun;
    return Result::None();
  });
  h.SetModel("ActorDrawEnd", [m](Call&) {
    if (m->st->draw_begun <= 0) m->host->Finding("ActorDrawEnd without ActorDrawBegin" + m->At());
    --m->st->draw_begun;
    return Result::None();
  });
  h.SetModel("TexturePageResolve", [m](Call& c) {
    if (uint32_t* page = c.P<uint32_t>(6)) {
      // Echoes four of the arguments into the page, whatever texture_found is about to answer.
      page[0] = c.W(0), page[1] = c.W(1), page[2] = c.W(4), page[3] = c.W(5);
    }
    return Result::Int(m->st->texture_found);
  });
  h.SetModel("ModelDrawParamA", [m](Call& c) {
    // Slot 0 belongs to ParamA and slot 1 to ParamB; where the end check looks at them, both must
    // be back at -1.
    m->st->draw_params[m->ActorName(c.W(0))][0] = c.I(2);
    return Result::None();
  });
  h.SetModel("ModelDrawParamB", [m](Call& c) {
    m->st->draw_params[m->ActorName(c.W(0))][1] = c.I(2);
    return Result::None();
  });
  h.SetModel("ModelQueryValue", [m](Call&) { return Result::Int(m->st->model_query_value); });
  h.SetModel("ModelSetShaderValue", [m](Call& c) {
    EgoShaderValue v{m->host->frame(), m->ActorName(c.W(0)), c.P<const char>(1) ? c.P<const char>(1) : "", {}};
    for (int i = 0; i < 4; ++i) {
      const float* p = c.P<const float>(2 + i);
      // The four values arrive as pointers, and a null one is recorded as 0.
      v.v[i] = p != nullptr ? *p : 0.0f;
    }
    m->st->shader_values.push_back(v);
    return Result::None();
  });
  h.SetModel("ModelSetShaderSampler", [m](Call& c) {
    m->st->sampler_object = m->ActorName(c.W(0));
    m->st->sampler_name = c.P<const char>(1) ? c.P<const char>(1) : "";
    m->st->sampler_page = c.W(2);
    return Result::None();
  });
  h.SetModel("TextureUploadB", [m](Call& c) {
    // The argument is a handle and not an address, so it has to be resolved before it can be read.
    const uint8_t* palette = static_cast<const uint8_t*>(HostResolve(*m->host, c.W(1)));
    if (palette == nullptr) {
      m->host->Finding("TextureUploadB of handle " + std::to_string(c.I(1)) + ", which resolves to nothing" + m->At());
      return Result::None();
    }
    // Copies 1024 bytes, so the handle must resolve to at least that much readable memory.
    m->st->uploaded_palettes.emplace_back(palette, palette + 1024);
    return Result::None();
  });

  // --- The curve service. ThCstReset gives a curve record a key table of
  // the host; ThCstUpdate lays the keys out from the origin along the chain
  // (walked from its last point back through the handles): key 0 the
  // origin, key i the chain's i-th point; the key count is the number of
  // chain points.
  h.SetModel("ThCstSetup", [m](Call& c) {
    uint8_t* record = c.P<uint8_t>(0);
    const int32_t size = c.I(2);
    // The limits keep a negative or very large size from clearing memory far beyond the record.
    if (record == nullptr || size < 0 || size > 0x10000) {
      m->host->Finding("ThCstSetup of " + std::to_string(size) + " bytes at " + m->host->Describe(c.W(0)) + m->At());
      return Result::None();
    }
    std::memset(record, 0, static_cast<size_t>(size));
    return Result::None();
  });
  h.SetModel("ThCstReset", [m](Call& c) {
    uint32_t* record = c.P<uint32_t>(0);
    if (record == nullptr) {
      m->host->Finding("ThCstReset of a null curve record" + m->At());
      return Result::None();
    }
    EgoCurve& curve = m->st->curves[c.W(0)];
    // Zero marks a record seen for the first time. Later resets of the same record reuse its
    // table, so curves_made numbers the records and not the resets.
    if (curve.key_table == 0) {
      void* table = HostRecord(*m->host, kKeyTableSize, "curve:" + std::to_string(m->curves_made++));
      curve.record = c.W(0);
      curve.key_table = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(table));
    }
    std::memset(reinterpret_cast<void*>(static_cast<uintptr_t>(curve.key_table)), 0, kKeyTableSize);
    ++curve.resets;
    // The record is cleared before its first word is set, since the other order would wipe the
    // handle. The plug-in gets a handle to the table, while the state keeps the address.
    std::memset(record, 0, 16);
    record[0] = HostHandle(*m->host, reinterpret_cast<void*>(static_cast<uintptr_t>(curve.key_table)));
    return Result::None();
  });
  // Looks up without creating, because a curve that ThCstReset did not set up has no key table to
  // write to.
  auto curve_of = [m](const Call& c, uint32_t record) -> EgoCurve* {
    auto it = m->st->curves.find(record);
    if (it == m->st->curves.end()) {
      m->host->Finding(std::string(c.routine().name) + " on a curve record ThCstReset never reset" + m->At());
      return nullptr;
    }
    return &it->second;
  };
  h.SetModel("ThCstSetPoints", [curve_of](Call& c) {
    if (EgoCurve* curve = curve_of(c, c.W(0))) {
      ++curve->set_points;
      // New points start a new throw: the update count begins again and the two arrival bits,
      // 0x2000 and 0x0800, are cleared while the other flags stay.
      curve->updates_since_aim = 0;
      curve->arrived_frame = -1;
      uint16_t* flags = reinterpret_cast<uint16_t*>(static_cast<uintptr_t>(curve->key_table + 0x3e));
      *flags = static_cast<uint16_t>(*flags & ~0x2800u);
    }
    return Result::None();
  });
  h.SetModel("ThCstUpdate", [m, curve_of](Call& c) {
    // Of the argument block, word 0 is the curve record, word 1 the address of the chain's last
    // point and word 4 the address of the origin.
    const uint32_t* u = c.P<const uint32_t>(0);
    if (u == nullptr) return Result::None();
    EgoCurve* curve = curve_of(c, u[0]);
    if (curve == nullptr) return Result::None();
    ++curve->updates;
    std::vector<std::array<float, 3>> points;
    // The first point comes as an address, but the link at +28 of each point is a handle. The walk
    // ends when a handle resolves to null or after kMaxChain points.
    const uint8_t* point = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(u[1]));
    for (int i = 0; point != nullptr && i < kMaxChain; ++i) {
      float xyz[3];
      std::memcpy(xyz, point, 12);
      points.push_back({xyz[0], xyz[1], xyz[2]});
      uint32_t prev;
      std::memcpy(&prev, point + 28, 4);
      point = static_cast<const uint8_t*>(HostResolve(*m->host, prev));
    }
    // The walk ran from last to first, so it is reversed to put the chain's first point right
    // after the origin.
    std::vector<std::array<float, 3>> ordered(points.rbegin(), points.rend());
    curve->points = ordered;
    uint8_t* table = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(curve->key_table));
    const float* origin = reinterpret_cast<const float*>(static_cast<uintptr_t>(u[4]));
    std::vector<std::array<float, 3>> keys;
    keys.push_back(origin != nullptr ? std::array<float, 3>{origin[0], origin[1], origin[2]}
                                     : std::array<float, 3>{0.0f, 0.0f, 0.0f});
    keys.insert(keys.end(), ordered.begin(), ordered.end());
    // The origin is not counted: three chain points make four keys and a count of 3, stored as a
    // float.
    const float count = static_cast<float>(keys.size() - 1);
    std::memcpy(table + 0x18, &count, 4);
    // Writes x, y and z at the start of each 48-byte key and leaves the rest of it; key 2 starts
    // at 0x40 + 96 = 0xa0.
    for (size_t i = 0; i < keys.size(); ++i) std::memcpy(table + 0x40 + 48 * i, keys[i].data(), 12);
    // The test is for equality, so arrival is marked once per throw: with throw_updates at 3, the
    // third update after ThCstSetPoints sets the bits, and later updates keep the frame recorded
    // then.
    if (++curve->updates_since_aim == m->st->throw_updates) {
      uint16_t flags;
      std::memcpy(&flags, table + 0x3e, 2);
      flags = static_cast<uint16_t>(flags | 0x2800u);
      std::memcpy(table + 0x3e, &flags, 2);
      curve->arrived_frame = m->host->frame();
    }
    return Result::None();
  });
  h.SetModel("ThCstDraw", [m, curve_of](Call& c) {
    if (EgoCurve* curve = curve_of(c, c.W(0))) {
      ++curve->draws;
      curve->last_draw_frame = m->host->frame();
    }
    if (c.W(4) == 0) m->host->Finding("ThCstDraw without the work cursor's address" + m->At());
    return Result::None();
  });

  // --- End checks.
  h.AddEndCheck([m] {
    EgoModelsState& s = *m->st;
    for (const auto& [name, matrix] : s.attached)
      m->host->Finding("the actor " + name + " is still attached to the plug-in's matrix " + m->host->Describe(matrix) +
                       " (attached at frame " + std::to_string(s.attach_frames[name]) + ")");
    if (s.draw_begun > 0) m->host->Finding("ActorDrawBegin without its ActorDrawEnd");
    if (m->pass_stage != 0) m->host->Finding("a screen pass was left incomplete");
    // The checks above run in any case; those below apply only when the state asks for characters
    // to be given back unchanged.
    if (!s.check_given_back) return;
    for (const auto& [name, level] : s.levels)
      if (level != 0) m->host->Finding("the level of " + name + " was left at " + std::to_string(level));
    // A step chain hands its characters back to the host at the chain's end,
    // and the host resets their parts then; other effects give them back.
    const int context_create = RoutineIndex("HostTaskContextCreate");
    // One HostTaskContextCreate call anywhere in the events marks the effect as a step chain. That
    // excuses part values other than 1, but not levels or draw settings.
    bool step_chain = false;
    for (const Event& e : m->host->Events())
      step_chain = step_chain || (e.kind == Event::HostCall && e.routine == context_create);
    for (const auto& [key, value] : s.part_values)
      if (!step_chain && value != 1.0f) m->host->Finding("the part value " + key + " was left at " + FloatJson(value));
    for (const auto& [name, ab] : s.draw_params)
      if (ab[0] != -1 || ab[1] != -1) m->host->Finding("the draw settings of " + name + " were left changed");
  });
}

}  // namespace host
