// The Ego runtime: everything an Ego plug-in's code includes.
#pragma once

#include "ego/ego_bg.h"
#include "ego/ego_core.h"
#include "ego/ego_list.h"
#include "ego/ego_mat.h"
#include "ego/ego_model.h"
#include "ego/ego_nd_closs.h"
#include "ego/ego_nd_part.h"
#include "ego/ego_se.h"
#include "ego/ego_std.h"
#include "ego/ego_throw.h"
#include "ego/ego_vec.h"
