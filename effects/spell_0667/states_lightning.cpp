// Effect 0667's lightning states: 13, the party's descent on three ribbons;
// 16, the spokes, the beams from each member, the lightning between them,
// the party drawn together as the bolts fade, and the beam to the sky.
#include "effects/spell_0667/states.h"
#include "frame/fmath.h"
#include "frame/host_table.h"

namespace states {
namespace {

// Point 3 of each descent record is set to its party member's home.
constinit Vec4 DescentPoints[3][4] = {
    {{100.0f, -3848.0f, 0.0f, 1.0f},
     {150.0f, -3048.0f, 0.0f, 1.0f},
     {150.0f, -2548.0f, 0.0f, 1.0f},
     {150.0f, -2048.0f, 0.0f, 1.0f}},
    {{-70.0f, -3848.0f, 70.0f, 1.0f},
     {-105.0f, -3048.0f, 105.0f, 1.0f},
     {-105.0f, -2548.0f, 105.0f, 1.0f},
     {-105.0f, -2048.0f, 105.0f, 1.0f}},
    {{-70.0f, -3848.0f, -70.0f, 1.0f},
     {-105.0f, -3048.0f, -105.0f, 1.0f},
     {-105.0f, -2548.0f, -105.0f, 1.0f},
     {-105.0f, -2048.0f, -105.0f, 1.0f}},
};
constinit Vec4 SpokePoints[3][3] = {};
// Each member's frame for its lightning (x side, y up, z towards the next
// member) and the direction of its beam, set on frame 20 of state 16.
constinit Mat4 FrameMatrices[3] = {};
constinit Vec4 BeamDirections[3] = {};

uint32_t Grey(int32_t v) { return Colour(v, v, v, v); }

// Starts an instance in the host's own form at a place, turned about y.
void PppStartAt(int k, int32_t program, const Vec4& at, int32_t turn, float scale) {
  Spell0667InstancePppStart(k, program);
  PppHostInstance& in = Instances[k];
  in.hostState.active = 1;
  in.position = Vec4{at.x, at.y, at.z, 1.0f};
  in.rotation[0] = 0, in.rotation[1] = turn, in.rotation[2] = 0, in.rotation[3] = 1;
  in.scale = Vec4{scale, scale, scale, 1.0f};
}

Vec4 Normalized(const Vec4& v) {
  Vec4 out;
  Host::VecNormalize(&out, &v);
  return out;
}

// One bolt of the lightning from member i to the next, or a bent ribbon for
// a big one.
void Lightning(int i, int j, int32_t c, int32_t counter, float widthScale, float lifeScale) {
  const Spell0667Slot& from = PartySlots[i];
  const Spell0667Slot& to = PartySlots[(i + 1) % 3];
  Vec4 r;
  r.x = (Unit() - 0.5f) * 2.0f;
  r.y = (Unit() - 0.5f) * 2.0f;
  r.z = Unit() + 0.2f;
  r.w = 0.0f;
  const bool big = c >= 21 && c <= 89 && counter % 32 == 0;
  if (big) {
    r.x += r.x > 0.0f ? 1.0f : -1.0f;
    r.y += r.y > 0.0f ? 1.0f : -1.0f;
  }
  r = Normalized(r);
  r = Vec4{20.0f * r.x, 20.0f * r.y, 20.0f * r.z, 1.0f};
  Vec4 q = {r.x, r.y, -r.z, 1.0f};
  Vec4 bend = {2.0f * r.x, 2.0f * r.y, 0.0f, 1.0f};
  r = Transformed(FrameMatrices[i], r);
  q = Transformed(FrameMatrices[i], q);
  if (big) bend = Transformed(FrameMatrices[i], bend);
  const Vec4 a = {from.home.x + r.x, from.home.y + r.y, from.home.z + r.z, 1.0f};
  const Vec4 b = {to.home.x + q.x, to.home.y + q.y, to.home.z + q.z, 1.0f};
  const float width = Unit() * 3.0f * widthScale;
  const int32_t life = static_cast<int32_t>(Unit() * 3.0f * lifeScale);
  if (big) {
    const Vec4 mid = {(from.home.x + to.home.x) * 0.5f + bend.x, (from.home.y + to.home.y) * 0.5f + bend.y,
                      (from.home.z + to.home.z) * 0.5f + bend.z, 1.0f};
    if (Spell0667RibbonRecord* rib = Spell0667RibbonAlloc()) {
      const Vec4 points[3] = {a, mid, b};
      Spell0667RibbonCreate(rib, points, 3, (life >> 2) + 5, 1, j == 1 ? 1 : 0, SparkTable, 0.05f, 0.0015625f, 0.0f,
                            Colour(0xa0, 0x8c, 0x80, 0x80), Colour(4, 4, 4, 4), 1);
    }
    return;
  }
  Spell0667BoltRecord* bolt = Spell0667BoltTake();
  bolt->segments = 1;
  bolt->life = life;
  bolt->timer = 0;
  bolt->colour = Colour(0x80, 0x80, 0x80, 0x40);
  bolt->endA = j == 0 ? a : b;
  bolt->endB = j == 0 ? b : a;
  bolt->sprite = Spell0667FrameShape(SparkTable);
  bolt->width = width;
}

// The spokes: the party on a wide circle, a ribbon from far out to each
// member; the pillars' instances released.
void SpokesEnter() {
  RibbonsReset();
  Centre.y = -1000.0f;
  Spell0667CameraReference(0);
  Spell0667SlotsPlaceOnCircle(PartySlots, 3, 112.32f, 0, 0x8000);
  Spell0667InstanceRelease(8);
  Spell0667InstanceRelease(10);
  Shots(6);
  for (int i = 0; i < 3; ++i) {
    const Vec4& h = PartySlots[i].home;
    const Vec4 d = Normalized(Vec4{h.x, 0.0f, h.z, 0.0f});
    BeamDirections[i] = d;
    SpokePoints[i][0] = Vec4{8.0f * h.x, h.y, 8.0f * h.z, 1.0f};
    SpokePoints[i][1] = Vec4{4.0f * h.x, h.y, 4.0f * h.z, 1.0f};
    SpokePoints[i][2] = Vec4{h.x + 10.0f * d.x, h.y, h.z + 10.0f * d.z, 1.0f};
    Instances[4 + i].position = h;
    Spell0667RibbonCreate(&Ribbons[i], SpokePoints[i], 3, 20, 0, 0, PillarBlock, 2.0f, -0.2f, 0.04f,
                          kPillarColours[i], kPillarColourStep, 8);
  }
  for (int k = 12; k <= 14; ++k) Spell0667InstanceRelease(k);
}

// Frame 20: each member's beam outwards, its instance at the beam's end, its
// lightning frame towards the next member; bolts 0 to 2 hold the beams.
void BeamsStart() {
  for (int i = 0; i < 3; ++i) {
    const Vec4& h = PartySlots[i].home;
    const Vec4& d = BeamDirections[i];
    const Vec4 p = {h.x + 10.0f * d.x, h.y, h.z + 10.0f * d.z, 1.0f};
    const int32_t turn = static_cast<uint16_t>(static_cast<int32_t>(FAtan2(d.x, d.z) * 32768.0f / kPi));
    PppStartAt(12 + i, 20, p, turn, 0.5f);
    const Vec4& n = PartySlots[(i + 1) % 3].home;
    const Vec4 g = Normalized(Vec4{n.x - h.x, n.y - h.y, n.z - h.z, 0.0f});
    const Vec4 side = Normalized(Vec4{g.z, 0.0f, -g.x, 0.0f});
    Vec4 up;
    Host::VecCross(&up, &g, &side);
    up = Normalized(up);
    Mat4& f = FrameMatrices[i];
    f = Mat4{{side.x, side.y, side.z, 0.0f, up.x, up.y, up.z, 0.0f, g.x, g.y, g.z, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f}};
    Spell0667BoltRecord* beam = Spell0667BoltTake();
    beam->endA = h;
    beam->endB = p;
    beam->sprite = Spell0667FrameShape(BeamBlock);
    beam->segments = 1;
    beam->life = 10;
    beam->timer = 0;
    beam->colour = 0;
    beam->width = 5.0f;
  }
  BoltRestart = 3;
}

// Frames 20 to 119: the lightning between the members, more bolts and
// longer ones as the state goes on.
void LightningFrame(int32_t c) {
  const int32_t l = c - 20;
  const int32_t repeats = l == 0 ? 32 : (l >> 3) + 2;
  const float widthScale = (static_cast<float>(l) / 100.0f + 3.0f) * 0.025f;
  const float lifeScale = (60.0f - static_cast<float>(l) / 100.0f * 24.0f) * 0.25f;
  int32_t counter = c;
  for (int32_t n = 0; n < repeats; ++n)
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 2; ++j) Lightning(i, j, c, counter++, widthScale, lifeScale);
}

// Frames 20 to 183 (l from 0): the bolts age and go; from l = 15 the beams
// flicker faster and brighter.
void BoltsAge(int32_t l) {
  for (int k = 3; k < kSpell0667Bolts; ++k) {
    Spell0667BoltRecord& r = Bolts[k];
    if (r.sprite == nullptr) continue;
    r.timer += 1;
    if (r.timer >= r.life) r.sprite = nullptr;
  }
  if (l >= 15) {
    const int32_t m = l - 15;
    const int32_t period = 30 - m * 30 / 85 > 4 ? 30 - m * 30 / 85 : 4;
    const int32_t grey = m * 96 / 85 < 96 ? m * 96 / 85 : 96;
    for (int k = 0; k < 3; ++k) {
      Spell0667BoltRecord& r = Bolts[k];
      if (r.sprite == nullptr) continue;
      r.segments = (m >> 2) < 20 ? (m >> 2) : 20;
      r.timer += 1;
      if (r.timer >= period) r.timer = 0;
      r.life = period;
      r.colour = Grey(grey);
    }
  }
}

// Frames 150 to 220 (m from 0): the party drawn to the centre, the beams and
// the members' instances with them, the instances fading over 30 frames.
void Converge(int32_t m) {
  const float radius =
      Spell0667Sin(0x4000 + static_cast<int32_t>(static_cast<float>(m) * 16384.0f / 70.0f)) * 112.32f;
  Spell0667SlotsPlaceOnCircle(PartySlots, 3, radius, 0, 0x8000);
  for (int k = 0; k < 3; ++k) {
    Bolts[k].endA = PartySlots[k].home;
    Bolts[k].endB = PartySlots[(k + 1) % 3].home;
    Instances[4 + k].position = PartySlots[k].home;
    if (m < 30)
      for (int16_t& level : Instances[4 + k].levels) level = static_cast<int16_t>(4096 - m * 4096 / 30);
  }
}

// Frames 190 to 249: the beams narrow and darken, u frames before their end.
void BeamsFade(int32_t u) {
  for (int k = 0; k < 3; ++k) {
    Spell0667BoltRecord& r = Bolts[k];
    if (r.sprite == nullptr) continue;
    r.colour = Grey(u * 96 / 60);
    r.segments = u * 20 / 60;
    r.width = static_cast<float>(u) / 12.0f;
  }
}

}  // namespace

