#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <list>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "resource/NoteResource.h"
#include "resource/StreamTestEnvironment.h"
#include "core/console/ConsoleBase.h"
#include "core/time/EngineFrameCounters.h"
#include "meta/containers/DCArrayDescription.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "resource/bundle/ResourceBundle.h"
#include "resource/bundle/ResourceConcreteLocation_Bundle.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/ResourceOperations.h"
#include "resource/locations/ResourceConcreteLocation_Directory.h"
#include "resource/locations/ResourceDirectory.h"
#include "support/engine/ConsoleCapture.h"
#include "support/host/KilledChildRun.h"
#include "support/host/TempFolder.h"

namespace resource_bundle_test {

using namespace resourcetest;

namespace {

using Bytes = std::vector<uint8_t>;
using Location = ResourceConcreteLocation;

// A memory stream whose writes succeed for the first `budget` bytes of the whole location
// (shared by every stream it makes) and fail after that, as a disk that fills up.
class BudgetStream final : public DataStream {
public:
    BudgetStream(std::shared_ptr<Bytes> bytes, int64_t* pBudget)
        : DataStream(ResourceAddress(Symbol("budget"), ResourceAddress::eScheme_Memory)),
          mpBytes(std::move(bytes)),
          mpBudget(pBudget) {}
    bool ExecuteRead(DataStreamOp& op) override {
        op.mDone = 0;
        if (op.mOffset < mpBytes->size()) {
            op.mDone = uint32_t(std::min<uint64_t>(op.GetCount(), mpBytes->size() - op.mOffset));
            std::memcpy(op.mpBuffer, mpBytes->data() + op.mOffset, op.mDone);
        }
        return true;
    }
    bool ExecuteWrite(DataStreamOp& op) override {
        op.mDone = 0;
        const int64_t count = std::min<int64_t>(op.GetCount(), std::max<int64_t>(*mpBudget, 0));
        *mpBudget -= count;
        if (mpBytes->size() < op.mOffset + count)
            mpBytes->resize(op.mOffset + count);
        if (count > 0)
            std::memcpy(mpBytes->data() + op.mOffset, op.mpBuffer, size_t(count));
        op.mDone = uint32_t(count);
        return count == int64_t(op.GetCount());
    }
    void GetInfo(DataStreamInfo& info, int32_t) override {
        info.mSize = mpBytes->size();
        info.mDeviceKind = eDataStreamDevice_File;
    }

private:
    std::shared_ptr<Bytes> mpBytes;
    int64_t* mpBudget;
};

// A location holding its files in memory, whose writes draw on one byte budget.
class MemoryLocation final : public ResourceConcreteLocation {
public:
    explicit MemoryLocation(const char* name) : ResourceConcreteLocation(Symbol(name), 1) {}
    ResourceAddress GetAddress() override { return ResourceAddress(Symbol("mem"), ResourceAddress::eScheme_Memory); }
    bool HasResource(const Symbol& name) override { return Find(name) != mFiles.end(); }
    int32_t GetResourceAccess(const Symbol& name) override { return HasResource(name) ? 3 : 0; }
    bool SetResourceAccess(const Symbol& name, int32_t) override { return HasResource(name); }
    bool MakeWritable(const Symbol& name) override { return HasResource(name); }
    bool IsRemote() override { return false; }
    bool GetResourceInfo(const Symbol&, ResourceFileInfo*) override { return false; }
    String GetResourceName(const Symbol& name) override {
        auto found = Find(name);
        return found != mFiles.end() ? String(found->first.c_str()) : String();
    }
    Ptr<DataStream> OpenStream(const Symbol& name, int32_t, int32_t) override {
        auto found = Find(name);
        return found != mFiles.end() ? MemoryStreamOf(*found->second) : nullptr;
    }
    bool DeleteResource(const Symbol& name) override {
        auto found = Find(name);
        if (found == mFiles.end())
            return false;
        mFiles.erase(found);
        return true;
    }
    bool RenameResource(const Symbol& name, const String& newName) override {
        auto found = Find(name);
        if (found == mFiles.end())
            return false;
        std::shared_ptr<Bytes> bytes = found->second;
        mFiles.erase(found);
        mFiles[newName.c_str()] = bytes;
        return true;
    }
    Ptr<DataStream> CreateStream(const Symbol& name, int32_t) override {
        auto found = Find(name);
        return found != mFiles.end() ? CreateStreamNamed(String(found->first.c_str()), 2) : nullptr;
    }
    Ptr<DataStream> CreateStreamNamed(const String& fileName, int32_t) override {
        if (mFailedCreates > 0) {
            --mFailedCreates;
            return nullptr;
        }
        auto bytes = std::make_shared<Bytes>();
        mFiles[fileName.c_str()] = bytes;
        if (!mShortBudgets.empty()) {
            // The next stream fills up after its own budget; later ones draw on the shared one.
            mUsedBudgets.push_back(mShortBudgets.front());
            mShortBudgets.erase(mShortBudgets.begin());
            return Ptr<DataStream>(new BudgetStream(bytes, &mUsedBudgets.back()));
        }
        return Ptr<DataStream>(new BudgetStream(bytes, &mBudget));
    }

