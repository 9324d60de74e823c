// The panel phase: the screen darkens between two gradient bands, the
// host's panel service opens, a panel of three glyph reels slides in, spins
// up, stops reel by reel (on the player's button or the service's value),
// settles with a bounce, plays a sound on three equal glyphs, slides out,
// and the result goes to the host; then the screen brightens again. The
// reels are drawn by the effect itself through the host's 2-D routines.
#include "effects/families/panel_effect/panel_effect.h"

#include "frame/host_table.h"
#include "fxlib/battle_context.h"
#include "fxlib/script_writer.h"

// The script natives and both draw hooks work on this one record. PanelWait steps through
// waitStep, and during its step 2 ReelDriver steps through driverState, so a hook sees whatever
// the last native call left here.
constinit PanelWords Panel = {};
constinit ReelSet ReelSets[1] = {};

namespace {

// --- tables ---

constexpr uint8_t kStrip00[] = {0, 1, 2, 3, 0, 1, 2, 3};
constexpr uint8_t kStrip01[] = {3, 3, 2, 2, 0, 0, 1, 1};
constexpr uint8_t kStrip02[] = {0, 0, 1, 1, 2, 2, 3, 3};
constexpr uint8_t kStrip10[] = {5, 5, 6, 6, 5, 5, 6, 6};
constexpr uint8_t kStrip11[] = {5, 5, 6, 6, 5, 5, 6, 6};
constexpr uint8_t kStrip12[] = {5, 4, 6, 4, 5, 4, 6, 4};
constexpr uint8_t kStrip20[] = {7, 7, 7, 8, 8, 8, 9, 9, 9};
constexpr uint8_t kStrip21[] = {8, 8, 9, 9, 7, 7};
constexpr uint8_t kStrip22[] = {9, 9, 7, 7, 8, 8};
// Only the strips of this type hold glyph 10, the glyph GlyphStrip draws with a pulsing
// brightness.
constexpr uint8_t kStrip30[] = {0, 10, 1, 10, 2, 3, 7, 8, 9, 10};
constexpr uint8_t kStrip31[] = {0, 10, 7, 10, 1, 8, 2, 9, 3, 10};
constexpr uint8_t kStrip32[] = {3, 10, 9, 10, 2, 8, 1, 7, 0, 10};

// The count comes from the array's own length, so strips of one set may differ: type 2 has 9, 6
// and 6 symbols. NextSymbol and the wrap in ReelsStep rely on this count.
template <size_t N>
constexpr ReelStrip Strip(const uint8_t (&s)[N]) {
  return ReelStrip{static_cast<int32_t>(N), s};
}
// Indexed by set type, then by reel from left to right.
constexpr ReelStrip kStrips[4][3] = {
    {Strip(kStrip00), Strip(kStrip01), Strip(kStrip02)},
    {Strip(kStrip10), Strip(kStrip11), Strip(kStrip12)},
    {Strip(kStrip20), Strip(kStrip21), Strip(kStrip22)},
    {Strip(kStrip30), Strip(kStrip31), Strip(kStrip32)},
};
// The set type of each PanelGetIndex answer.
constexpr int32_t kSetTypes[4] = {0, 1, 2, 3};

struct Glyph {
  int32_t texture;  // kind-2 item of the sound and glyph package
  // Top left corner of the glyph in its texture; PanelDrawGlyph adds the extent.
  float u, v;
};
constexpr Glyph kGlyphs[11] = {
    {16, 0.0f, 0.51f}, {19, 0.5f, 0.51f}, {21, 0.0f, 0.51f}, {18, 0.0f, 0.01f}, {20, 0.0f, 0.01f}, {12, 0.5f, 0.51f},
    {13, 0.0f, 0.51f}, {17, 0.5f, 0.01f}, {22, 0.5f, 0.01f}, {15, 0.0f, 0.01f}, {14, 0.5f, 0.01f},
};
// Offsets from the resting position, 65536 being one symbol. ReelsStep indexes them with a falling
// countdown, 7 to 1, so they play back to front: -8192 first, out to -20480, then back to -4096
// before the reel rests.
constexpr int32_t kBounce[8] = {0, -4096, -12288, -18432, -20480, -16384, -12288, -8192};

// --- the intro script ---

using namespace script;
// PanelBegin must come before the wait because it resets the counters PanelWait steps through, and
// PanelEnd must follow it to take down the hook PanelBegin added.
SCRIPT(Intro,
       // 0: the whole panel phase is one native wait
       Native(&PanelBegin), WaitNative(&PanelWait),
       // the wait's end
       Native(&PanelEnd), Wait(1),
       // + 1
       ItemUnbind(), End());

// --- 2-D drawing ---

int32_t ScreenX(int32_t x) { return static_cast<int32_t>(static_cast<float>(16 * x + 28664) * 0.0625f - 2048.0f + 256.0f); }
// Takes y in sixteenths of a pixel, unlike ScreenX, so that a reel can scroll by less than a
// pixel. The cast truncates: y 162 is passed as 2592 and gives 161.5, hence 161.
int32_t ScreenY(int32_t y16) { return static_cast<int32_t>(static_cast<float>(y16 + 29432) * 0.0625f - 2048.0f + 208.0f); }

// A rectangle takes two of these calls, one per opposite corner, followed by Draw2DRect.
void Corner(int32_t grey, int32_t alpha, int32_t x, int32_t y) {
  Host::Draw2DSetColor(grey, grey, grey, alpha);
  Host::Draw2DSetPosition(x, y);
}

// A rectangle shaded from corner 0's alpha to corner 1's (black), in screen
// pixels of the glyph conversion.
void Shade(int32_t x0, int32_t y0, int32_t a0, int32_t x1, int32_t y1, int32_t a1) {
  Corner(0, a0, ScreenX(x0), ScreenY(16 * y0));
  Corner(0, a1, ScreenX(x1), ScreenY(16 * y1));
  Host::Draw2DRect(0, 0, 1, 2);
}

// One outline of a rectangle as four one-pixel bars.
void Outline(int32_t x, int32_t y, int32_t w, int32_t h, int32_t grey, int32_t alpha) {
  // The lower and right bars start one pixel inside the far edge, so the outline stays within w by
  // h and a second one can nest inside it.
  const int32_t bars[4][4] = {{x, y, x + w, y + 1}, {x, y + h - 1, x + w, y + h}, {x, y, x + 1, y + h},
                              {x + w - 1, y, x + w, y + h}};
  for (const auto& b : bars) {
    Corner(grey, alpha, ScreenX(b[0]), ScreenY(16 * b[1]));
    Corner(grey, alpha, ScreenX(b[2]), ScreenY(16 * b[3]));
    Host::Draw2DRect(0, 0, 1, 0);
  }
}

// Only y16 is in sixteenths of a pixel; x, w and h are whole pixels.
void PanelDrawGlyph(int32_t glyph, int32_t x, int32_t y16, int32_t w, int32_t h, int32_t brightness,
                        int32_t alpha) {
  Host::DrawFlush(0, 0);
  const Glyph& g = kGlyphs[glyph];
  const uint32_t* texture =
      static_cast<const uint32_t*>(Host::ResourceGetItem(&PanelSoundPackage, 2, g.texture));
  // A texture item that is not found leaves both words zero, the values the untextured rectangles
  // pass.
  const uint32_t low = texture != nullptr ? texture[0] : 0, high = texture != nullptr ? texture[1] : 0;
  Host::Draw2DSetTexCoord(g.u, g.v);
  Corner(brightness, alpha, ScreenX(x), ScreenY(y16));
  // Each glyph takes half the texture's width and 0.48 of its height. With v starting at 0.01 or
  // 0.51 this leaves a margin of 0.01 at the top and bottom of each half.
  Host::Draw2DSetTexCoord(g.u + 0.5f, g.v + 0.48f);
  Corner(brightness, alpha, ScreenX(x + w), ScreenY(y16 + 16 * h));
  Host::Draw2DRect(static_cast<int32_t>(low), static_cast<int32_t>(high), 1, 0);
}

void PanelDrawBorder(int32_t x, int32_t y, int32_t w, int32_t h, int32_t grey_a, int32_t grey_b, int32_t alpha) {
  Outline(x, y, w, h, grey_a, alpha);
  Outline(x + 1, y + 1, w - 2, h - 2, grey_b, alpha);
}

// The reel window is 55 by 105 pixels, three cells of 35. The two gradients darken its top and
// bottom and overlap only between y + 45 and y + 60, around the centre of the middle cell.
void ReelShade(int32_t x, int32_t y) {
  Shade(x, y, 112, x + 55, y + 60, 0);
  Shade(x, y + 45, 0, x + 55, y + 105, 112);
  PanelDrawBorder(x, y, 55, 105, 192, 80, 128);
}

int32_t NextSymbol(const ReelStrip* strip, int32_t i) { return i + 1 >= strip->count ? 0 : i + 1; }

// The upper 16 bits of position are the symbol in the top cell, the lower 16 bits how far it has
// scrolled out. The glow counter moves here, so it advances once per drawing, not per reel step.
void GlyphStrip(Reel* r, int32_t x, int32_t y) {
  r->glow += 1;
  if (r->glow > 3) r->glow = -3;
  // A whole symbol is 35 pixels, or 560 sixteenths: a fraction of 0x8000 gives 280, which lifts
  // the strip by 17.5 pixels. A falling position therefore moves the glyphs down.
  int32_t y16 = 16 * y - (((r->position & 0xffff) * 35) >> 12);
  // Clips the cells to the 105 pixel window: the two constants lie 1696 sixteenths, or 106 pixels,
  // apart, less one.
  Host::Draw2DSetTextureWindow(0.0f, static_cast<float>(16 * y + 29432) / 16.0f - 2048.0f + 208.0f, 512.0f,
                               static_cast<float>(16 * y + 31128) / 16.0f - 2048.0f + 208.0f - 1.0f);
  int32_t index = r->position >> 16;
  // Three cells fill the window only when the reel rests on a symbol; between symbols part of a
  // fourth shows at the bottom.
  for (int cell = 0; cell < 4; ++cell) {
    const int32_t glyph = r->strip->symbols[index];
    const int32_t glow = r->glow < 0 ? -r->glow : r->glow;
    // Glyph 10 swings between 240 at glow 0 and 128 at glow 3 or -3; the other glyphs stay at 128.
    const int32_t brightness = glyph == 10 ? (720 - glow * 112) / 3 : 128;
    PanelDrawGlyph(glyph, x, y16, 55, 35, brightness, 128);
    y16 += 560;
    index = NextSymbol(r->strip, index);
  }
  Host::Draw2DResetTexture();
  ReelShade(x, y);
}

void ReelResultRow(ReelSet* set, int32_t x) {
  if (set->resultFade > 0) set->resultFade -= 1;
  const int32_t alpha = ((8 - set->resultFade) * 128) / 8;
  for (int k = 0; k < 3; ++k)
    PanelDrawGlyph(ReelGlyph(&set->reels[k]), x + 40 * k, 1248, 40, 25, 128, alpha);
  PanelDrawBorder(x - 2, 76, 124, 29, 64, 32, alpha);
}

// The eased weight w0 g^4 + 4 w1 g^3 f + 4 w2 g^2 f^2 + 4 w3 g f^3 + w4 f^4.
float Eased(const float w[5], float f) {
  // The result is w[0] at f = 0 and w[4] at f = 1; the three weights between only shape the way.
  const float g = 1.0f - f;
  return w[0] * g * g * g * g + 4.0f * w[1] * g * g * g * f + 4.0f * w[2] * g * g * f * f +
         4.0f * w[3] * g * f * f * f + w[4] * f * f * f * f;
}

}  // namespace

