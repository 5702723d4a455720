#pragma once
// The user data of operation 62 (collect the resources an object uses): the records of those
// resources, ordered by address. The set takes no counts; the objects asked keep theirs.
#include <set>

class HandleObjectInfo;

using HandleObjectInfoSet = std::set<HandleObjectInfo*>;