    std::map<std::string, std::shared_ptr<Bytes>> mFiles;
    int64_t mBudget = INT64_MAX;
    int32_t mFailedCreates = 0;         // creates refused before one succeeds
    std::vector<int64_t> mShortBudgets;  // budgets of the next streams made, one each
    std::list<int64_t> mUsedBudgets;

private:
    std::map<std::string, std::shared_ptr<Bytes>>::iterator Find(const Symbol& name) {
        for (auto it = mFiles.begin(); it != mFiles.end(); ++it)
            if (Symbol(it->first.c_str()) == name)
                return it;
        return mFiles.end();
    }
};

MetaVersionInfo EntryOf(MetaClassDescription* desc) {
    return MetaVersionInfo{desc->mHash.GetCRC(), desc->GetSerializedVersionInfo()->mVersionCrc};
}

// Little-endian bytes written by hand.
struct Writer {
    Bytes mBytes;
    Writer& U32(uint32_t v) { return Raw(&v, 4); }
    Writer& U64(uint64_t v) { return Raw(&v, 8); }
    Writer& Text(const char* text) { return Raw(text, std::strlen(text)); }
    Writer& Name16(const char* text) {
        char name[16] = {};
        std::memcpy(name, text, std::strlen(text));
        return Raw(name, 16);
    }
    Writer& Append(const Bytes& bytes) { return Raw(bytes.data(), bytes.size()); }
    Writer& Raw(const void* data, size_t count) {
        const auto* p = static_cast<const uint8_t*>(data);
        mBytes.insert(mBytes.end(), p, p + count);
        return *this;
    }
};

// A bundle file of two members whose payload bytes are `first` and `second`; `count` is the
// member count written into the table. With `sameName` both members are "Hello.note".
Bytes HandBundle(const Bytes& first, const Bytes& second, uint32_t count = 2, bool sameName = false) {
    const uint64_t noteType = GetTypeDescription<Note>()->GetTypeNameSymbol().GetCRC();
    Writer main;
    main.U32(1).U32(count);
    main.U32(0).U32(uint32_t(first.size())).Name16("Hello.note").U64(Symbol("hello.note").GetCRC()).U64(noteType);
    main.U32(uint32_t(first.size())).U32(uint32_t(second.size())).Name16(sameName ? "Hello.note" : "World.note");
    main.U64(Symbol(sameName ? "hello.note" : "world.note").GetCRC()).U64(0);  // a member without a type
    Writer file;
    file.Text("6VSM").U32(uint32_t(main.mBytes.size())).U32(4 * 4).U32(uint32_t(first.size() + second.size()));
    const MetaClassDescription* types[] = {GetTypeDescription<ResourceBundle>(), GetTypeDescription<Symbol>()};
    file.U32(2);
    for (const MetaClassDescription* type : types) {
        const MetaVersionInfo entry = EntryOf(const_cast<MetaClassDescription*>(type));
        file.U64(entry.mTypeSymbolCrc).U32(entry.mVersionCrc);
    }
    file.Append(main.mBytes).U32(0).U32(0).U32(0).U32(0).Append(first).Append(second);
    return file.mBytes;
}

// The bundle's image as WriteTo makes it in memory.
Bytes ImageOf(ResourceBundle& bundle) {
    Ptr<DataStream> image = MemoryStreamOf(Bytes());
    EXPECT_TRUE(bundle.WriteTo(image));
    return ReadAll(image);
}

// A note of `size` characters: words that compress well, or noise that hardly does.
void FillNote(Note& note, std::mt19937& random, size_t size, bool noise) {
    std::string text(size, ' ');
    for (size_t i = 0; i < size; ++i)
        text[i] = noise ? char('!' + random() % 90) : "the cat sat on a mat "[(i + i / 977) % 21];
    note.mText = String(text.c_str());
    note.mValue = int32_t(random() % 1000);
}

class ResourceBundleTest : public ::testing::Test {
protected:
    void SetUp() override {
        Meta_RegisterIntrinsicSerialize();
        ASSERT_TRUE(mFolder.IsValid());
        mpSaves = ResourceConcreteLocation_Directory::Create(Symbol("<Saves>/"), String(mFolder.GetPath().c_str()), false);
        ASSERT_TRUE(mpSaves);
    }
    void TearDown() override {
        mpSaves = nullptr;
        ResourceLogicalLocation::DestroyAll();
        ResourceDirectory::ReleaseAll();
    }
    void Rescan() { static_cast<ResourceConcreteLocation_Directory*>(mpSaves.Get())->Rescan(); }
    static Note ReadNote(ResourceBundle& bundle, const char* name) {
        Note note;
        EXPECT_TRUE(bundle.ReadResource(Symbol(name), &note)) << name;
        return note;
    }