const ScriptWord* PanelIntroScript() { return Intro.First(); }

void PanelSoundPlay(void* package, int32_t item, int32_t volume, int32_t pitch) {
  Host::SoundPlay(Host::ResourceGetItem(package, 6, item), volume, pitch);
}

// ---------------------------------------------------------------------------
// The panel phase.

int PanelBegin(ScriptContext*) {
  // At 10 the letterbox alphas are zero, so the hook added below starts without a visible jump.
  Panel.fade = 10;
  Panel.waitStep = 0;
  Panel.overlayOn = 0;
  Panel.panelOn = 0;
  Panel.letterboxHook = Host::DrawHookAdd(reinterpret_cast<void*>(&PanelLetterboxDraw), 0, 0, 0);
  Host::SceneSetDistance(0, 0);
  Host::SceneSetDistance(1, 0);
  return 0;
}

// Returns 0 on every call; the wait ends only through the script state set in step 3. Darkening
// and brightening take ten calls each, and the steps between them wait for the host's panel
// service and then for the reels.
int PanelWait(ScriptContext* c) {
  switch (Panel.waitStep) {
    case 0:
      Panel.fade -= 1;
      if (Panel.fade <= 0) {
        Host::PanelPrepare();
        Host::PanelStart();
        Panel.panelOn = 1;
        Panel.waitStep = 1;
      }
      break;
    case 1:
      if (Host::PanelIsDone() == 1) {
        ReelStart();
        Panel.waitStep = 2;
      }
      break;
    case 2:
      if (ReelDriver() == 1) {
        Host::PanelFinish();
        Panel.panelOn = 0;
        Panel.fade = 0;
        Panel.waitStep = 3;
      }
      break;
    case 3:
      Panel.fade += 1;
      if (Panel.fade >= 10) {
        Panel.waitStep = 4;
        // By now fade is back at 10 and the darkening has alpha 0, so PanelEnd can remove the hook
        // unnoticed.
        c->state = kScriptRunning;
      }
      break;
    default:
      break;
  }
  return 0;
}

