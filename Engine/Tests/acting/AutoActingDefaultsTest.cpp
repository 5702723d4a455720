// The auto-acting settings file and the logic-item module file, written into a temporary
// location twice, and into one that already holds a changed copy.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "acting/AutoActingDefaults.h"
#include "engine/GameEngine.h"
#include "app/prefs/GamePreferences.h"
#include "core/math/numbers/TRange.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "resource/locations/ResourceConcreteLocation_Directory.h"
#include "resource/propertyset/PropertySet.h"
#include "support/host/TempFolder.h"
#include "meta/reflection/values/IntrinsicTypes.h"

namespace auto_acting_defaults_test {

// Binary mode keeps line endings untranslated, so two results are equal only when the files match
// byte for byte. A file that cannot be opened gives an empty string.
std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Starts the engine and opens a directory location on a fresh temporary folder for each test, so
// no test sees another's files.
class AutoActingDefaultsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed ASSERT here skips the test body, but TearDown still runs, so TearDown has to
        // cope with members that were not set.
        ASSERT_TRUE(GameEngine::Initialize(nullptr));
        mpFolder = std::make_unique<TempFolder>("auto-acting");
        mLocation = ResourceConcreteLocation_Directory::Create(Symbol("<AutoActing>/"),
                                                               String((mpFolder->GetPath() + "/").c_str()), false);
        ASSERT_TRUE(mLocation);
    }
    void TearDown() override {
        // The order matters: the location goes before the folder it points into, and the engine
        // shuts down last.
        mLocation = nullptr;
        mpFolder.reset();
        GameEngine::Shutdown();
    }
    std::string Path(const char* name) const { return mpFolder->GetPath() + "/" + name; }
    // Reads the file back through the location, so the tests check what was stored rather than a
    // set still in memory.
    bool Read(PropertySet& set) const {
        return GameEngine::ReadPropertySetFile(*mLocation, Symbol(AutoActingDefaults::kFile), &set);
    }

    std::unique_ptr<TempFolder> mpFolder;
    Ptr<ResourceConcreteLocation> mLocation;
};

TEST_F(AutoActingDefaultsTest, TheFileHoldsItsKeysAndASecondWriteChangesNothing) {
    WriteAutoActingDefaults(mLocation);
    PropertySet written;
    ASSERT_TRUE(Read(written));
    // The total catches an extra or missing key that the samples below do not name.
    EXPECT_EQ(written.GetNumKeys(false), AutoActingDefaults::kKeyCount);
    struct FloatCase {
        const char* key;
        float value;
    };
    for (const FloatCase& c : {FloatCase{"Talking Idle Transition Time", 0.1f}, FloatCase{"Procedural Look At Fade Time", 0.3f},
                               FloatCase{"Style Idle Transition In Time Override", -1.0f},
                               FloatCase{"Acting-Command Pause Default Length", 2.0f}}) {
        // The lookup answers with a pointer, checked by a fatal ASSERT before it is read; the key
        // is added to the message because the loop shares one line.
        const float* value = written.GetKeyValue<float>(Symbol(c.key), false);
        ASSERT_NE(value, nullptr) << c.key;
        EXPECT_FLOAT_EQ(*value, c.value) << c.key;
    }
    struct BoolCase {
        const char* key;
        bool value;
    };
    for (const BoolCase& c : {BoolCase{"Use New Style Idles", true}, BoolCase{"Legacy Chore Camera Layers", true},
                              BoolCase{"Animated Lookats Active", false}, BoolCase{"Validate embedded commands on entry", true}}) {
        const bool* value = written.GetKeyValue<bool>(Symbol(c.key), false);
        ASSERT_NE(value, nullptr) << c.key;
        EXPECT_EQ(*value, c.value) << c.key;
    }
    const int32_t* priority = written.GetKeyValue<int32_t>(Symbol("Auto-acted Animation Priority Default"), false);
    ASSERT_NE(priority, nullptr);
    EXPECT_EQ(*priority, 30);
    const auto* range = written.GetKeyValue<TRange<float>>(Symbol("Auto-acted Animation Scale Range Default"), false);
    ASSERT_NE(range, nullptr);
    // Both ends are 1, so the default range holds a single scale.
    EXPECT_FLOAT_EQ(range->min, 1.0f);
    EXPECT_FLOAT_EQ(range->max, 1.0f);
    const String* agent = written.GetKeyValue<String>(Symbol("Style Guide Preview Agent"), false);
    ASSERT_NE(agent, nullptr);
    EXPECT_TRUE(agent->empty());

    // Bytes and write time are both taken before the second call. Equal bytes alone would also
    // pass if the file were rewritten with the same content; an unchanged time shows that it was
    // left alone.
    const std::string path = Path(AutoActingDefaults::kFile);
    const std::string before = FileBytes(path);
    const auto stamp = std::filesystem::last_write_time(path);
    WriteAutoActingDefaults(mLocation);
    EXPECT_EQ(FileBytes(path), before);
    EXPECT_EQ(std::filesystem::last_write_time(path), stamp);
}

TEST_F(AutoActingDefaultsTest, AStoredFileKeepsItsValuesAndGainsWhatItLacks) {
    PropertySet stored;
    // The default for this key is true, so storing false makes the two cases distinct: false
    // afterwards means the stored value was kept, true would mean it was overwritten.
    stored.SetKeyValue(Symbol("Use New Style Idles"), false);
    ASSERT_TRUE(GameEngine::WritePropertySetFile(*mLocation, String(AutoActingDefaults::kFile), stored));
    WriteAutoActingDefaults(mLocation);
    PropertySet merged;
    ASSERT_TRUE(Read(merged));
    // The file started with one key, so the writer must have added the other kKeyCount - 1 without
    // dropping or doubling the stored one.
    EXPECT_EQ(merged.GetNumKeys(false), AutoActingDefaults::kKeyCount);
    EXPECT_FALSE(*merged.GetKeyValue<bool>(Symbol("Use New Style Idles"), false));
    // A key the stored file lacked takes its default, the same 0.1 a newly written file holds.
    EXPECT_FLOAT_EQ(*merged.GetKeyValue<float>(Symbol("Talking Idle Transition Time"), false), 0.1f);

    // The module defaults go into a file of their own in the same location, with one key,
    // "Execution Count", starting at 0.
    WriteLogicItemModuleDefaults(mLocation);
    PropertySet module;
    ASSERT_TRUE(GameEngine::ReadPropertySetFile(*mLocation, Symbol("module_logicGroup_logicItem_dlgNode.prop"), &module));
    EXPECT_EQ(module.GetNumKeys(false), 1);
    EXPECT_EQ(*module.GetKeyValue<int32_t>(Symbol("Execution Count"), false), 0);
}

}  // namespace auto_acting_defaults_test
