#pragma once
// The readable source of a style guide ("<name>.style.json") and the StyleGuide built from it.
//
//     {
//       "defaultClass": "Calm",                    the class that is the guide's default
//       "generatesLookAts": true,
//       "classes": [
//         { "name": "Calm", "alternateNames": ["relaxed"], "instantChange": false,
//           "defaultGroup": "Breathe",             the class's default group (the first otherwise)
//           "groups": [                            at least one; the first takes the place of
//             { "name": "Breathe", "weight": 2,    the class's "Default" group
//               "idle": "crab_idle.chore",         an animation (".anm") or chore (".chore")
//               "talkingIdle": "crab_talk.chore", "mumbleMouth": "crab_mumble.anm",
//               "transitionTime": 0.5,             seconds; the default time when absent
//               "easeInOut": false } ],            an eased fade into the idle
//           "palettes": [ { "name": "gestures", "group": "Breathe",
//                           "resources": ["crab_pinch.chore"] } ] }
//       ]
//     }
//
// Unknown members are refused, so that a misspelt key does not go unnoticed; so are repeated
// class names and groups, defaults and palette groups that name nothing.
#include <string>

class StyleGuide;

// Fills `guide` from the JSON text; false with `pError` filled on a fault.
bool BuildStyleGuideFromJson(const std::string& text, StyleGuide& guide, std::string* pError);