int PanelEnd(ScriptContext*) {
  Host::ScreenSetOverlayActive(0);
  Host::DrawHookRemove(Panel.letterboxHook);
  Panel.letterboxHook = -1;
  return 0;
}

// Draws the darkening from Panel.fade: a flat layer over the whole 512 by 416 screen, then a band
// of 80 pixels at the top and bottom that fades towards the middle. At fade 5 the layer has alpha
// 32 and the bands' outer edges 64.
int PanelLetterboxDraw() {
  if (Panel.overlayOn == 0) {
    Host::ScreenSetOverlayActive(1);
    Panel.overlayOn = 1;
  }
  Host::ScreenPassBegin(1);
  const int32_t c = Panel.fade;
  const int32_t a = ((10 - c) * 64) / 10;
  Corner(0, a, 0, 0);
  Corner(0, a, 512, 416);
  Host::Draw2DRect(0, 0, 1, 0);
  const int32_t b = ((10 - c) * 128) / 10;
  Corner(0, b, 0, 0);
  Corner(0, 0, 512, 80);
  Host::Draw2DRect(0, 0, 1, 2);
  Corner(0, 0, 0, 336);
  Corner(0, b, 512, 416);
  Host::Draw2DRect(0, 0, 1, 2);
  // Set from PanelStart until PanelFinish, so this runs only while the service is in use.
  if (Panel.panelOn == 1) {
    Host::PanelHide();
    Host::DrawFlush(0, 0);
  }
  return 0;
}

