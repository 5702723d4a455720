#pragma once
// Integer identities live below the areas that hand them out (dialogs, acting palettes and
// style guides): meta/types/UID.h.
#include "meta/types/UID.h"
