#pragma once
// The look-at resource lives with the look-at family: this header is kept so that files that
// name the look-at by its former place still build.
#include "animation/lookat/ProceduralLookAt.h"