// ---------------------------------------------------------------------------
// The reels.

void ReelStart() {
  // An index the four-entry table does not hold uses the strips of type 0.
  const int32_t index = Host::PanelGetIndex(CurrentEffectHandle);
  Panel.setTypes[0] = index >= 0 && index < 4 ? kSetTypes[index] : 0;
  Panel.setCount = 1;
  Panel.setIndex = 0;
  Panel.driverState = 0;
  // ReelsDraw skips inactive sets, so the hook added below draws no reels until ReelSetInit has
  // filled a set in.
  for (ReelSet& s : ReelSets) s.active = 0;
  Panel.reelHook = Host::DrawHookAdd(reinterpret_cast<void*>(&ReelsDraw), 0, 0, 0);
}

// Each state change takes effect on the next call. The 1 is returned once, on the call after the
// last set has finished, and PanelWait then stops calling.
int ReelDriver() {
  switch (Panel.driverState) {
    case 0:
      ReelSetInit(&ReelSets[Panel.setIndex]);
      Panel.driverState = 1;
      return 0;
    case 1:
      if (OverlayPanelStep(&ReelSets[Panel.setIndex]) == 1) {
        Panel.setIndex += 1;
        Panel.driverState = Panel.setIndex < Panel.setCount ? 0 : 2;
      }
      return 0;
    case 2:
      ReelResult();
      Host::DrawHookRemove(Panel.reelHook);
      Panel.reelHook = -1;
      return 1;
    default:
      return 0;
  }
}

