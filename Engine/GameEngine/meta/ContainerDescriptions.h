#pragma once
// The type descriptions of every container template instance: include this to describe (and
// so to serialise, compare, hash and convert) Map, Set, List, Deque, DCArray, SArray, DArray
// and BitSetBase values. Each instance's description is built on the first call of its getter,
// GetTypeDescription<Container>(); its element types must be described too.
#include "meta/BitSetBaseDescription.h"
#include "meta/DArrayDescription.h"
#include "meta/DCArrayDescription.h"
#include "meta/DequeDescription.h"
#include "meta/ListDescription.h"
#include "meta/MapDescription.h"
#include "meta/SArrayDescription.h"
#include "meta/SetDescription.h"
