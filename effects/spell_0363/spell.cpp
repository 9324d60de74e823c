// Effect 0363: one object a little above the first target, its sound played as it shows, and the hit 30 frames
// after the object starts; the screen stays as it is.
#include "effects/families/step_chain/target_object_chain.h"

TARGET_OBJECT_EFFECT(363,
                     MakePppTable(ppp::pppMove, ppp::pppColMove, ppp::pppScale, ppp::pppDrawMatrix, ppp::pppDrawMdl),
                     {.object = ChainOnCharacter(6, 0x40, 0.06f, 0).At(0.0f, -2.0f, 0.0f),
                      .sound = TargetObjectSound::AfterShow,
                      .dimScreen = 0,
                      .finishWithWait = 0});
