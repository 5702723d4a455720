// Every type the start-up registration lists is found by the CRC-64 of its clean name after
// Meta_RegisterAllTypes, run as the program runs it (every area provides its rows first): the
// 184 game types, the resource types with their handles, the keyed values of the 37 value
// types and the container types. Types whose classes the engine does not have yet are named
// below and reported; any other type missing fails.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "acting/TransitionMap.h"
#include "acting/registration/ActingStartupRows.h"
#include "animation/registration/AnimationStartupRows.h"
#include "animation/tracks/CompressedKeyTypes.h"
#include "animation/values/registration/AnimatedValueRegistration.h"
#include "containers/Set.h"
#include "core/math/colour/Color.h"
#include "core/text/Symbol.h"
#include "dialog/registration/DialogStartupRows.h"
#include "meta/containers/SetDescription.h"
#include "meta/reflection/descriptions/MetaClassDescription.h"
#include "meta/registration/MetaRegistration.h"
#include "meta/registration/StartupTypeRegistration.h"
#include "particles/ParticleTypes.h"
#include "particles/registration/ParticleStartupRows.h"
#include "sound/SoundAnimatedValueTypes.h"
#include "sound/SoundTypes.h"
#include "sound/registration/SoundStartupRows.h"
#include "voice/VoiceAnimatedValueTypes.h"
#include "script_api/engine/ProgramTypeRegistration.h"

namespace {

// Listed types whose classes are not in the engine yet (later work builds them): none now.
const std::set<std::string> kStartupNotBuilt = {};

// A listed name as its description's clean name spells it: no blanks, and the key type's
// `less` as the comparator of every Map and Set that names none.
std::string StartupCleanName(const std::string& listed) {
    std::string name;
    for (char c : listed)
        if (c != ' ')
            name += c;
    // Rewrites from the innermost template arguments out: each Map<K,V> or Set<K> whose
    // argument list ends at `close` gets ",less<K>" when it has no third (second) argument.
    std::string out;
    std::vector<size_t> opens;
    std::vector<std::vector<size_t>> commas;
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (c == '<') {
            opens.push_back(out.size());
            commas.emplace_back();
            out += c;
        } else if (c == ',' && !commas.empty()) {
            commas.back().push_back(out.size());
            out += c;
        } else if (c == '>' && !opens.empty()) {
            const size_t open = opens.back();
            const std::vector<size_t> split = commas.back();
            opens.pop_back();
            commas.pop_back();
            size_t start = open;
            while (start > 0 && (std::isalnum(static_cast<unsigned char>(out[start - 1])) || out[start - 1] == '_' ||
                                 out[start - 1] == ':'))
                --start;
            const std::string head = out.substr(start, open - start);
            const std::string key = out.substr(open + 1, (split.empty() ? out.size() : split[0]) - open - 1);
            if ((head == "Map" && split.size() == 1) || (head == "Set" && split.empty()))
                out += ",less<" + key + ">";
            out += c;
        } else {
            out += c;
        }
    }
    return out;
}

std::vector<std::string> StartupListedNames() {
    std::vector<std::string> names;
    int32_t count = 0;
    const MetaStartupRow* rows = Meta_GetStartupRows(MetaStartupTable::eGameTypes, &count);
    for (int32_t i = 0; i < count; ++i)
        names.emplace_back(rows[i].mpName);
    const TypeRegistrationRow* handles = GetHandleMixerRows(&count);
    for (int32_t i = 0; i < count; ++i) {
        names.emplace_back(handles[i].mpName);
        names.push_back(std::string("Handle<") + handles[i].mpName + ">");
    }
    const TypeRegistrationRow* values = GetAnimatedValueRows(&count);
    for (int32_t i = 0; i < count; ++i)
        for (const char* keyed : {"KeyframedValue<", "CompressedKeys<", "SingleValue<"})
            names.push_back(keyed + std::string(values[i].mpName) + ">");
    rows = Meta_GetStartupRows(MetaStartupTable::eContainers, &count);
    for (int32_t i = 0; i < count; ++i)
        names.emplace_back(rows[i].mpName);
    return names;
}

}  // namespace

TEST(StartupTypeCoverage, CleanNamesOfListedTypes) {
    EXPECT_EQ(StartupCleanName("Map<String,Set<Symbol>,StringCompareCaseInsensitive>"),
              "Map<String,Set<Symbol,less<Symbol>>,StringCompareCaseInsensitive>");
    EXPECT_EQ(StartupCleanName("Map<String,Map<String,DCArray<String>>>"),
              "Map<String,Map<String,DCArray<String>,less<String>>,less<String>>");
    EXPECT_EQ(StartupCleanName("DCArray<unsigned char>"), "DCArray<unsignedchar>");
    EXPECT_EQ(StartupCleanName("KeyframedValue<Handle<Dlg>>"), "KeyframedValue<Handle<Dlg>>");
}

