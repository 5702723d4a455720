/*
 * Turns statement lines into pack bytes in one pass. Each material name goes through the caller's
 * findMaterial, the set it yields is expanded into program keys, and these merge into one list
 * that is serialized at the end. The first fault ends the run, leaving pBytes untouched; pError
 * must not be null, as faults write through it unchecked.
 */
#include "EffectPreloadSource.h"

#include <sstream>

#include "MaterialSource.h"
#include "render/effects/K3EffectPreloadPack.h"

bool BuildEffectPreloadPackFromText(const std::string& text,
                                    const std::function<PropertySet*(const std::string&)>& findMaterial,
                                    std::vector<uint8_t>* pBytes, std::string* pError) {
    std::vector<K3EffectPreloadEntry> entries;
    std::istringstream lines(text);
    std::string line;
    for (int32_t number = 1; std::getline(lines, line); ++number) {
        std::istringstream fields(line);
        std::string word, name, rest;
        // Extraction skips leading blanks, so an indented '#' also marks a comment. Skipped lines
        // still count towards the number in messages.
        if (!(fields >> word) || word[0] == '#')
            continue;
        const std::string where = "line " + std::to_string(number) + ": ";
        float seconds = -1.0f;
        if (word != "material")
            return *pError = where + "unknown statement '" + word + "'", false;
        // The last extraction must fail: "material quay.prop 2 x" is refused for its extra word.
        if (!(fields >> name >> seconds) || seconds < 0.0f || (fields >> rest))
            return *pError = where + "expected: material <material set> <seconds, 0 or more>", false;
        PropertySet* set = findMaterial ? findMaterial(name) : nullptr;
        if (set == nullptr)
            return *pError = where + "no material set '" + name + "'", false;
        const std::vector<MaterialProgramKey> keys = ListMaterialProgramKeys(*set);
        if (keys.empty())
            return *pError = where + "the material '" + name + "' asks for no program by key", false;
        for (const MaterialProgramKey& key : keys) {
            K3EffectPreloadEntry* same = nullptr;
            // Materials can share programs, so the search covers entries from earlier lines too.
            for (K3EffectPreloadEntry& entry : entries)
                if (entry.mEffectType == key.mEffectType && entry.mMaterialKey == key.mMaterialKey)
                    same = &entry;
            if (same != nullptr) {
                // Times 4 then 1.5 leave 1.5; the entry keeps its place in the list.
                same->mTime = seconds < same->mTime ? seconds : same->mTime;
                continue;
            }
            K3EffectPreloadEntry entry;
            entry.mEffectType = key.mEffectType;
            entry.mMaterialKey = key.mMaterialKey;
            entry.mTime = seconds;
            entries.push_back(entry);
        }
    }
    // Reached with nothing when the text holds only blank and comment lines.
    if (entries.empty())
        return *pError = "the pack lists no material", false;
    *pBytes = K3EffectPreloadPack::Serialize(entries);
    return true;
}
