/*
 * Runs the resource framer over temporary folders of enciphered description scripts and checks
 * what it registers, mounts, requests and reports. The fixture installs a recorder in place of the
 * real receiver of resource set requests, so sets are only noted as text lines, while locations
 * and archives are real. A test writes its files, hands the folders to the framer, calls
 * AssembleResources and then inspects configurations, recorded lines, Lua globals or console
 * output. Where globals are read afterwards, the test opens its own script state first and keeps
 * it alive past the assembly.
 */
#include <gtest/gtest.h>

#include <lua.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "resource/streams/support/BlowfishCipher.h"
#include "resource/streams/kinds/DataStreamMemory.h"
#include "resource/archive/KVArchiveWriter.h"
#include "resource/archive/ResourceLocation_KVArchive.h"
#include "resource/locations/ResourceConcreteLocation_Directory.h"
#include "resource/locations/ResourceLogicalLocation.h"
#include "script/base/ScriptFileFormat.h"
#include "script/runtime/ScriptManager.h"
#include "script/ScriptTestSupport.h"
#include "script/framer/ResourceFramer.h"
#include "script/framer/ResourceSetRequests.h"
#include "support/engine/ConsoleCapture.h"
#include "support/host/TempFolder.h"

namespace {

// Records what the assembly asks of resource sets, one line per request.
class RecordingSetRequests : public ResourceSetRequests {
public:
    // The flags follow the priority in the order dynamic, bootable, sticky: a set of priority 5
    // with all three off gives "create Demo 5 0 0 0".
    void CreateSet(const Symbol& name, int32_t priority, bool dynamic, bool bootable, bool sticky) override {
        mLines.push_back("create " + Name(name) + " " + std::to_string(priority) + Flag(dynamic) + Flag(bootable) +
                         Flag(sticky));
    }
    // The line shows the source first, the reverse of the parameter order: destination "<>" and
    // source "<Demo>" in set Demo give "map Demo <Demo> -> <>".
    void MapLocation(const Symbol& set, const Symbol& destination, const Symbol& source) override {
        mLines.push_back("map " + Name(set) + " " + Name(source) + " -> " + Name(destination));
    }
    // The pointer argument is dropped, so the recorded lines cannot tell whether one was passed.
    void EnableSet(const Symbol& name, const int32_t*) override { mLines.push_back("enable " + Name(name)); }
    void CollectPendingSets() override { mLines.push_back("collect pending"); }
    void EnablePendingSets() override { mLines.push_back("enable pending"); }

    // Known names are shown as text, others as their Symbol.
    std::vector<std::pair<Symbol, std::string>> mKnown;
    // Kept in call order, so comparing the whole vector also checks the sequence of requests.
    std::vector<std::string> mLines;

private:
    // A name that an expected line spells out has to be in mKnown; otherwise the line carries
    // whatever AsCString gives for the Symbol.
    std::string Name(const Symbol& name) const {
        for (const auto& known : mKnown) {
            if (known.first == name)
                return known.second;
        }
        return name.AsCString();
    }
    static std::string Flag(bool on) { return on ? " 1" : " 0"; }
};

// Gives each test its own folder, root location, recorder and framer. No script state is made
// here, because one test needs the assembly to start without any.
class ResourceFramerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(mFolder.IsValid());
        // The earlier receiver is kept for TearDown to put back, since mSets dies with the fixture
        // and must not stay installed.
        mpPrevious = SetResourceSetRequests(&mSets);
        for (const char* name : {"Demo", "Demo Game Data", "<Demo>", "<Demo>/", "<>", "Dev"})
            mSets.mKnown.emplace_back(Symbol(name), name);
        // The fixture never deletes this pointer itself; TearDown leaves it to DestroyAll, which
        // also covers the logical locations an assembly adds.
        mpRoot = new ResourceLogicalLocation(Symbol("<>"));
        ResourceConcreteLocation::InstallAddressLookup();
        ResourceFramer::Create();
    }
    // Undoes SetUp from the end: the framer goes while the locations and the recorder still exist,
    // and the recorder is uninstalled last. A script state opened in a test body is already shut
    // down by now, because locals die before TearDown runs.
    void TearDown() override {
        ResourceFramer::Destroy();
        ResourceConcreteLocation::RemoveAddressLookup();
        ResourceLogicalLocation::DestroyAll();
        SetResourceSetRequests(mpPrevious);
    }

    // Makes the folder `name` and returns its path, ending in '/'.
    std::string Folder(const std::string& name) {
        // Tests append file names straight to the result and compare it character by character
        // with localDir and _currentDirectory, so the closing slash matters.
        const std::string path = mFolder.File(name);
        std::filesystem::create_directories(path);
        return path + "/";
    }
    // Nothing is rescanned here, so scripts have to be on disk before AssembleResources mounts
    // their folder.
    static void WriteScript(const std::string& path, const std::string& text) {
        const std::vector<uint8_t> file = ScriptFileFormat::Encipher(
            reinterpret_cast<const uint8_t*>(text.data()), text.size(), *BlowfishCipher::GetDefault());
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    }

    TempFolder mFolder{"framer"};
    RecordingSetRequests mSets;
    ResourceSetRequests* mpPrevious = nullptr;
    ResourceLogicalLocation* mpRoot = nullptr;
};