void ReelSetInit(ReelSet* set) {
  // The type is found from the set's place in the array, so `set` must point into ReelSets.
  const int32_t type = Panel.setTypes[set - ReelSets];
  for (int k = 0; k < 3; ++k) {
    Reel& r = set->reels[k];
    r.strip = &kStrips[type][k];
    r.position = 0;
    r.settle = 0;
    r.glow = 0;
    r.state = 0;
  }
  set->spinSpeed = 48;
  set->panelX = 32;
  set->panelY = 162;
  set->countdown = 15;
  set->stopIndex = 0;
  set->panelState = 0;
  set->active = 1;
}

// Returns 1 only from state 4, one call after the slide out has ended.
int OverlayPanelStep(ReelSet* set) {
  static constexpr float kSlideIn[5] = {0.0f, -0.05f, -0.1f, 0.2f, 1.0f};
  static constexpr float kSlideOut[5] = {0.0f, 0.6f, 0.9f, 0.999f, 1.0f};
  switch (set->panelState) {
    case 0:
      set->countdown -= 1;
      if (set->countdown > 0) {
        // The countdown falls, so the curve runs from its end to its start: x goes from near 512,
        // the right screen edge, to 166. The negative weights carry it slightly past: at countdown
        // 3, b is about -0.024 and x is 157.
        const float b = Eased(kSlideIn, static_cast<float>(set->countdown) / 15.0f);
        set->panelX = static_cast<int32_t>((1.0f - b) * 166.0f + b * 512.0f);
      } else {
        Host::PanelOpen();
        Host::PanelSetSize(20.0f);
        Host::PanelSetPosition(312, 129);
        Host::PanelShow();
        Host::PanelActivate();
        // Three reels 63 apart and 55 wide span 181 pixels, so 166 centres them on the 512 pixel
        // screen.
        set->panelX = 166;
        ReelsSpinUp(set);
        set->panelState = 1;
      }
      return 0;
    case 1:
      if (ReelsStep(set) == 1) {
        Host::PanelStep();
        if (ReelMatch(set) == 1) {
          PanelSoundPlay(&PanelSoundPackage, 1, 64, 256);
          Host::PanelAcknowledge();
          set->countdown = 1;
        } else {
          set->countdown = 5;
        }
        set->panelState = 2;
      }
      return 0;
    case 2:
      // While match is 1 the countdown is held until PanelIsBusy answers non-zero.
      if (set->match == 1 && Host::PanelIsBusy() == 0) return 0;
      set->countdown -= 1;
      if (set->countdown <= 0) {
        Host::PanelClose();
        set->countdown = 10;
        set->panelState = 3;
      }
      return 0;
    case 3:
      set->countdown -= 1;
      if (set->countdown > 0) {
        const float b = Eased(kSlideOut, static_cast<float>(set->countdown) / 10.0f);
        // Again run from the curve's end: x leaves 166 and heads for -231, where the 181 pixel set
        // lies wholly beyond the left edge.
        set->panelX = static_cast<int32_t>((1.0f - b) * -231.0f + b * 166.0f);
      } else {
        set->active = 0;
        set->resultFade = 8;
        set->panelX = 181;
        set->panelState = 4;
      }
      return 0;
    case 4:
      return 1;
    default:
      return 0;
  }
}

void ReelsSpinUp(ReelSet* set) {
  for (Reel& r : set->reels) {
    r.speed = 0;
    r.countdown = 20;
    r.state = 1;
  }
}

