// A plug-in image the reader must refuse: its binding table holds two
// programs only (none of those every table holds but pppColor), pppColor's
// calculation slot reaches pppMove's routine, and it is linked without the
// service arrays.
#include "frame/overlay.h"
#include "frame/ppp_table.h"

namespace {
constexpr PppEntry kColorWithMoveCalc = {
    "pppColor",
    {nullptr, &HostFwd_pppMoveCalc, nullptr, nullptr, nullptr, nullptr, &HostFwd_pppColorSetup,
     &HostFwd_pppColorSetup, nullptr}};
PPP_TABLE(Programs, ppp::pppAccele, kColorWithMoveCalc);

int Start(EffectHandle) {
  PppTableBind(nullptr, Programs.Entries(), 0);
  return 0;
}
constexpr EffectOverlayTable StartOnly() {
  EffectOverlayTable t{};
  t.StartRoutine = &Start;
  return t;
}
}  // namespace

EFFECT_OVERLAY_TABLE(StartOnly());