// Leaves its two globals behind so that a test can read which folder and file the framer announced
// while the script ran. It sets neither localDir nor a game-data name, so the values found there
// later were not given by the script.
constexpr const char* kDemoDescription = R"lua(
local config = CreateResourceLocationConfiguration("Demo")
config.enableMode = "constant"
config.logicalDestination = "<>"
config.priority = 5
RegisterResourceLocationConfiguration(config)
gSeenDirectory = _currentDirectory
gSeenFile = _currentFile
)lua";

}  // namespace

TEST_F(ResourceFramerTest, DescriptionScriptRegistersLocationsAndSets) {
    const std::string data = Folder("data");
    WriteScript(data + "_resdemo.lua", kDemoDescription);
    std::ofstream(data + "intro.txt") << "hello";
    // Has the "_res" prefix but not the ".lua" ending. Its text is not valid Lua, so running it
    // would fail the assembly, which is expected to succeed.
    std::ofstream(data + "_resnotes.txt") << "not a script";
    Folder("empty");

    ResourceFramer* framer = ResourceFramer::Get();
    framer->AddDirectory(String(data.c_str()));
    framer->AddDirectory(String(data.c_str()));  // waiting once
    framer->AddDirectory(String(mFolder.File("empty").c_str()));
    ScopedScriptState state;
    EXPECT_TRUE(framer->AssembleResources());

    // The folder with description files got a mount point; the empty one did not.
    EXPECT_EQ(framer->GetNextMountIndex(), 1u);
    // Mount numbers start at 0, so one mounted folder leaves the next index at 1; taking the
    // repeated folder twice would have made it 2.
    Ptr<ResourceConcreteLocation> mount = ResourceConcreteLocation::Find(Symbol("<GameDataMountPoint0>/"));
    ASSERT_TRUE(mount);
    EXPECT_TRUE(mount->HasResource(Symbol("_resdemo.lua")));
    // The assembly made the configuration's logical location and mounted its folder.
    EXPECT_TRUE(ResourceLogicalLocation::Find(Symbol("<Demo>")));
    // Only the closing slash tells the folder's concrete location "<Demo>/" from the logical
    // location "<Demo>" it is mapped into.
    Ptr<ResourceConcreteLocation> folder = ResourceConcreteLocation::Find(Symbol("<Demo>/"));
    ASSERT_TRUE(folder);
    EXPECT_TRUE(folder->HasResource(Symbol("intro.txt")));
    // An exact match, order included: both sets are created and mapped before either is enabled,
    // and the game-data set is enabled ahead of the main one. The configuration's priority 5 goes
    // to the main set only; the game-data set gets 0.
    EXPECT_EQ(mSets.mLines, (std::vector<std::string>{
                                "collect pending",
                                "create Demo 5 0 0 0",
                                "map Demo <Demo> -> <>",
                                "create Demo Game Data 0 0 0 0",
                                "map Demo Game Data <Demo>/ -> <Demo>",
                                "enable Demo Game Data",
                                "enable Demo",
                                "enable pending",
                            }));
    const ResourceFramer::ResourceLocationConfiguration* config = framer->FindConfiguration(String("Demo"));
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(config->logicalName, String("<Demo>"));
    EXPECT_EQ(config->localDir, String(data.c_str()));
    EXPECT_EQ(config->gameDataName, String("Demo Game Data"));
    EXPECT_EQ(config->priority, 5);
    EXPECT_TRUE(config->localDirIncludeBase);
    EXPECT_EQ(config->localDirExclude.size(), 1u);
    EXPECT_TRUE(config->localDirExclude.contains(String("_dev/")));
    EXPECT_EQ(RunChunk("return gSeenDirectory"), data);
    EXPECT_EQ(RunChunk("return gSeenFile"), "_resdemo.lua");
    // rawget goes past any metatable on _G, so the answer shows what is really stored there.
    EXPECT_EQ(RunChunk("return tostring(rawget(_G, '_registerCollections'))"), "true");
}