void State13() {
  if (Enter()) {
    Centre.y = -2400.0f;
    Spell0667CameraReference(0);
    Host::ResourceLoadRange(PackageC, 15, 15, 0x100);
    StartMotion(Caster(), 198);
    StartMotion(PartnerB(), 196);
    StartMotion(PartnerC(), 196);
    RibbonsReset();
    Spell0667SlotsPlaceOnCircle(PartySlots, 3, 72.0f, 0, 0x8000);
    Spell0667InstanceRelease(10);
    Shots(5);
    for (int i = 0; i < 3; ++i) {
      const Vec4& h = PartySlots[i].home;
      DescentPoints[i][3] = h;
      Instances[4 + i].position = h;
      Spell0667RibbonCreate(&Ribbons[i], DescentPoints[i], 4, 64, 0, 0, PillarBlock, 2.0f, -0.2f, 0.04f,
                            kPillarColours[i], kPillarColourStep, 2);
    }
    Spell0667InstanceStart(8, 21, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.5f);
  }
  if (Paused()) return;
  if (Advance(60)) State = 16;
}

void State16() {
  if (Enter()) SpokesEnter();
  if (Paused()) return;
  const int32_t c = Counter();
  if (c == 0) Spell0667SoundPlay(6);
  if (c == 20) BeamsStart();
  if (c >= 20 && c <= 119) LightningFrame(c);
  if (c < 184 && c >= 20) BoltsAge(c - 20);
  if (c == 150) {
    Host::ResourceLoadRange(PackageC, 20, 24, 0x100);
    for (Spell0667Slot& s : PartySlots)
      if (s.motion.character != kNoCharacter) Host::CharacterSetVisible(s.motion.character, 0);
  }
  if (c >= 150 && c <= 220) Converge(c - 150);
  if (c >= 190 && c <= 249) BeamsFade(250 - c);
  if (c == 250) {
    Spell0667BoltsRelease();
    Spell0667BoltsClear();
    BoltCursor = 0;
    BoltRestart = 0;
  }
  if (c == 184) PppStartAt(15, 15, Vec4{0.0f, Centre.y, 0.0f, 1.0f}, 0, 0.4f);
  if (c == 194) {
    for (int k = 4; k <= 6; ++k) Spell0667InstanceRelease(k);
    RibbonsReset();
  }
  if (c == 274) {
    const Vec4 points[2] = {Centre, Vec4{Centre.x, Centre.y + 2000.0f, Centre.z, Centre.w}};
    Spell0667RibbonCreate(&Ribbons[0], points, 2, 60, 0, 0, BeamBlock, 4.0f, -0.4f, 0.08f,
                          Colour(0xa0, 0x8c, 0x80, 0x10), 0, 8);
    PppStartAt(11, 14, Vec4{0.0f, Centre.y + 100.0f, 0.0f, 1.0f}, 0, 1.0f);
  }
  if (Advance(304)) State = 21;
}

}  // namespace states
