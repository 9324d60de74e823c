// Effect 0384: the sweep chain with its second set of numbers. While the
// caster acts (178, 179, 180), particles fan out of its point 74 across the
// target group, then back and across again; particle A of the return sweep
// tests the targets within 5 units from its frame 25 on.
#include "effects/families/step_chain/sweep_chain.h"

SWEEP_CHAIN_EFFECT(384,
                   MakePppTable(ppp::pppAccele, ppp::pppAngMove, ppp::pppSclMove, ppp::pppColMove, ppp::pppColor,
                                ppp::pppSRandFV, ppp::pppMatrixXYZ, ppp::pppDrawMatrix, ppp::pppDrawShape),
                   {
                       .viewPoint = 74,
                       .viewModeByScene = 0,
                       .switchOff = 0,
                       .actions = {178, 179, 180},
                       .waits = {30, 60},
                       .sourcePoint = 74,
                       .sourceOffset = {-4.0f, 0.0f, 0.0f, 0.0f},
                       .casterGlow = ChainAtPoint(73, 0x100, 0.2f, 2).At(3.5f, 0.5f, 0.0f).Turned(0.0f, -90.0f, 0.0f),
                       .divisor = 25,
                       .outFrames = 26,
                       .backFrames = 51,
                       .proximityFrom = 25,
                       .proximityRadius = 5.0f,
                   });
