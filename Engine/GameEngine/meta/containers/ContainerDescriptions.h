#pragma once
// The type descriptions of every container template instance: include this to describe (and
// so to serialise, compare, hash and convert) Map, Set, List, Deque, DCArray, SArray, DArray
// and BitSetBase values. Each instance's description is built on the first call of its getter,
// GetTypeDescription<Container>(); its element types must be described too.
#include "meta/containers/BitSetBaseDescription.h"
#include "meta/containers/DArrayDescription.h"
#include "meta/containers/DCArrayDescription.h"
#include "meta/containers/DequeDescription.h"
#include "meta/containers/ListDescription.h"
#include "meta/containers/MapDescription.h"
#include "meta/containers/SArrayDescription.h"
#include "meta/containers/SetDescription.h"
