// Effect 0364: one object a little above the first target, its sound played before it is set up; the screen is
// dimmed meanwhile and the target is hit 30 frames after the object starts.
#include "effects/families/step_chain/target_object_chain.h"

TARGET_OBJECT_EFFECT(364,
                     MakePppTable(ppp::pppMove, ppp::pppSclMove, ppp::pppColor, ppp::pppDrawMatrixFront,
                                  ppp::pppDrawShape),
                     {.object = ChainOnCharacter(6, 0x40, 0.08f, 0).At(0.0f, -2.0f, 0.0f),
                      .sound = TargetObjectSound::First,
                      .dimScreen = 1,
                      .finishWithWait = 0});
