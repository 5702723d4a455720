#pragma once
// The user's folder and the temporary folder as resource locations. Each folder's concrete
// location ("<User>/", "<Temp>/") is mapped under a logical location of its own ("<User>",
// "<Temp>") by an enabled resource set ("User Data", "Temp Space", priority 0: ordinary sets,
// which the scripts' set queries list). "<User>" hangs under
// the root "<>" at priority 10000, so every name search looks in the user's folder before game
// data mapped below that priority; "<Temp>" stays outside the root and is reached only by
// addresses that name it.
//
// The folders' paths come from the caller (the platform's folders); call the user's first,
// once each, after the root "<>" exists.
#include "core/base/Ptr.h"
#include "core/text/String.h"

class ResourceConcreteLocation;

// Builds "<User>" over the user's folder location and hangs it under the root. False, with a
// console message, for a null location or when there is no root.
bool RegisterUserLocation(const Ptr<ResourceConcreteLocation>& userFolder);
// Builds "<Temp>" over the temporary folder location. False for a null location.
bool RegisterTempLocation(const Ptr<ResourceConcreteLocation>& tempFolder);

// The directory location "<User>/" over `path` (made when missing), then RegisterUserLocation.
bool RegisterUserFolder(const String& path);
// The directory location "<Temp>/" over `path` (made when missing), then RegisterTempLocation.
bool RegisterTempFolder(const String& path);
