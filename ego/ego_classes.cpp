// The class records every standard Ego plug-in holds, in the order of the
// class tree (classes that only some plug-ins carry are linked where used).
#include "ego/ego_bg.h"
#include "ego/ego_chr.h"
#include "ego/ego_draw.h"
#include "ego/ego_list.h"
#include "ego/ego_mat.h"
#include "ego/ego_nd_closs.h"
#include "ego/ego_nd_part.h"
#include "ego/ego_se.h"
#include "ego/ego_std.h"
#include "ego/ego_throw.h"
#include "ego/ego_vec.h"

constinit const EgoClass* const EgoClassTree[] = {
    &EgoBs2Class,
    &EgoListTagClass,
    &EgoTaskTagClass,
    &EgoListItmClass,
    &EgoTaskItmClass,
    &EgoTaskClass,
    &EgoNodeClass,
    &EgoCtrlClass,
    &EgoVecClass,
    &EgoAddVecClass,
    &EgoMulVecClass,
    &EgoOfsVecClass,
    &EgoOptposClass,
    &EgoRtPosClass,
    &EgoRtPos2Class,
    &EgoSumVecClass,
    &EgoBonePosClass,
    &EgoChrPosClass,
    &EgoChrPos2Class,
    &EgoChrSclClass,
    &EgoVecThrowClass,
    &EgoVecGdHitClass,
    &EgoTrwGdHitClass,
    &EgoIVecClass,
    &EgoAddIVecClass,
    &EgoOfsIVecClass,
    &EgoChrAngClass,
    &EgoMatClass,
    &EgoStdMatClass,
    &EgoBoneMatClass,
    &EgoChrMatClass,
    &EgoGClass,
    &EgoSeClass,
    &EgoNdPartClass,
    &EgoNdClossClass,
    &EgoChrClass,
    &EgoBgAmbClass,
    &EgoBgValClass,
    &EgoOmdClass,
    nullptr,
};
