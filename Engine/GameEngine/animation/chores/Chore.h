#pragma once
// Chore: a timed sequence of animation, sound and property changes over agents (a resource of
// the chore system). Only its name is known here so far; handles to chores are stored and
// locked without the chore itself.
#include "core/MetaTypeName.h"

class Chore;

KV_META_CLASS_NAME(Chore)