    TempFolder mFolder{"bundles"};
    Ptr<Location> mpSaves;
};

}  // namespace

TEST_F(ResourceBundleTest, ReadsABundleWrittenByHand) {
    const Bytes hello{'h', 'e', 'l', 'l', 'o'};
    const Bytes world{'w', 'o', 'r', 'l', 'd', '!'};
    ResourceBundle bundle;
    ASSERT_TRUE(bundle.ReadFrom(MemoryStreamOf(HandBundle(hello, world))));
    EXPECT_EQ(bundle.mVersion, 1);
    ASSERT_EQ(bundle.GetResourceCount(), 2);
    EXPECT_EQ(bundle.GetResourceFileName(Symbol("HELLO.NOTE")), String("Hello.note"));
    EXPECT_EQ(bundle.FindResourceInfo(Symbol("hello.note"))->mpType, GetTypeDescription<Note>());
    EXPECT_EQ(bundle.FindResourceInfo(Symbol("world.note"))->mpType, nullptr);
    EXPECT_EQ(ReadAll(bundle.OpenResourceStream(Symbol("hello.note"))), hello);
    EXPECT_EQ(ReadAll(bundle.OpenResourceStream(Symbol("world.note"))), world);
    EXPECT_FALSE(bundle.OpenResourceStream(Symbol("missing.note")));
    Set<Symbol> notes;
    bundle.CollectResourceNames(&notes, GetTypeDescription<Note>());
    EXPECT_EQ(notes.size(), 1u);
}

TEST_F(ResourceBundleTest, TheEngineWritesAndReadsTheSameLayout) {
    // A bundle whose members are raw bytes copied from a bundle written by hand writes the
    // hand-written file again, byte for byte.
    const Bytes hand = HandBundle(Bytes{'a', 'b'}, Bytes{'c'});
    ResourceBundle source;
    ASSERT_TRUE(source.ReadFrom(MemoryStreamOf(hand)));
    Ptr<DataStream> image = MemoryStreamOf(Bytes());
    ASSERT_TRUE(source.WriteTo(image));
    EXPECT_EQ(ReadAll(image), hand);
}

TEST_F(ResourceBundleTest, SavedBundlesReadBackEqual) {
    ResourceBundle bundle;
    Note* first = bundle.CreateResource<Note>(String("first.note"));
    first->mValue = 11;
    first->mText = "a saved note";
    Note* big = bundle.CreateResource<Note>(String("a_rather_long_name.note"));
    big->mValue = -3;
    big->mText = String(std::string(100000, 'x').c_str());  // compressed sections
    Note live;
    live.mValue = 42;
    bundle.AddResource(String("live.note"), &live, GetTypeDescription<Note>());
    EXPECT_EQ(bundle.CreateResource<Note>(String("FIRST.note")), first) << "an existing name gives its member";
    ASSERT_TRUE(bundle.Save(*mpSaves, String("slot1.bundle")));
    EXPECT_FALSE(mpSaves->HasResource(Symbol("slot1.bundle.saving")));

    // After the save the members are read from the file.
    EXPECT_EQ(bundle.FindResourceInfo(Symbol("first.note"))->mState, ResourceBundle::eState_Stored);
    EXPECT_EQ(ReadNote(bundle, "first.note").mText, String("a saved note"));

    ResourceBundle loaded;
    ASSERT_TRUE(loaded.Load(*mpSaves, String("slot1.bundle")));
    ASSERT_EQ(loaded.GetResourceCount(), 3);
    EXPECT_EQ(loaded.GetResourceFileName(Symbol("a_rather_long_name.note")), String("a_rather_long_n"));
    EXPECT_EQ(ReadNote(loaded, "first.note").mValue, 11);
    EXPECT_EQ(ReadNote(loaded, "a_rather_long_name.note").mText.size(), 100000u);
    EXPECT_EQ(ReadNote(loaded, "live.note").mValue, 42);

    // Members copied from a copy source keep their bytes; removed ones are gone.
    ResourceBundle next;
    ResourceBundle::SetCopySource(&loaded);
    next.AddResourceCopy(String("live.note"), GetTypeDescription<Note>());
    next.AddResourceCopy(String("absent.note"), GetTypeDescription<Note>());
    next.CreateResource<Note>(String("gone.note"));
    EXPECT_TRUE(next.RemoveResource(Symbol("gone.note")));
    ASSERT_TRUE(next.Save(*mpSaves, String("slot2.bundle")));
    ResourceBundle::SetCopySource(nullptr);
    EXPECT_EQ(ReadNote(next, "live.note").mValue, 42);
    EXPECT_EQ(next.FindResourceInfo(Symbol("absent.note"))->mStreamSize, 0u);
    EXPECT_EQ(next.FindResourceInfo(Symbol("gone.note")), nullptr);
}

TEST_F(ResourceBundleTest, LookupsByNameFollowEveryChangeOfTheTable) {
    // After each change of the table its members stand in the order given, and every name
    // finds the first member of that name a walk of the table finds (a name not there,
    // nothing), through FindResourceInfo and GetResourceFileName alike.
    ResourceBundle bundle;
    Note live;
    MetaClassDescription* note = GetTypeDescription<Note>();
    auto expectTable = [&bundle](const char* what, std::vector<const char*> order) {
        ASSERT_EQ(bundle.GetResourceCount(), int32_t(order.size())) << what;
        for (size_t i = 0; i < order.size(); ++i)
            EXPECT_EQ(bundle.GetResourceInfo(int32_t(i)).mResNameSymbol, Symbol(order[i])) << what << ", member " << i;
        for (const char* name : {"a.note", "b.note", "c.note", "d.note", "missing.note"}) {
            const ResourceBundle::ResourceInfo* walked = nullptr;
            for (int32_t i = bundle.GetResourceCount() - 1; i >= 0; --i)
                if (bundle.GetResourceInfo(i).mResNameSymbol == Symbol(name))
                    walked = &bundle.GetResourceInfo(i);
            EXPECT_EQ(bundle.FindResourceInfo(Symbol(name)), walked) << what << ": " << name;
            EXPECT_EQ(bundle.GetResourceFileName(Symbol(name)), walked != nullptr ? String(walked->mShortName) : String())
                << what << ": " << name;
        }
    };
    struct Step {
        const char* mWhat;
        std::function<void()> mChange;
        std::vector<const char*> mOrder;
    };
    const Step steps[] = {
        {"a created", [&] { bundle.CreateResource<Note>(String("a.note")); }, {"a.note"}},
        {"b added live", [&] { bundle.AddResource(String("b.note"), &live, note); }, {"a.note", "b.note"}},
        {"c to be copied", [&] { bundle.AddResourceCopy(String("c.note"), note); }, {"a.note", "b.note", "c.note"}},
        {"d created", [&] { bundle.CreateResource<Note>(String("d.note")); }, {"a.note", "b.note", "c.note", "d.note"}},
        // Added again under another spelling of its name: the same place, the new file name.
        {"b renamed B.NOTE", [&] { bundle.AddResource(String("B.NOTE"), &live, note); },
         {"a.note", "b.note", "c.note", "d.note"}},
        {"a removed (the last takes its place)", [&] { EXPECT_TRUE(bundle.RemoveResource(Symbol("a.note"))); },
         {"d.note", "b.note", "c.note"}},
        {"the last removed", [&] { EXPECT_TRUE(bundle.RemoveResource(Symbol("c.note"))); }, {"d.note", "b.note"}},
        {"a name not there removed", [&] { EXPECT_FALSE(bundle.RemoveResource(Symbol("missing.note"))); },
         {"d.note", "b.note"}},
        {"a created again", [&] { bundle.CreateResource<Note>(String("a.note")); }, {"d.note", "b.note", "a.note"}},
        {"the first removed", [&] { EXPECT_TRUE(bundle.RemoveResource(Symbol("d.note"))); }, {"a.note", "b.note"}},
        {"saved and read back from the file", [&] { ASSERT_TRUE(bundle.Save(*mpSaves, String("names.bundle"))); },
         {"a.note", "b.note"}},
    };
    for (const Step& step : steps) {
        step.mChange();
        expectTable(step.mWhat, step.mOrder);
    }
    EXPECT_EQ(bundle.GetResourceFileName(Symbol("b.note")), String("B.NOTE"));
    { // A file that does not read leaves the table empty, and nothing is found.
        ConsoleCapture console(ConsoleBase::Get());
        EXPECT_FALSE(bundle.ReadFrom(MemoryStreamOf(Bytes{'j', 'u', 'n', 'k'})));
        expectTable("a damaged file read", {});
    }

    // A table read from a file may hold a name twice: the first member answers it, and a
    // removal takes both.
    ResourceBundle twice;
    ASSERT_TRUE(twice.ReadFrom(MemoryStreamOf(HandBundle(Bytes{'a'}, Bytes{'b'}, 2, true))));
    ASSERT_EQ(twice.GetResourceCount(), 2);
    EXPECT_EQ(twice.FindResourceInfo(Symbol("hello.note")), &twice.GetResourceInfo(0));
    EXPECT_EQ(ReadAll(twice.OpenResourceStream(Symbol("hello.note"))), Bytes{'a'});
    EXPECT_TRUE(twice.RemoveResource(Symbol("hello.note")));
    EXPECT_EQ(twice.GetResourceCount(), 0);
    EXPECT_EQ(twice.FindResourceInfo(Symbol("hello.note")), nullptr);
    twice.CreateResource<Note>(String("hello.note"));
    EXPECT_EQ(twice.FindResourceInfo(Symbol("hello.note")), &twice.GetResourceInfo(0));
}

TEST_F(ResourceBundleTest, AWriteThatFailsMidwayKeepsTheOldBundle) {
    auto* memory = new MemoryLocation("<MemorySaves>/");
    Ptr<Location> hold(memory);
    MemoryLocation& location = *memory;
    // A large member makes the payload a compressed container, whose pages are written
    // straight into the temporary: the budgets run out inside them too.
    std::mt19937 random(7);
    ResourceBundle bundle;
    bundle.CreateResource<Note>(String("state.note"))->mValue = 1;
    FillNote(*bundle.CreateResource<Note>(String("scene.note")), random, 150000, true);
    ASSERT_TRUE(bundle.Save(location, String("save.bundle")));
    const Bytes old = *location.mFiles["save.bundle"];

    for (double share : {0.0, 0.0001, 0.25, 0.5, 1.0}) {
        ResourceBundle changed;
        changed.CreateResource<Note>(String("state.note"))->mValue = 2;
        FillNote(*changed.CreateResource<Note>(String("scene.note")), random, 150000, true);
        // Budgets are shares of the new file; the whole of it less one byte at most.
        const int64_t size = int64_t(ImageOf(changed).size());
        const int64_t budget = std::min(int64_t(double(size) * share), size - 1);
        location.mBudget = budget;
        ConsoleCapture console(ConsoleBase::Get());
        EXPECT_FALSE(changed.Save(location, String("save.bundle"))) << budget;
        EXPECT_TRUE(console.Contains("could not be saved")) << budget;
        ASSERT_EQ(location.mFiles.size(), 1u) << "no temporary file is left";
        EXPECT_EQ(*location.mFiles["save.bundle"], old) << budget;
        EXPECT_EQ(ResourceBundle::GetPendingOperations(), 0);
        // The bundle still reads its members from where they were.
        EXPECT_EQ(changed.FindResourceInfo(Symbol("state.note"))->mState, ResourceBundle::eState_Created);
    }
    // A disk with room again takes the next save.
    location.mBudget = INT64_MAX;
    ResourceBundle changed;
    changed.CreateResource<Note>(String("state.note"))->mValue = 2;
    ASSERT_TRUE(changed.Save(location, String("save.bundle")));
    ResourceBundle loaded;
    ASSERT_TRUE(loaded.Load(location, String("save.bundle")));
    EXPECT_EQ(ReadNote(loaded, "state.note").mValue, 2);
}

TEST_F(ResourceBundleTest, DamagedBundlesFailCleanly) {
    const Bytes good = HandBundle(Bytes{'a', 'b'}, Bytes{'c'});
    const size_t countAt = 20 + 2 * 12 + 4;
    auto withCount = [&](uint32_t count) {
        Bytes bytes = good;
        std::memcpy(bytes.data() + countAt, &count, 4);
        return bytes;
    };
    auto withOffset = [&](uint32_t offset) {
        Bytes bytes = good;
        std::memcpy(bytes.data() + countAt + 4, &offset, 4);
        return bytes;
    };
    struct Case {
        const char* mWhat;
        Bytes mBytes;
        const char* mMessage;
    };
    const Case cases[] = {
        {"a huge member count", withCount(0x7fffffff), "members claimed"},
        {"a negative member count", withCount(0x80000000), "members claimed"},
        {"a member past the payload", withOffset(1000), "outside the payload"},
        {"a truncated file", Bytes(good.begin(), good.begin() + 70), "cannot be read"},
        {"not a bundle", Bytes{'j', 'u', 'n', 'k'}, "cannot be read"},
        {"nothing", Bytes(), "cannot be read"},
    };
    for (const Case& c : cases) {
        ConsoleCapture console(ConsoleBase::Get());
        ResourceBundle bundle;
        EXPECT_FALSE(bundle.ReadFrom(MemoryStreamOf(c.mBytes))) << c.mWhat;
        EXPECT_TRUE(console.Contains(c.mMessage)) << c.mWhat;
        EXPECT_EQ(bundle.GetResourceCount(), 0) << c.mWhat;
    }
    // A member whose bytes are not a meta stream fails its own read with a message.
    ResourceBundle bundle;
    ASSERT_TRUE(bundle.ReadFrom(MemoryStreamOf(good)));
    ConsoleCapture console(ConsoleBase::Get());
    Note note;
    EXPECT_FALSE(bundle.ReadResource(Symbol("hello.note"), &note));
    EXPECT_FALSE(bundle.ReadResource(Symbol("world.note"), &note)) << "no type";
    EXPECT_TRUE(console.Contains("cannot be read"));
}

// Reflection sees the bundle's name and table; only mVersion is written by the member pass.
TEST(ResourceBundleDescription, DescribesItsNameAndTable) {
    struct Expected {
        const char* mName;
        bool mSerialised;
        const char* mType;
    };
    const Expected bundleMembers[] = {{"mVersion", true, "int32"},
                                      {"mName", false, "class String"},
                                      {"mResourceInfo", false, "class DCArray<struct ResourceBundle::ResourceInfo>"}};
    const Expected entryMembers[] = {
        {"mResNameSymbol", true, "class Symbol"}, {"mStreamOffset", true, nullptr}, {"mStreamSize", true, nullptr}};
    auto check = [](MetaClassDescription* desc, const Expected* expected, int count) {
        int index = 0;
        for (MetaMemberRecord* member = desc->mpFirstMember; member != nullptr; member = member->mpNextMember) {
            ASSERT_LT(index, count);
            SCOPED_TRACE(expected[index].mName);
            EXPECT_STREQ(member->mpName, expected[index].mName);
            EXPECT_EQ((member->mFlags & kMetaMember_NotSerialized) == 0, expected[index].mSerialised);
            if (expected[index].mType != nullptr) {
                EXPECT_STREQ(member->mpMemberDesc->mpTypeInfoName, expected[index].mType);
            }
            ++index;
        }
        EXPECT_EQ(index, count);
    };
    check(GetTypeDescription<ResourceBundle>(), bundleMembers, 3);
    check(GetTypeDescription<ResourceBundle::ResourceInfo>(), entryMembers, 3);
    MetaClassDescription* table = GetTypeDescription<DCArray<ResourceBundle::ResourceInfo>>();
    EXPECT_NE(table->FindMember("mCapacity"), nullptr);
    EXPECT_NE(table->FindOperation(eMetaOperation_Serialize), nullptr);
}

TEST_F(ResourceBundleTest, ALoadedBundleServesItsMembersAsALocation) {
    ResourceBundle bundle;
    bundle.CreateResource<Note>(String("Left.note"))->mValue = 5;
    ASSERT_TRUE(bundle.Save(*mpSaves, String("slot.bundle")));
    Ptr<Location> location = ResourceConcreteLocation::Find(Symbol("<Saves>/slot.bundle/"));
    ASSERT_TRUE(location);
    EXPECT_EQ(location.Get(), bundle.GetLocation());
    EXPECT_TRUE(location->HasResource(Symbol("left.note")));
    EXPECT_EQ(location->GetResourceAccess(Symbol("left.note")), 3);
    EXPECT_EQ(location->GetResourceName(Symbol("left.note")), String("Left.note"));
    Set<Symbol> names;
    EXPECT_TRUE(location->GetResourceNames(&names, nullptr));
    EXPECT_EQ(names.size(), 1u);
    const String byExtension("*.note"), bare("note"), unknown("*.nothing");
    names.clear();
    EXPECT_TRUE(location->GetResourceNames(&names, &byExtension));
    EXPECT_EQ(names.size(), 1u);
    EXPECT_FALSE(location->GetResourceNames(&names, &bare));
    EXPECT_FALSE(location->GetResourceNames(&names, &unknown));
    ResourceFileInfo info;
    ASSERT_TRUE(location->GetResourceInfo(Symbol("left.note"), &info));
    EXPECT_EQ(info.mSize, bundle.FindResourceInfo(Symbol("left.note"))->mStreamSize);
    EXPECT_EQ(info.mOffset, bundle.FindResourceInfo(Symbol("left.note"))->mStreamOffset);
    // A member has the times of the bundle file that holds it.
    ResourceFileInfo file;
    ASSERT_TRUE(mpSaves->GetResourceInfo(Symbol("slot.bundle"), &file));
    EXPECT_NE(file.mLastWriteTime, DateStamp());
    EXPECT_EQ(info.mLastWriteTime, file.mLastWriteTime);
    EXPECT_EQ(info.mCreationTime, file.mCreationTime);

    // Members are read through their own reader; never written one by one.
    Ptr<DataStream> member = location->OpenStream(Symbol("left.note"), Location::eStreamMode_Read, 0);
    ASSERT_TRUE(member);
    MetaStream stream;
    Note note;
    ASSERT_TRUE(stream.OpenOnStream(member, eMetaStream_Read, MetaStreamOpenParams()));
    EXPECT_EQ(Meta_SerializeFull(&stream, &note, GetTypeDescription<Note>()), eMetaOp_Succeed);
    stream.Close();
    EXPECT_EQ(note.mValue, 5);
    EXPECT_FALSE(location->OpenStream(Symbol("left.note"), Location::eStreamMode_Write, 0));
    EXPECT_FALSE(location->Create(String("new.note"), Location::eStreamMode_Write));

    // The location's address is the bundle scope: scheme "bundle", no name, the bundle file as
    // parent; a member's address is its child and leads back to the location.
    const ResourceAddress bundleFile = mpSaves->GetAddress().GetChildAddress(Symbol("slot.bundle"));
    const ResourceAddress scope = location->GetAddress();
    EXPECT_EQ(scope.GetScheme(), ResourceAddress::eScheme_Bundle);
    EXPECT_TRUE(scope.mName.IsEmpty());
    ASSERT_NE(scope.GetParent(), nullptr);
    EXPECT_EQ(*scope.GetParent(), bundleFile);
    const ResourceAddress memberAddress = scope.GetChildAddress(Symbol("left.note"));
    EXPECT_EQ(member->GetAddress(), memberAddress);
    EXPECT_EQ(ResourceConcreteLocation::FindByAddress(*memberAddress.GetLocationAddress()).Get(), location.Get());
    // The same member named in text.
    const ResourceAddress parsed(String("bundle:") + String(mFolder.GetPath().c_str()) + "/slot.bundle!left.note");
    EXPECT_EQ(parsed, memberAddress) << parsed.AsString().c_str() << " vs " << memberAddress.AsString().c_str();

    // A second bundle loaded from the same file takes the location over.
    {
        ResourceBundle again;
        ASSERT_TRUE(again.Load(*mpSaves, String("slot.bundle")));
        EXPECT_EQ(again.GetLocation(), location.Get());
        EXPECT_EQ(bundle.GetLocation(), nullptr);
        EXPECT_TRUE(location->DeleteResource(Symbol("left.note")));
        EXPECT_EQ(again.GetResourceCount(), 0);
    }
    EXPECT_FALSE(location->HasResource(Symbol("left.note"))) << "a destroyed bundle leaves an empty location";
}

TEST_F(ResourceBundleTest, MembersAreHandleRecordsLoadedSavedCopiedAndDeleted) {
    Meta_RegisterResourceOperations();
    ASSERT_TRUE(HandleObjectCache::Create());
    {
        ResourceBundle written;
        written.CreateResource<Note>(String("hero.note"))->mValue = 5;
        ASSERT_TRUE(written.Save(*mpSaves, String("slot.bundle")));
    }
    // The bundle itself through the cache: operation 72 gives it its location.
    HandleBase slot =
        HandleObjectCache::Get()->GetHandle(mpSaves->GetAddress().GetChildAddress(Symbol("slot.bundle")),
                                            GetTypeDescription<ResourceBundle>());
    auto* bundle = static_cast<ResourceBundle*>(slot.GetHandleObjectPointer());
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(bundle->GetOwnRecord(), slot.GetHandleObjectInfo());
    EXPECT_TRUE(slot.GetHandleObjectInfo()->HasFlags(eHandleEvictLast));
    ASSERT_NE(bundle->GetLocation(), nullptr);

    { // A member loads through its handle, and a change to it is saved by the bundle.
        EXPECT_EQ(bundle->GetResource(Symbol("nobody.note")).GetHandleObjectInfo(), nullptr);
        HandleBase member = bundle->GetResource(Symbol("hero.note"));
        Handle<Note>& hero = static_cast<Handle<Note>&>(member);
        ASSERT_NE(hero.GetObject(), nullptr);
        EXPECT_EQ(hero.GetObject()->mValue, 5);
        EXPECT_EQ(bundle->GetResource(Symbol("hero.note")).GetHandleObjectInfo(), hero.GetHandleObjectInfo());
        hero.GetObject()->mValue = 9;
        ConsoleCapture console;
        EXPECT_TRUE(slot.Save());  // operation 68
        ResourceBundle check;
        ASSERT_TRUE(check.Load(*mpSaves, String("slot.bundle")));
        EXPECT_EQ(ReadNote(check, "hero.note").mValue, 9);
    }
    { // Copied to another name (operation 70) and deleted (operation 71).
        ConsoleCapture console;
        EXPECT_TRUE(HandleObjectCache::Get()->CopyResource(
            slot, mpSaves->GetAddress().GetChildAddressString(String("copy.bundle"))));
        ResourceBundle copy;
        ASSERT_TRUE(copy.Load(*mpSaves, String("copy.bundle")));
        EXPECT_EQ(ReadNote(copy, "hero.note").mValue, 9);
        EXPECT_TRUE(mpSaves->HasResource(Symbol("slot.bundle")));
        EXPECT_TRUE(HandleObjectCache::Get()->DeleteResource(slot));
        EXPECT_FALSE(mpSaves->HasResource(Symbol("slot.bundle")));
        EXPECT_TRUE(mpSaves->HasResource(Symbol("copy.bundle")));
    }
    ResourceBundle::CompleteAllPendingSaves();  // nothing pending: does nothing
    HandleObjectCache::Destroy();
}

// The location outlives its bundle: once the cache has let the bundle go, members are found and
// read again, the bundle taken from the cache (and loaded) for the question.
TEST_F(ResourceBundleTest, ALocationTakesItsBundleFromTheCacheAgain) {
    Meta_RegisterResourceOperations();
    ASSERT_TRUE(HandleObjectCache::Create());
    {
        ResourceBundle written;
        written.CreateResource<Note>(String("hero.note"))->mValue = 5;
        ASSERT_TRUE(written.Save(*mpSaves, String("slot.bundle")));
    }
    const ResourceAddress file = mpSaves->GetAddress().GetChildAddress(Symbol("slot.bundle"));
    HandleBase slot = HandleObjectCache::Get()->GetHandle(file, GetTypeDescription<ResourceBundle>());
    ASSERT_NE(slot.GetHandleObjectPointer(), nullptr);
    Ptr<Location> location = ResourceConcreteLocation::Find(Symbol("<Saves>/slot.bundle/"));
    ASSERT_TRUE(location);
    slot.Clear();
    ConsoleCapture console;
    EngineFrameCounters::AdvanceRenderFrame();  // not drawn in the frame being rendered
    HandleObjectCache::Get()->UnloadAll();
    ASSERT_FALSE(HandleObjectCache::Get()->Exists(file)) << "the bundle's record left the cache";
    EXPECT_TRUE(location->HasResource(Symbol("hero.note")));
    HandleBase again = HandleObjectCache::Get()->FindHandle(file);
    ASSERT_NE(again.GetHandleObjectInfo(), nullptr);
    EXPECT_NE(again.GetHandleObjectInfo()->PeekHandleObject(), nullptr);
    EXPECT_EQ(again.GetHandleObjectInfo()->GetLockCount(), 0) << "locked only while asked";
    EXPECT_EQ(again.GetHandleObjectInfo()->mLastUsedFrame, EngineFrameCounters::GetFrameNumber());
    EXPECT_EQ(static_cast<ResourceBundle*>(again.GetHandleObjectInfo()->PeekHandleObject())->GetLocation(),
              location.Get());
    again.Clear();
    // A member read by its handle after the next flush.
    EngineFrameCounters::AdvanceRenderFrame();
    HandleObjectCache::Get()->UnloadAll();
    Handle<Note> hero;
    hero.SetObject(location->GetAddress().GetChildAddress(Symbol("hero.note")), GetTypeDescription<Note>());
    ASSERT_NE(hero.GetObject(), nullptr);
    EXPECT_EQ(hero.GetObject()->mValue, 5);
    hero.Clear();
    // A bundle file that is gone gives no bundle, quietly.
    EngineFrameCounters::AdvanceRenderFrame();
    HandleObjectCache::Get()->UnloadAll();
    ASSERT_TRUE(mpSaves->DeleteResource(Symbol("slot.bundle")));
    console.Clear();
    EXPECT_FALSE(location->HasResource(Symbol("hero.note")));
    EXPECT_EQ(console.GetLineCount(), 0u);
    HandleObjectCache::Destroy();
}

// A bundle that exists only in memory is served by "<Cache>/<decimal name>/", so its members
// have handles as those of a bundle file do.
TEST_F(ResourceBundleTest, ABundleInMemoryServesItsMembersUnderTheCache) {
    Meta_RegisterResourceOperations();
    ASSERT_TRUE(HandleObjectCache::Create());
    {
        auto* bundle = new ResourceBundle();
        const Symbol bundleName("scratch.bundle");
        HandleBase handle = HandleObjectCache::Get()->SetCachedObject(
            ResourceAddress(bundleName, ResourceAddress::eScheme_Cache), bundle, GetTypeDescription<ResourceBundle>());
        ASSERT_EQ(handle.GetHandleObjectPointer(), bundle);
        const Symbol locationName =
            Symbol("<Cache>/").Concatenated(String(bundleName.GetCRC()).c_str()).Concatenated("/");
        Ptr<Location> location = ResourceConcreteLocation::Find(locationName);
        ASSERT_TRUE(location);
        EXPECT_EQ(bundle->GetLocation(), location.Get());
        ASSERT_NE(bundle->CreateResource<Note>(String("a.note")), nullptr);
        EXPECT_TRUE(location->HasResource(Symbol("a.note")));
        HandleBase member = bundle->GetResource(Symbol("a.note"));
        ASSERT_NE(member.GetHandleObjectInfo(), nullptr);
        EXPECT_EQ(member.GetHandleObjectInfo()->mpLocation.Get(), location.Get());
    }
    HandleObjectCache::Destroy();
}

// Run only as the child of the test below, in a runner of its own (its job workers are its
// own): saves a large bundle into the folder it is given, which the system stops half-way
// (SIGXFSZ) once a file grows past 4 KiB.
TEST(ResourceBundleKillChild, SavesALargeBundle) {
    const char* folder = std::getenv("PLAYHOST_BUNDLE_KILL_FOLDER");
    if (folder == nullptr)
        GTEST_SKIP() << "run by AKillDuringASaveLeavesTheOldBundleWhole";
    Meta_RegisterIntrinsicSerialize();
    Ptr<Location> saves = ResourceConcreteLocation_Directory::Create(Symbol("<KillSaves>/"), String(folder), false);
    ASSERT_TRUE(saves);
    LimitChildFileSize(30);
    ResourceBundle second;
    Note* big = second.CreateResource<Note>(String("kept.note"));
    big->mValue = 2;
    big->mText = String(IncompressibleText(300000).c_str());
    second.Save(*saves, String("slot.bundle"));
    _exit(0);  // not reached when the system stopped the save
}

TEST_F(ResourceBundleTest, AKillDuringASaveLeavesTheOldBundleWhole) {
    {
        ResourceBundle first;
        first.CreateResource<Note>(String("kept.note"))->mValue = 1;
        ASSERT_TRUE(first.Save(*mpSaves, String("slot.bundle")));
    }
    EXPECT_TRUE(RunChildTestStoppedByFileLimit("ResourceBundleKillChild.SavesALargeBundle",
                                               "PLAYHOST_BUNDLE_KILL_FOLDER", mFolder.GetPath()));
    Rescan();
    // Stopped at the write: its temporary is left, and the next start removes it.
    EXPECT_TRUE(mpSaves->HasResource(Symbol("slot.bundle.saving")));
    EXPECT_EQ(ResourceBundle::RemoveUnfinishedSaves(*mpSaves), 1);
    Rescan();
    EXPECT_FALSE(std::filesystem::exists(mFolder.File("slot.bundle.saving")));
    ResourceBundle loaded;
    ASSERT_TRUE(loaded.Load(*mpSaves, String("slot.bundle")));
    EXPECT_EQ(loaded.GetResourceCount(), 1);
    EXPECT_EQ(ReadNote(loaded, "kept.note").mValue, 1);
}

// A temporary left by a stopped save is removed before the next save of that file writes,
// so no byte of it can stay; temporaries of other writers are not the bundle writer's.
TEST_F(ResourceBundleTest, ASaveRemovesAStaleTemporaryFirst) {
    std::ofstream(mFolder.File("slot.bundle.saving"), std::ios::binary) << std::string(100000, 'z');
    std::ofstream(mFolder.File("notes.prop.saving"), std::ios::binary) << "other";
    Rescan();
    ResourceBundle first;
    first.CreateResource<Note>(String("kept.note"))->mValue = 3;
    ASSERT_TRUE(first.Save(*mpSaves, String("slot.bundle")));
    EXPECT_FALSE(std::filesystem::exists(mFolder.File("slot.bundle.saving")));
    EXPECT_LT(std::filesystem::file_size(mFolder.File("slot.bundle")), 100000u);
    Rescan();
    EXPECT_EQ(ResourceBundle::RemoveUnfinishedSaves(*mpSaves), 0);
    EXPECT_TRUE(std::filesystem::exists(mFolder.File("notes.prop.saving")));
    ResourceBundle loaded;
    ASSERT_TRUE(loaded.Load(*mpSaves, String("slot.bundle")));
    EXPECT_EQ(ReadNote(loaded, "kept.note").mValue, 3);
}
// A save writes the payload's pages straight into the temporary; the file must hold exactly
// the image the bundle makes in memory, for members of every size around the compression
// threshold and the page size, compressible or not, written from objects or copied from the
// file being replaced.
TEST_F(ResourceBundleTest, SavesWriteTheImageMadeInMemoryByteForByte) {
    std::mt19937 random(20261220);
    const size_t sizes[] = {0, 40, 32 * 1024 - 60, 32 * 1024 + 10, 64 * 1024 - 30, 64 * 1024 + 5, 140000};
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ResourceBundle bundle;
        const int members = 1 + int(random() % 8);
        for (int i = 0; i < members; ++i) {
            const std::string name = "member" + std::to_string(i) + ".note";
            FillNote(*bundle.CreateResource<Note>(String(name.c_str())), random,
                     sizes[random() % std::size(sizes)] + random() % 50, random() % 2 == 0);
        }
        for (int save = 0; save < 2; ++save) {
            const Bytes image = ImageOf(bundle);
            ConsoleCapture console(ConsoleBase::Get());
            ASSERT_TRUE(bundle.Save(*mpSaves, String("random.bundle")));
            EXPECT_EQ(console.GetLineCount(), 0u) << "the first attempt failed: " << console.GetLines()[0].mText;
            std::ifstream file(mFolder.File("random.bundle"), std::ios::binary);
            const Bytes saved{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
            EXPECT_EQ(saved, image) << "save " << save << " of " << image.size() << " bytes";
            EXPECT_FALSE(std::filesystem::exists(mFolder.File("random.bundle.saving")));
            // The second save copies the stored members from the file it replaces.
            if (save == 0)
                FillNote(*bundle.CreateResource<Note>(String("added.note")), random, 70000, true);
        }
    }
}

// When the first attempt's temporary cannot be made or fills up, the further attempts write
// the image made in memory, and the save still succeeds.
TEST_F(ResourceBundleTest, AFailedFirstAttemptIsRetriedFromTheImageInMemory) {
    std::mt19937 random(11);
    ResourceBundle bundle;
    FillNote(*bundle.CreateResource<Note>(String("scene.note")), random, 200000, true);
    FillNote(*bundle.CreateResource<Note>(String("log.note")), random, 5000, false);
    const Bytes image = ImageOf(bundle);
    struct Case {
        const char* mWhat;
        int32_t mFailedCreates;
        int64_t mFirstBudget;  // < 0: no budget of its own
    };
    const Case cases[] = {
        {"the temporary cannot be made", 1, -1},
        {"nothing can be written", 0, 0},
        {"the disk fills up in the header", 0, 20},
        {"the disk fills up in the pages", 0, int64_t(image.size() / 2)},
        {"the last byte does not fit", 0, int64_t(image.size() - 1)},
    };
    for (const Case& c : cases) {
        auto* memory = new MemoryLocation("<RetrySaves>/");
        Ptr<Location> hold(memory);
        memory->mFailedCreates = c.mFailedCreates;
        if (c.mFirstBudget >= 0)
            memory->mShortBudgets.push_back(c.mFirstBudget);
        // A bundle of the same members, so that each case writes them from their objects.
        ResourceBundle fresh;
        std::mt19937 again(11);
        FillNote(*fresh.CreateResource<Note>(String("scene.note")), again, 200000, true);
        FillNote(*fresh.CreateResource<Note>(String("log.note")), again, 5000, false);
        ASSERT_TRUE(fresh.Save(*memory, String("save.bundle"))) << c.mWhat;
        ASSERT_EQ(memory->mFiles.size(), 1u) << c.mWhat << ": no temporary file is left";
        EXPECT_EQ(*memory->mFiles["save.bundle"], image) << c.mWhat;
        EXPECT_EQ(ResourceBundle::GetPendingOperations(), 0);
    }
}
}  // namespace resource_bundle_test