// Pasted between quotes, the name's own quote would end the string, the assignment would run as
// code and the "--" would comment out the rest. The test needs a file system that accepts quotes
// and line breaks in folder names.
TEST_F(ResourceFramerTest, FolderNamesReachScriptsAsStringsOnly) {
    // A folder name that would end a quoted string and run code if it were pasted into a chunk.
    const std::string weird = Folder("we\"ird\n\")gInjected=true--");
    WriteScript(weird + "_resweird.lua", "gSeenDirectory = _currentDirectory");
    ResourceFramer::Get()->AddDirectory(String(weird.c_str()));
    ScopedScriptState state;
    ResourceFramer::Get()->AssembleResources();
    EXPECT_EQ(RunChunk("return gSeenDirectory"), weird);
    EXPECT_EQ(RunChunk("return tostring(gInjected)"), "nil");
}

// The order comes from the file names, not from the folders: 'B' is 0x42, 'a' 0x61 and 'b' 0x62,
// so the result is "Bab" although the folder with "_resb.lua" was added first.
TEST_F(ResourceFramerTest, DescriptionFilesRunInByteOrderAcrossFolders) {
    const std::string first = Folder("one");
    const std::string second = Folder("two");
    WriteScript(first + "_resb.lua", "gOrder = (gOrder or '') .. 'b'");
    WriteScript(second + "_resB.lua", "gOrder = (gOrder or '') .. 'B'");
    // The letter is appended before the call to the undefined error2 raises, so 'a' shows up in
    // gOrder even though this script counts as failed.
    WriteScript(second + "_resa.lua", "gOrder = (gOrder or '') .. 'a' error2()");  // fails; the next runs
    ResourceFramer::Get()->AddDirectory(String(first.c_str()));
    ResourceFramer::Get()->AddDirectory(String(second.c_str()));
    ScopedScriptState state;
    ConsoleCapture console;
    EXPECT_FALSE(ResourceFramer::Get()->AssembleResources());  // one failed
    EXPECT_EQ(RunChunk("return gOrder"), "Bab");
    EXPECT_EQ(ResourceFramer::Get()->GetNextMountIndex(), 2u);
    // The failed script is counted too: one description from the first folder and two from the
    // second.
    EXPECT_EQ(ResourceFramer::Get()->GetDescriptionCount(), 3);
    EXPECT_TRUE(ResourceFramer::Get()->HasFailed());
    EXPECT_TRUE(console.Contains(("ScriptError: the description script " + second + "_resa.lua failed (").c_str()));
}

// An archive a description names must be there and readable: a missing or damaged one fails
// the assembly with one line naming it (the game has none of its data without it).
TEST_F(ResourceFramerTest, AnArchiveThatCannotBeReadFailsTheAssembly) {
    const std::string data = Folder("data");
    WriteScript(data + "_resgame.lua", R"lua(
        local config = CreateResourceLocationConfiguration("Game")
        config.enableMode = "constant"
        config.gameDataArchives = { _currentDirectory .. "Missing.kvarch", _currentDirectory .. "Damaged.kvarch" }
        RegisterResourceLocationConfiguration(config)
    )lua");
    // This file exists and opens, so it fails on its contents and draws a different message from
    // the missing one.
    std::ofstream(data + "Damaged.kvarch") << "KVCZ not a container that holds an archive";
    ResourceFramer::Get()->AddDirectory(String(data.c_str()));
    ScopedScriptState state;
    ConsoleCapture console;
    EXPECT_FALSE(ResourceFramer::Get()->AssembleResources());
    EXPECT_EQ(ResourceFramer::Get()->GetDescriptionCount(), 1);
    // Both messages are expected from a single run, so a failure on one archive must not keep the
    // other from being reported.
    EXPECT_TRUE(console.Contains(("ScriptError: the game-data archive " + data + "Missing.kvarch cannot be found or opened").c_str()));
    EXPECT_TRUE(console.Contains(
        ("ScriptError: the game-data archive " + data + "Damaged.kvarch cannot be read: it is damaged or cut short").c_str()));
}

