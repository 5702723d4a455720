/*
 * Checks the script functions for resource sets, archive locations, cache modes and injected
 * folders. The first fixture gives a game folder and clears the sets afterwards; the second writes
 * a real archive into that folder, mounts it from Lua as a location of a set and puts a fake disk
 * cache behind it. The tests run Lua chunks and compare both the returned text and the engine's
 * own state. For the waiting functions a script thread is started, and calls of Frame() let it
 * check again and go on.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/services/DiskCache.h"
#include "resource/archive/KVArchiveWriter.h"
#include "resource/archive/ResourceLocation_KVArchive.h"
#include "resource/container/DataStream_Container.h"
#include "resource/locations/ResourceConcreteLocation_Directory.h"
#include "resource/locations/ResourceFinder.h"
#include "resource/streams/support/BlowfishCipher.h"
#include "resource/streams/kinds/DataStreamMemory.h"
#include "script/base/ScriptFileFormat.h"
#include "script/framer/ResourceFramer.h"
#include "support/host/TempFolder.h"
#include "core/text/SymbolTable.h"
#include "resource/locations/ResourceLogicalLocation.h"
#include "resource/locations/ResourcePatchSet.h"
#include "scene/SceneTestGame.h"
#include "script/ScriptTestSupport.h"
#include "script_api/ScriptApiRegistration.h"
#include "script_api/resource/ScriptResourceSetFunctions.h"
#include "support/engine/ConsoleCapture.h"

// The game folder as "<Game>/" under the root, and a resource set "extra" mapping the logical
// location "<Extra>" (holding "<Game>/") into the root.
class ScriptResourceSetBindings : public SceneTestGame {
protected:
    void SetUp() override {
        ScriptApi_Register();
        SceneTestGame::SetUp();
        WriteBytes("a.txt", {'a'});
    }
    void TearDown() override {
        // Sets live in global state and refer to locations of the game, so they go before the base
        // class takes the game down.
        ResourcePatchSet::DestroyAll();
        SceneTestGame::TearDown();
    }
    // Reads the bytes unchanged; a file that cannot be opened gives an empty string, the same as
    // an empty file.
    std::string ReadFile(const char* name) {
        std::ifstream in(mFolder.File(name), std::ios::binary);
        return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
};

TEST_F(ScriptResourceSetBindings, SetsAreCreatedQueriedAndListed) {
    struct Case {
        const char* mpChunk;
        const char* mpExpected;
    };
    // The rows build on each other: plain and fixed are the sets made here, hence 2 from
    // ResourceSetGetAll. An unknown set is answered in different ways: false from
    // ResourceSetExists, no value at all from ResourceSetIsBootable (select counts 0), true from
    // ResourceSetResourceExists and nil from the location lookup.
    const Case kCases[] = {
        {"ResourceSetCreate('plain') return ResourceSetExists('plain')", "true"},
        {"return ResourceSetIsDynamic('plain')", "true"},
        {"return ResourceSetIsBootable('plain')", "false"},
        {"return ResourceSetIsSticky('plain')", "false"},
        {"ResourceSetCreate('fixed', 3, nil, true, true) return ResourceSetIsDynamic('fixed')", "false"},
        {"return ResourceSetIsBootable('fixed')", "true"},
        {"return ResourceSetIsSticky('fixed')", "true"},
        {"return ResourceSetExists('none')", "false"},
        {"return ResourceSetEnabled('plain')", "false"},
        {"return ResourceSetEnabled('none')", "false"},
        {"return select('#', ResourceSetIsBootable('none'))", "0"},
        {"return ResourceSetDisable('none')", "nil"},
        {"return ResourceSetResourceExists('none', 'a.txt')", "true"},
        {"return ResourceSetResourceGetLocationID('none', 'a.txt')", "nil"},
        {"return ResourceSetResourceGetURL('plain', 'a.txt')", "nil"},
        {"return #ResourceSetGetAll()", "2"},
        {"return #ResourceSetGetAll('x')", "0"},  // a filter takes no set
        {"return #ResourceSetGetAll('', false, true)", "1"},
        {"return #ResourceSetGetAll('', true)", "1"},
        {"return select('#', ResourceInitializeSubprojects(1, 2))", "2"},
        {"return ResourceInitializeLegacySubproject('x')", "x"},
        {"return ResourceInitializeWritebackCache(true)", "true"},
        {"ResourceSetChangePriority('plain', 9) ResourceSetChangePriority('none', 1) return 1", "1"},
        {"return #ResourceAchiveFind('*.kvarch')", "0"},
        {"return ResourceArchiveIsActive('none.kvarch')", "false"},
        {"ResourceArchiveWaitForCaching('none.kvarch') return 1", "1"},
        {"ResourceArchiveSetCacheMode('none.kvarch', 'mem') ResourceArchiveSetCacheMode('x', 'fast') return 1", "1"},
        {"return ResourceLocationInjectIntoResourceSystem('')", "false"},
        {"ResourceCreateLogicalLocation('<Made>') return ResourceExistsLogicalLocation('<Made>')", "true"},
        {"return ResourceCreateConcreteDirectoryLocation('<Game>/', '/nowhere')", "true"},  // exists already
    };
    for (const Case& c : kCases)
        EXPECT_EQ(RunChunk(c.mpChunk), c.mpExpected) << c.mpChunk;
    EXPECT_EQ(ResourcePatchSet::Find(Symbol("plain"))->GetPriority(), 9);
    EXPECT_EQ(ResourcePatchSet::Find(Symbol("fixed"))->GetPriority(), 3);
}

// The printed locations also name every set whose own locations hold the resource.
TEST_F(ScriptResourceSetBindings, PrintedLocationsNameTheSetsThatHoldTheResource) {
    // The constructor makes the location known by its name, which is how the script can map
    // '<Extra>' without being handed this object.
    auto* extra = new ResourceLogicalLocation(Symbol("<Extra>"));
    extra->AddChild(Symbol("<Game>/"), 0, mpDirectory);
    // 'empty' maps no location, so its name must not turn up in the output.
    RunChunk("ResourceSetCreate('extra') ResourceSetMapLocation('extra', '<>', '<Extra>') ResourceSetCreate('empty')");
    {
        ConsoleCapture console;
        RunChunk("ResourcePrintLocations('a.txt')");
        // The expected texts are built with the symbol table's own name lookup, so they match
        // whatever text the table gives for these symbols.
        const std::string game(SymbolTable::NameOf(Symbol("<Game>/")).c_str());
        EXPECT_TRUE(console.Contains(("a.txt found at " + game).c_str()));
        const std::string line = "in " + game + " of the resource set " + SymbolTable::NameOf(Symbol("extra")).c_str();
        EXPECT_TRUE(console.Contains(line.c_str()));
        EXPECT_FALSE(console.Contains(SymbolTable::NameOf(Symbol("empty")).c_str()));
    }
    extra->RemoveChild(Symbol("<Game>/"), mpDirectory);
    delete extra;
}

TEST_F(ScriptResourceSetBindings, DefaultLocationAndCacheModeWords) {
    RunChunk("ResourceSetDefaultLocation('<Game>/')");
    EXPECT_EQ(ResourceFinder::GetDefaultLocation().Get(), mpDirectory);
    RunChunk("ResourceSetDefaultLocation('<Nowhere>/')");  // unknown: unchanged
    EXPECT_EQ(ResourceFinder::GetDefaultLocation().Get(), mpDirectory);
    // The default location is static and would carry mpDirectory over into the next test, so it is
    // cleared.
    ResourceFinder::SetDefaultLocation(nullptr);
    // Words are matched without regard to case and give 0, 1 or 2; an unknown word and a null
    // pointer give -1.
    EXPECT_EQ(ScriptResourceSetFunctions::CacheModeOfWord("mem"), 0);
    EXPECT_EQ(ScriptResourceSetFunctions::CacheModeOfWord("HDDSYNC"), 1);
    EXPECT_EQ(ScriptResourceSetFunctions::CacheModeOfWord("hddasync"), 2);
    EXPECT_EQ(ScriptResourceSetFunctions::CacheModeOfWord("fast"), -1);
    EXPECT_EQ(ScriptResourceSetFunctions::CacheModeOfWord(nullptr), -1);
}

namespace {

// A disk cache standing in for the real one: every request is taken, and the copy stays
// pending while `sPending` is set.
struct FakeDiskCache {
    // Static, because the lambdas in Link capture nothing and need state they can reach without a
    // capture. The values therefore last from test to test until ScriptArchiveBindings::SetUp
    // resets them.
    static inline int32_t sPending = 0;
    static inline int32_t sRequestedMode = -1;
    static inline int sSwitches = 0;
    static ContainerDiskCacheLink Link() {
        ContainerDiskCacheLink link;
        link.mpIsEnabled = [] { return true; };
        link.mpRequest = [](DataStreamContainerImpl*, const ResourceAddress&, int32_t mode) {
            sRequestedMode = mode;
            return true;
        };
        link.mpCancel = [](DataStreamContainerImpl*) {};
        link.mpQueryState = [](DataStreamContainerImpl*) { return sPending; };
        link.mpSwitchToSynchronous = [](DataStreamContainerImpl*) { ++sSwitches; };
        return link;
    }
};

// The second term makes each 256-byte block differ from the next: bytes 0, 1 and 2 are 0, 131 and
// 6 (262 - 256), and byte 256 is 1 where i * 131 alone would give 0 again. Bytes copied to or from
// the wrong place thus show up.
std::vector<uint8_t> ArchivePattern(size_t count) {
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<uint8_t>(i * 131u + (i >> 8));
    return bytes;
}

}  // namespace

// The game folder holds "Extra.kvarch", a real archive with "inside.lua" and a 200 KB
// "big.dat", mounted from Lua as the archive location "<Extra>" of the set "extra", which maps
// it into the root.
class ScriptArchiveBindings : public ScriptResourceSetBindings {
protected:
    // The steps build on each other: the archive is written, its stream let go, the directory
    // rescanned, the fake disk cache installed, and only then is the archive mounted. The set is
    // left disabled, so a test that needs it active enables it first.
    void SetUp() override {
        ScriptResourceSetBindings::SetUp();
        KVArchiveWriter writer;
        ASSERT_TRUE(writer.AddResource(String("inside.lua"), Stream({'-', '-'})));
        ASSERT_TRUE(writer.AddResource(String("big.dat"), Stream(ArchivePattern(200000))));
        Ptr<DataStream> file = mpDirectory->Create(String("Extra.kvarch"), ResourceConcreteLocation::eStreamMode_Write);
        ASSERT_TRUE(file);
        ASSERT_GT(writer.Write(file, false), 0u);
        // Letting go of the stream ends the writing before the archive is opened for reading.
        file = nullptr;
        mpDirectory->Rescan();
        FakeDiskCache::sPending = 0;
        FakeDiskCache::sRequestedMode = -1;
        FakeDiskCache::sSwitches = 0;
        const ContainerDiskCacheLink link = FakeDiskCache::Link();
        ContainerDiskCacheLink::Install(&link);
        ASSERT_EQ(RunChunk("ResourceCreateConcreteArchiveLocation('<Extra>', 'Extra.kvarch', '<Game>/')"
                           " ResourceSetCreate('extra') ResourceSetMapLocation('extra', '<>', '<Extra>') return 1"),
                  "1");
    }
    void TearDown() override {
        // The order matters: the set is disabled first, then the fake disk cache is unlinked, the
        // base class destroys the sets, and the locations go last, when no set maps them any more.
        RunChunk("ResourceSetDisable('extra', true)");
        ContainerDiskCacheLink::Install(nullptr);
        ScriptResourceSetBindings::TearDown();
        ResourceLogicalLocation::DestroyAll();  // the archive location and its stream
    }
    static Ptr<DataStream> Stream(const std::vector<uint8_t>& bytes) {
        Ptr<DataStream> stream = DataStreamMemory::Create(ResourceAddress(Symbol("bytes"), ResourceAddress::eScheme_Memory));
        DataStreamOp op;
        op.mpBuffer = const_cast<uint8_t*>(bytes.data());
        op.mSize = bytes.size();
        EXPECT_TRUE(stream->Write(op));
        return stream;
    }
    // Looks the archive up by its file name on each call, not by its location name '<Extra>'. The
    // tests that use it enable the set first.
    static Ptr<ResourceLocation_KVArchive> Archive() {
        return ResourceLocation_KVArchive::FindByFileName(String("Extra.kvarch"));
    }
};

TEST_F(ScriptArchiveBindings, TheArchiveIsFoundAndActiveOnlyWhileItsSetIsEnabled) {
    struct Case {
        const char* mpChunk;
        const char* mpExpected;
    };
    // The rows follow one set through disabled, enabled, disabled and enabled again. Finding an
    // archive by mask works while the set is disabled, and so does asking the set about its
    // members; ResourceArchiveIsActive follows the set's state. Masks and resource names ignore
    // case ('INSIDE.LUA' is found), but the file name given to ResourceArchiveIsActive does not.
    const Case kCases[] = {
        {"return table.concat(ResourceAchiveFind('*.KVARCH'), ',')", "Extra.kvarch"},  // case ignored
        {"return table.concat(ResourceAchiveFind('extra.kvarch'), ',')", "Extra.kvarch"},
        {"return #ResourceAchiveFind('*.zip')", "0"},
        {"return ResourceArchiveIsActive('Extra.kvarch')", "false"},
        {"return ResourceSetEnabled('extra')", "false"},
        {"return ResourceSetResourceExists('extra', 'inside.lua')", "true"},  // the set's own locations, enabled or not
        {"ResourceSetEnable('extra') return ResourceSetEnabled('extra')", "true"},
        {"return ResourceArchiveIsActive('Extra.kvarch')", "true"},
        {"return ResourceArchiveIsActive('extra.kvarch')", "false"},  // file names match byte for byte
        {"return ResourceSetResourceExists('extra', 'INSIDE.LUA')", "true"},
        {"return ResourceSetResourceExists('extra', 'a.txt')", "false"},  // the game folder is not the set's
        {"return ResourceSetResourceGetLocationID('extra', 'inside.lua') == StringToSymbol('<Extra>')", "true"},
        {"return ResourceSetResourceGetLocationID('extra', 'a.txt')", "nil"},
        {"return ResourceSetDisable('extra')", "true"},
        {"return ResourceArchiveIsActive('Extra.kvarch')", "false"},
        {"return ResourceSetResourceExists('extra', 'missing.lua')", "false"},
        {"ResourceSetEnable('extra') return ResourceArchiveIsActive('Extra.kvarch')", "true"},  // again
    };
    for (const Case& c : kCases)
        EXPECT_EQ(RunChunk(c.mpChunk), c.mpExpected) << c.mpChunk;
}

TEST_F(ScriptArchiveBindings, CacheModesReachTheArchiveAndTheWaitEndsWithTheFill) {
    RunChunk("ResourceSetEnable('extra')");
    ASSERT_TRUE(Archive());
    // Nothing pending: the thread still waits for the next check, then goes on.
    RunChunk("ThreadStart(function() ResourceArchiveWaitForCaching('Extra.kvarch') gFirst = true end)");
    EXPECT_EQ(RunChunk("return gFirst"), "nil");
    Frame();
    EXPECT_EQ(RunChunk("return gFirst"), "true");

    FakeDiskCache::sPending = 1;
    {
        ConsoleCapture console;
        RunChunk("ResourceArchiveSetCacheMode('Extra.kvarch', 'fast')");
        EXPECT_TRUE(console.Contains("unknown cache mode"));
    }
    EXPECT_EQ(Archive()->GetCacheMode(), ResourceLocation_KVArchive::eCacheMode_None);
    RunChunk("ResourceArchiveSetCacheMode('Extra.kvarch', 'HDDASYNC')");
    // The word went all the way to the cache link as mode 2, with its case ignored on the way.
    EXPECT_EQ(FakeDiskCache::sRequestedMode, 2);
    EXPECT_EQ(Archive()->GetCacheMode(), ResourceLocation_KVArchive::eCacheMode_DiskAsync);
    RunChunk("gT = ThreadStart(function() ResourceArchiveWaitForCaching('Extra.kvarch') gDone = true end)");
    EXPECT_EQ(RunChunk("return gDone"), "nil");
    Frame();
    EXPECT_EQ(RunChunk("return gDone"), "nil");  // still filling
    // A mode word may be a Symbol too; the queued copy becomes synchronous.
    RunChunk("ResourceArchiveSetCacheMode('Extra.kvarch', StringToSymbol('hddsync'))");
    // The pending copy is switched over, seen as one call of mpSwitchToSynchronous; the fake cache
    // does not finish by that, so sPending stays 1.
    EXPECT_EQ(FakeDiskCache::sSwitches, 1);
    EXPECT_EQ(Archive()->GetCacheMode(), ResourceLocation_KVArchive::eCacheMode_DiskSync);
    RunChunk("ResourceArchiveSetCacheMode('Extra.kvarch', 'mem')");  // no change once a disk fill runs
    EXPECT_EQ(Archive()->GetCacheMode(), ResourceLocation_KVArchive::eCacheMode_DiskSync);
    // With the fill reported done, the check in the next frame lets the waiting thread go on.
    FakeDiskCache::sPending = 0;
    Frame();
    EXPECT_EQ(RunChunk("return gDone"), "true");
}

// With the engine's disk cache, "hddsync" copies the archive before the call returns: a wait
// for its caching that starts right after ends at the first check.
TEST_F(ScriptArchiveBindings, ASynchronousDiskFillIsDoneWhenTheCallReturns) {
    TempFolder cacheFolder{"scriptdiskcache"};
    ASSERT_TRUE(cacheFolder.IsValid());
    // Not kept in a variable: the location registers itself, under the name that the disk cache
    // uses for its folder.
    new ResourceConcreteLocation_Directory(Symbol(DiskCache::kLocationName),
                                           String(cacheFolder.GetPath().c_str()));
    DiskCache::Create();  // its own link to the archives' containers replaces the fake one
    // No frame passes between this call and the pending check, so the copying must have finished
    // inside the call.
    RunChunk("ResourceSetEnable('extra') ResourceArchiveSetCacheMode('Extra.kvarch', 'hddsync')");
    EXPECT_FALSE(Archive()->IsCachingPending());
    RunChunk("ThreadStart(function() ResourceArchiveWaitForCaching('Extra.kvarch') gCopied = true end)");
    Frame();
    EXPECT_EQ(RunChunk("return gCopied"), "true");
    DiskCache::Destroy();  // the cache's folder is a location of its own: the fixture's end frees it
}

// The mode word of a new archive location is a name: "MEM" keeps it in memory, "hddsync" gives
// it no mode yet.
TEST_F(ScriptArchiveBindings, TheModeWordOfANewArchiveIsAName) {
    // Three locations are mounted on the same archive file, each under its own name, so the modes
    // can be told apart. The word may be a string or a Symbol, and 'MEM' counts as 'mem'.
    const struct {
        const char* mpLocation;
        const char* mpWord;
        int32_t mMode;
    } kCases[] = {
        {"<Upper>", "'MEM'", ResourceLocation_KVArchive::eCacheMode_Memory},
        {"<SymbolWord>", "StringToSymbol('mem')", ResourceLocation_KVArchive::eCacheMode_Memory},
        {"<Sync>", "'hddsync'", ResourceLocation_KVArchive::eCacheMode_None},
    };
    for (const auto& c : kCases) {
        const std::string chunk = std::string("ResourceCreateConcreteArchiveLocation('") + c.mpLocation +
                                  "', 'Extra.kvarch', '<Game>/', " + c.mpWord + ") return 1";
        ASSERT_EQ(RunChunk(chunk.c_str()), "1");
        // Found by location name, since the file name fits several archives here; the cast gives
        // null if the location is missing or of another kind.
        auto* archive = dynamic_cast<ResourceLocation_KVArchive*>(ResourceConcreteLocation::Find(Symbol(c.mpLocation)).Get());
        ASSERT_NE(archive, nullptr) << c.mpLocation;
        EXPECT_EQ(archive->GetCacheMode(), c.mMode) << c.mpWord;
    }
    // A name in use: a plain console line, nothing made.
    ConsoleCapture console;
    // '<Sync>' was made by the loop above, so this request must be turned down, with exactly one
    // line printed.
    RunChunk("ResourceCreateConcreteArchiveLocation('<Sync>', 'Extra.kvarch', '<Game>/', 'mem')");
    ASSERT_EQ(console.GetLineCount(), 1u);
    EXPECT_NE(console.GetLines().front().mText.find("exists already"), std::string::npos);
    EXPECT_FALSE(console.GetLines().front().mbHasChannel);
}

TEST_F(ScriptArchiveBindings, AMemoryCopyServesTheArchiveAfterItsFileIsGone) {
    RunChunk("ResourceSetEnable('extra') ResourceArchiveSetCacheMode('Extra.kvarch', 'mem')");
    EXPECT_EQ(Archive()->GetCacheMode(), ResourceLocation_KVArchive::eCacheMode_Memory);
    // Emptying the file after the memory copy was made leaves memory as the one source the bytes
    // can come from.
    std::filesystem::resize_file(mFolder.File("Extra.kvarch"), 0);
    WriteBytes("copy.dat", {'o', 'l', 'd'});  // an existing target in the game folder
    EXPECT_EQ(RunChunk("return ResourceCopy('big.dat', 'copy.dat')"), "true");
    std::ifstream copy(mFolder.File("copy.dat"), std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(copy), std::istreambuf_iterator<char>()};
    // Compares length and content, so a short copy or leftovers of 'old' fail as well.
    EXPECT_EQ(bytes, ArchivePattern(200000));
}

// The archive file loses its tail after mounting: copying the member it held fails part way,
// and the copy's target keeps its old bytes, with no temporary file left beside it.
TEST_F(ScriptArchiveBindings, ACopyCutShortLeavesTheTargetWhole) {
    WriteBytes("copy.dat", {'o', 'l', 'd'});
    RunChunk("ResourceSetEnable('extra')");
    // Shows beforehand that the member is found, so the failure below comes from reading its bytes
    // and not from looking it up.
    ASSERT_EQ(RunChunk("return ResourceSetResourceExists('extra', 'big.dat')"), "true");
    const std::string archive = mFolder.File("Extra.kvarch");
    std::filesystem::resize_file(archive, std::filesystem::file_size(archive) - 100000);
    EXPECT_EQ(RunChunk("return ResourceCopy('big.dat', 'copy.dat')"), "false");
    EXPECT_EQ(ReadFile("copy.dat"), "old");
    EXPECT_FALSE(std::filesystem::exists(mFolder.File("copy.dat.saving")));
}

// A folder outside every location, holding a resource description and a file, joins the game
// data when a script injects it; a folder that does not exist yet is made and joins too.
TEST_F(ScriptArchiveBindings, AnInjectedFolderJoinsTheGameData) {
    TempFolder outside("inject");
    // The description is a small script. It names the configuration 'Injected', which is also the
    // name of the resulting set; the mode 'constant' has it enabled without a call to
    // ResourceSetEnable, and the destination '<>' puts its files in the root, where they are found
    // by plain name.
    const std::string description = "local config = CreateResourceLocationConfiguration('Injected')\n"
                                    "config.enableMode = 'constant'\n"
                                    "config.logicalDestination = '<>'\n"
                                    "RegisterResourceLocationConfiguration(config)\n";
    const std::vector<uint8_t> file = ScriptFileFormat::Encipher(
        reinterpret_cast<const uint8_t*>(description.data()), description.size(), *BlowfishCipher::GetDefault());
    // The two streams are temporaries, closed at the end of their statements, so both files are
    // complete on disk before the injection reads the folder.
    std::ofstream(outside.File("_resinjected.lua"), std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    std::ofstream(outside.File("injected_note.txt")) << "note";
    // The framer is created before the injection because the description's configuration ends up
    // in it, as FindConfiguration shows below.
    ResourceFramer::Create();
    const std::string quoted = "'" + outside.GetPath() + "'";
    // The answer before the injection, to prove that the later true comes from it.
    EXPECT_EQ(RunChunk("return ResourceExists('injected_note.txt')"), "false");
    EXPECT_EQ(RunChunk(("return ResourceLocationInjectIntoResourceSystem(" + quoted + ")").c_str()), "true");
    EXPECT_NE(ResourceFramer::Get()->FindConfiguration(String("Injected")), nullptr);
    EXPECT_EQ(RunChunk("return ResourceSetEnabled('Injected')"), "true");
    EXPECT_EQ(RunChunk("return ResourceExists('injected_note.txt')"), "true");
    const std::string missing = outside.GetPath() + "/none";
    EXPECT_EQ(RunChunk(("return ResourceLocationInjectIntoResourceSystem('" + missing + "')").c_str()), "true");
    EXPECT_TRUE(std::filesystem::is_directory(missing));
    ResourceFramer::Destroy();
}