TEST(StartupTypeCoverage, EveryListedTypeWhoseClassExistsIsRegistered) {
    programtypes::RegisterTypesAsTheProgramDoes();

    const std::vector<std::string> names = StartupListedNames();
    EXPECT_EQ(names.size(), 184u + 2u * 48u + 3u * 37u + 103u);
    std::set<std::string> notBuiltSeen;
    for (const std::string& listed : names) {
        const std::string clean = StartupCleanName(listed);
        const bool found = MetaClassDescription::FindBySymbol(Symbol(clean.c_str())) != nullptr;
        if (kStartupNotBuilt.count(listed) != 0) {
            notBuiltSeen.insert(listed);
            EXPECT_FALSE(found) << listed << " is registered now: take it off the list of types not built";
            if (!found)
                std::printf("not registered (its class is not built yet): %s\n", listed.c_str());
            continue;
        }
        EXPECT_TRUE(found) << "not registered after Meta_RegisterAllTypes: " << listed << " (as " << clean << ")";
    }
    for (const std::string& name : kStartupNotBuilt)
        EXPECT_EQ(notBuiltSeen.count(name), 1u) << name << " is on no start-up list";
    // The types the areas' start-up steps build (the sound step's resource types) share no
    // name with a registered row's.
    GetTypeDescription<SoundEventData>();
    GetTypeDescription<SoundEventSnapshotData>();
    EXPECT_EQ(Meta_ReportSharedTypeNames(), 0);
}

// The handle types of the game's own resource and record types, as start-up builds them: the
// stored name, the handle flags, the operations in registration order (the mixer's 7 last), and
// a bare name taking the extension of the handle's type, or staying bare without one.
TEST(StartupTypeCoverage, HandlesOfGameTypes) {
    programtypes::RegisterTypesAsTheProgramDoes();
    struct Row {
        const char* mpType;
        const char* mpExtension;  // null: none
    };
    const Row kRows[] = {
        {"ResourceGroupInfo", nullptr},
        {"ActorAgentMapper", "aam"},
        {"AgentMap", "amap"},
        {"AnimOrChore", nullptr},
        {"AudioData", nullptr},
        {"BlendMode", nullptr},
        {"EventStorage", "estore"},
        {"InputMapper", "imap"},
        {"LanguageDatabase", "langdb"},
        {"LocomotionDB", "ldb"},
        {"ResourceBundle", "bundle"},
        {"Rule", nullptr},
        {"Rules", "rules"},
        {"PreloadPackage::RuntimeDataDialog", "preloadpackagertd"},
        {"PreloadPackage::RuntimeDataScene", "preloadpackagerts"},
        {"SaveGame", "save"},
        {"SoundEventBankDummy", "bank"},
        {"SoundEventData", nullptr},
        {"SoundEventSnapshotData", nullptr},
        {"StyleGuideRef", nullptr},
        {"StyleIdleTransitionsRes", "trans"},
        {"VoiceData", nullptr},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.mpType);
        const std::string name = std::string("Handle<") + row.mpType + ">";
        MetaClassDescription* handle = MetaClassDescription::FindBySymbol(Symbol(name.c_str()));
        MetaClassDescription* type = MetaClassDescription::FindBySymbol(Symbol(row.mpType));
        ASSERT_NE(handle, nullptr);
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(handle->GetFlags() & 0x20004u, 0x20004u);
        EXPECT_EQ(handle->mpExt, nullptr);
        std::vector<int32_t> ids;
        for (const MetaOperationEntry* op = handle->mpFirstOperation; op != nullptr; op = op->mpNext)
            ids.insert(ids.begin(), op->mId);
        EXPECT_EQ(ids, (std::vector<int32_t>{74, 15, 9, 6, 13, 24, 48, 10, 54, 7}));
        if (row.mpExtension == nullptr)
            EXPECT_EQ(type->mpExt, nullptr);
        else
            EXPECT_STREQ(type->mpExt, row.mpExtension);

        void* object = handle->CreateObject();
        ASSERT_NE(object, nullptr);
        String text("intro");
        const int answer = handle->FindOperation(10)(object, handle, nullptr, &text);
        const std::string expected = row.mpExtension != nullptr ? std::string("intro.") + row.mpExtension : "intro";
        EXPECT_EQ(std::string(text.c_str()), expected);
        EXPECT_EQ(answer, row.mpExtension != nullptr ? 1 : 0);
        handle->DeleteObject(object);
    }
}

// Every row of the container list has its getter once the areas have provided theirs, so each
// listed container is registered by the list itself when nothing built it before.
TEST(StartupTypeCoverage, EveryContainerRowIsProvided) {
    programtypes::RegisterTypesAsTheProgramDoes();
    int32_t count = 0;
    const MetaStartupRow* rows = Meta_GetStartupRows(MetaStartupTable::eContainers, &count);
    ASSERT_EQ(count, 103);
    for (int32_t i = 0; i < count; ++i)
        EXPECT_NE(rows[i].mpRegister, nullptr) << "row " << i + 1 << " " << rows[i].mpName;
    EXPECT_EQ(Meta_RegisterContainerTypes(), GetTypeDescription<Set<Color>>());
}