TEST_F(ResourceFramerTest, AnAssemblyWithoutAStateMakesAndEndsItsOwn) {
    const std::string data = Folder("data");
    WriteScript(data + "_resdemo.lua", kDemoDescription);
    WriteScript(data + "_resdup.lua", R"lua(
        local config = CreateResourceLocationConfiguration("Demo")
        config.enableMode = "bootable"
        RegisterResourceLocationConfiguration(config)   -- same priority: the first one stays
        local dev = CreateDevConfigFromBaseConfig(config)
        dev.localDir = nil
        RegisterResourceLocationConfiguration(dev)
    )lua");
    // Guards the premise of the test: a state left over from elsewhere would be used instead, and
    // the framer would never make its own.
    ASSERT_FALSE(ScriptManager::IsInitialized());
    ResourceFramer::Get()->AddDirectory(String(data.c_str()));
    ResourceFramer::Get()->AssembleResources();
    // The Lua globals went with that state, so everything below is read from the framer and the
    // recorder.
    EXPECT_FALSE(ScriptManager::IsInitialized());
    // "_resdemo.lua" runs first; "_resdup.lua" loses for Demo and adds "Demo Dev".
    ASSERT_EQ(ResourceFramer::Get()->GetConfigurations().GetSize(), 2);
    const ResourceFramer::ResourceLocationConfiguration* demo = ResourceFramer::Get()->FindConfiguration(String("Demo"));
    ASSERT_NE(demo, nullptr);
    // "constant" comes from "_resdemo.lua"; finding "bootable" here would mean that the later
    // registration had replaced the first.
    EXPECT_EQ(demo->enableMode, String("constant"));
    const auto* dev = ResourceFramer::Get()->FindConfiguration(String("Demo Dev"));
    ASSERT_NE(dev, nullptr);
    // The configuration is found under "Demo Dev", but its set is called plain "Dev", which is the
    // name the recorded requests carry.
    EXPECT_EQ(dev->setName, String("Dev"));
    EXPECT_EQ(dev->priority, -9999);
    EXPECT_EQ(dev->enableMode, String("localization"));
    // A localization main set is not enabled by the assembly; its game-data set is.
    const auto& lines = mSets.mLines;
    // Read with the flag order above, this is priority -9999, dynamic, not bootable, sticky.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "create Dev -9999 1 0 1"), lines.end());
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "enable Dev"), 1);
}

TEST_F(ResourceFramerTest, ArchivesNamedByADescriptionAreMounted) {
    const std::string data = Folder("data");
    WriteScript(data + "_resdemo.lua", R"lua(
        local config = CreateResourceLocationConfiguration("Demo")
        config.gameDataArchives = { _currentDirectory .. "Pack_MEM.kvarch", _currentDirectory .. "MissingDisc.kvarch" }
        RegisterResourceLocationConfiguration(config)
    )lua");
    {  // An archive with one resource, written through a location of its own, gone afterwards.
        // Declared first in the block so that it is destroyed last, after the stream created
        // through it. Leaving the block releases both before the assembly opens the archive.
        std::unique_ptr<ResourceConcreteLocation_Directory> writerLocation(
            new ResourceConcreteLocation_Directory(Symbol("<Writer>/"), String(data.c_str())));
        KVArchiveWriter writer;
        Ptr<DataStream> content = DataStreamMemory::Create(ResourceAddress(Symbol("x"), ResourceAddress::eScheme_Memory));
        DataStreamOp op;
        char text[] = "hello";
        op.mpBuffer = text;
        // Five bytes leave out the terminating zero of the six-byte array.
        op.mSize = 5;
        ASSERT_TRUE(content->Write(op));
        ASSERT_TRUE(writer.AddResource(String("inside.txt"), content));
        Ptr<DataStream> file = writerLocation->Create(String("Pack_MEM.kvarch"), ResourceConcreteLocation::eStreamMode_Write);
        ASSERT_TRUE(file);
        ASSERT_GT(writer.Write(file), 0u);
    }
    ResourceFramer::Get()->AddDirectory(String(data.c_str()));
    ScopedScriptState state;
    ConsoleCapture console;
    ResourceFramer::Get()->AssembleResources();
    // Named after the location that holds the file (the newest over the folder: the one the
    // assembly just mounted) and the archive; "_mem" in any case: kept in memory.
    Ptr<ResourceConcreteLocation> archive = ResourceConcreteLocation::Find(Symbol("<Demo>/Pack_MEM.kvarch/"));
    ASSERT_TRUE(archive);
    // The lookup answers the base type, and the cache mode is reached through the archive class,
    // so the cast also proves what kind of location was made.
    auto* kvArchive = dynamic_cast<ResourceLocation_KVArchive*>(archive.Get());
    ASSERT_NE(kvArchive, nullptr);
    EXPECT_EQ(kvArchive->GetCacheMode(), ResourceLocation_KVArchive::eCacheMode_Memory);
    // rfind with position 0 can match only at the start of a line, which makes it a prefix test.
    // The missing archive is still mapped by name, so the count is 3 rather than 2.
    EXPECT_EQ(std::count_if(mSets.mLines.begin(), mSets.mLines.end(),
                            [](const std::string& line) { return line.rfind("map Demo Game Data", 0) == 0; }),
              3);  // the folder and both archive names
    // The missing archive's folder resolves, its file does not open: reported, nothing made.
    EXPECT_FALSE(ResourceConcreteLocation::Find(Symbol("<Demo>/MissingDisc.kvarch/")));
    EXPECT_TRUE(console.Contains("Cannot open the archive MissingDisc.kvarch"));
}
