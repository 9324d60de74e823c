// Effect 0366: one object on the first target, its sound played as it shows; the screen is dimmed meanwhile and
// the target is hit 30 frames after the object starts.
#include "effects/families/step_chain/target_object_chain.h"

TARGET_OBJECT_EFFECT(366,
                     MakePppTable(ppp::pppAccele, ppp::pppMove, ppp::pppColMove, ppp::pppDrawMatrix, ppp::pppDrawShape),
                     {.object = ChainOnCharacter(3, 0x40, 0.1f, 0),
                      .sound = TargetObjectSound::AfterShow,
                      .dimScreen = 1,
                      .finishWithWait = 0});