// Moves each reel one frame by its state: 0 at rest, 1 speeding up, 2 at full speed, 3 running on
// to the next whole symbol, 4 bouncing. `standing` is judged from the states on entry, so 1 comes
// one call after the last reel has come to rest.
int ReelsStep(ReelSet* set) {
  bool standing = true, stopped = false;
  for (int i = 0; i < 3; ++i) {
    Reel& r = set->reels[i];
    if (r.state != 0) standing = false;
    switch (r.state) {
      case 1:
        r.countdown -= 1;
        if (r.countdown <= 0) {
          r.position -= set->spinSpeed;
          r.speed = set->spinSpeed;
          r.state = 2;
        } else {
          // Speed grows by a twentieth per call: with spinSpeed 48 the first step is 2, the tenth
          // 24, and the twentieth takes the branch above at the full 48.
          const int32_t v = ((20 - r.countdown) * set->spinSpeed) / 20;
          r.position -= v;
          r.speed = v;
        }
        break;
      case 2:
        // Only the reel at stopIndex may stop, so they stop from left to right. It does so when
        // the pad bit is set or the service's value is exactly zero; otherwise it keeps turning.
        if (set->stopIndex != i || ((PanelPads[0][2] & 0x20) == 0 && Host::PanelGetValue() != 0.0f)) {
          r.position -= r.speed;
          break;
        }
        PanelSoundPlay(&PanelSoundPackage, 0, 64, 256);
        r.state = 3;
        [[fallthrough]];
      case 3: {
        const int32_t frac = r.position & 0xffff;
        // More than one step remains to the symbol boundary, so keep turning. Otherwise the
        // remainder is taken off exactly: at speed 48 a fraction of 30 moves the reel by 30, and
        // it cannot run past the symbol.
        if (frac > r.speed) {
          r.position -= r.speed;
          break;
        }
        r.position -= frac;
        r.settle = r.position;
        r.countdown = 8;
        r.state = 4;
        stopped = true;
        [[fallthrough]];
      }
      case 4:
        r.countdown -= 1;
        if (r.countdown <= 0) {
          r.position = r.settle;
          r.speed = 0;
          r.state = 0;
        } else {
          // Always measured from settle, so neither the bounce nor the wrap below adds up over the
          // frames.
          r.position = r.settle + kBounce[r.countdown];
        }
        break;
      default:
        break;
    }
    // Keeps position >> 16 a valid strip index. A reel settled at 0 on an 8-symbol strip bounces
    // to -8192, which becomes 516096, in symbol 7.
    if (r.position < 0) r.position += r.strip->count * 65536;
  }
  // Raised after the loop, so the next reel can start to stop only on a later call, once this one
  // has reached its symbol.
  if (stopped) set->stopIndex += 1;
  return standing ? 1 : 0;
}

// The glyph in the middle row: position names the top cell, and the next symbol lies below it.
// This is meaningful once the reel rests.
int32_t ReelGlyph(const Reel* r) {
  return r->strip->symbols[NextSymbol(r->strip, r->position >> 16)];
}

int ReelMatch(ReelSet* set) {
  // Glyph numbers are compared, not strip positions, since the three strips order their symbols
  // differently.
  const int32_t g = ReelGlyph(&set->reels[0]);
  if (ReelGlyph(&set->reels[1]) == g && ReelGlyph(&set->reels[2]) == g) {
    set->match = 1;
    return 1;
  }
  return 0;
}

void ReelResult() {
  // Each set type owns three bytes, one per reel: type 2 fills bytes 6 to 8. Types that were not
  // played keep 0xff.
  for (uint8_t& b : Panel.result) b = 0xff;
  for (int32_t s = 0; s < Panel.setCount; ++s)
    for (int k = 0; k < 3; ++k)
      Panel.result[3 * Panel.setTypes[s] + k] = static_cast<uint8_t>(ReelGlyph(&ReelSets[s].reels[k]));
  Host::Draw2DText(CurrentEffectHandle, Panel.result, Host::PanelGetValue(), 20.0f);
}

int ReelsDraw() {
  // These eleven items are exactly the textures kGlyphs names; a glyph using another item needs
  // this range widened.
  for (int32_t i = 12; i <= 22; ++i) {
    Host::ResourceKind2Enable(Host::ResourceGetItem(&PanelSoundPackage, 2, i), 0);
    Host::ResourceKind3Enable(Host::ResourceGetItem(&PanelSoundPackage, 3, i), 0);
  }
  for (ReelSet& set : ReelSets)
    if (set.active == 1)
      for (int k = 0; k < 3; ++k) GlyphStrip(&set.reels[k], set.panelX + 63 * k, set.panelY);
  for (int32_t s = 0; s < Panel.setCount - 1 && s < Panel.setIndex; ++s) ReelResultRow(&ReelSets[s], 65 + 130 * s);
  return 0;
}
