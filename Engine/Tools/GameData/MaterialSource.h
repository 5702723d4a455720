#pragma once
// The readable source of a material ("<name>.material.txt"), one statement a line; empty lines
// and lines starting with "#" are skipped. The result is a material property set: its visible
// keys and, under "__K3MaterialData__", the compiled description of both variants.
//
//     lightmodel <Unlit|VertexLit|Diffuse|Phong|PhongGloss|Toon|NPR|PBS|0-7>
//     blend <blend mode name, e.g. Alpha or "Alpha Test">
//     variant <0|1|both>            the variant later statements describe (both at the start)
//     float <key> <x>               a plain key of the set
//     color <key> <r> <g> <b> <a>
//     bool <key> <0|1>
//     texture <key> <texture file> <slot 0-15> [main] [toon]
//         the key holds the texture; the variant samples it in the slot
//     param <key> <property type, -1 plain> <scalars 1-4> <buffer 0-3> <offset> [gamma] [input <offset>]
//         a parameter in a buffer (and, with "input", in the pre-shader inputs)
//     transform <prefix> <buffer 0-3> <offset of the 2x2 part> <offset of the move>
//     preshader <scalars 1-4> <buffer 0-3> <offset> <program bytes in hex>
//     nested <material set file>
//     runtime <key> <runtime name>  agents override the key under the runtime name
//     pass <pass index 0-15> <blend class 0-3> [material key]
//         the pass, drawn with the programs of the material key (the CRC-64 of the text;
//         without one, the effect's own programs)
//
// Keys, prefixes and runtime names are written with "_" for each blank
// ("Material_-_Specular_Power"). Buffer sizes follow from the offsets; every set built gets a runtime set named
// "<name> runtime".
#include <cstdint>
#include <string>
#include <vector>

class PropertySet;

// A program a material's pass is drawn with: the effect type of its pass (the material pass
// table's) and its material key.
struct MaterialProgramKey {
    int32_t mEffectType = 0;
    uint64_t mMaterialKey = 0;
    const char* mpPassName = "";
};

// Builds the material set `name` from `text`; false with `pError` naming the line on a fault.
bool BuildMaterialFromText(const std::string& text, const std::string& name, PropertySet& set, std::string* pError);
// The programs the passes of `set`'s compiled variants ask for by material key, each (effect
// type, key) once in pass order: passes 0-13 whose pass has an effect and whose key is not 0.
std::vector<MaterialProgramKey> ListMaterialProgramKeys(PropertySet& set);
