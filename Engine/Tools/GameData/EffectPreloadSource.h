#pragma once
// The readable source of an effect preload pack ("<name>.fxpreload.txt" becomes
// "<name>.k3fxpreloadpack"), one statement a line; empty lines and lines starting with "#" are
// skipped:
//
//     material <material set, e.g. quay.prop> <seconds>
//         every program the material's passes ask for by material key, first used that many
//         seconds after the start of the recording
//
// Each entry is the program's effect type and material key with no features, the default
// render state and no vertex layout; a program named twice keeps its earlier time.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class PropertySet;

// The pack's bytes for `text`; `findMaterial` gives the material set of a name (null when
// there is none). False with `pError` naming the line on a fault.
bool BuildEffectPreloadPackFromText(const std::string& text,
                                    const std::function<PropertySet*(const std::string&)>& findMaterial,
                                    std::vector<uint8_t>* pBytes, std::string* pError);
