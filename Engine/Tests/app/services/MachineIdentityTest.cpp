// Machine identity and system information: on this machine, and under a folder of the test's
// own standing in for the system's files, where missing and unreadable files are simulated.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>

#include "app/services/KVPlatform.h"
#include "app/services/MachineIdentity.h"
#include "core/digest/CRC.h"
#include "os/system/MachineInfo.h"
#include "support/host/TempFolder.h"

namespace {

void WriteFile(const TempFolder& root, const std::string& path, const std::string& text) {
    std::string folder = root.GetPath();
    size_t slash = 0;
    while ((slash = path.find('/', slash + 1)) != std::string::npos)
        mkdir((folder + path.substr(0, slash)).c_str(), 0755);
    std::ofstream(root.GetPath() + path) << text;
}

// Points the reader at `root` while alive.
struct RootOverride {
    explicit RootOverride(const TempFolder& root) { SetMachineInfoRoot(root.GetPath().c_str()); }
    ~RootOverride() { SetMachineInfoRoot(nullptr); }
};

uint32_t VolumeSerial(const std::string& path) {
    struct statvfs volume = {};
    EXPECT_EQ(statvfs(path.c_str(), &volume), 0);
    return static_cast<uint32_t>(volume.f_fsid);
}

bool IsDecimal(const String& text) {
    if (text.empty() || (text.size() > 1 && text[0] == '0'))
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

bool gHasAdapter = true;
bool Adapter(String* pOutName, uint64_t* pOutVideo, uint64_t* pOutDedicated) {
    *pOutName = String("Headless Adapter");
    *pOutVideo = 2147483648ull;
    *pOutDedicated = 0;
    return gHasAdapter;
}

}  // namespace

TEST(MachineIdentity, OnThisMachine) {
    const String id = MachineIdentity::GetMachineID();
    EXPECT_TRUE(IsDecimal(id)) << id.c_str();
    EXPECT_EQ(MachineIdentity::GetMachineID(), id);  // stable between calls
    const MachineInfo info = QueryMachineInfo();
    EXPECT_FALSE(info.mKernelName.empty());
    EXPECT_TRUE(info.mbHasVolumeSerial);
    const String os = MachineIdentity::GetOSInfo();
    EXPECT_NE(std::string(os.c_str()).find(info.mKernelName), std::string::npos) << os.c_str();
    EXPECT_LE(os.size(), 255u);
    String display("unchanged");
    ASSERT_TRUE(MachineIdentity::GetOSDisplayString(&display));  // this system describes itself
    EXPECT_EQ(display, os);
    EXPECT_EQ(display, MachineIdentity::DescribeOS(info));
    EXPECT_FALSE(MachineIdentity::GetOSDisplayString(nullptr));
    EXPECT_LE(MachineIdentity::GetCPUInfo().size(), 256u);
}

TEST(MachineIdentity, AccumulatesTheReadablePartsInOrder) {
    TempFolder root("machine");
    ASSERT_TRUE(root.IsValid());
    RootOverride over(root);
    const uint32_t serial = VolumeSerial(root.GetPath());
    const unsigned char serialBytes[4] = {uint8_t(serial), uint8_t(serial >> 8), uint8_t(serial >> 16), uint8_t(serial >> 24)};
    { // Nothing but the volume: its four bytes, lowest first.
        EXPECT_EQ(MachineIdentity::ComputeMachineID(QueryMachineInfo()), CRC64_Buffer(0, serialBytes, 4)); }
    WriteFile(root, "/etc/machine-id", "0123456789abcdef0123456789abcdef\n");
    WriteFile(root, "/sys/class/dmi/id/board_serial", "BOARD-1\n");
    WriteFile(root, "/sys/class/dmi/id/product_serial", "  SYS-2 \n");
    uint64_t expected = CRC64_Buffer(0, "BOARD-1", 7);
    expected = CRC64_Buffer(expected, "SYS-2", 5);
    expected = CRC64_Buffer(expected, "0123456789abcdef0123456789abcdef", 32);
    expected = CRC64_Buffer(expected, serialBytes, 4);
    EXPECT_EQ(MachineIdentity::ComputeMachineID(QueryMachineInfo()), expected);
    EXPECT_EQ(MachineIdentity::GetMachineID(), String(std::to_string(expected).c_str()));
    { // An unreadable serial (a folder in the file's place) and a firmware placeholder are left out.
        std::remove((root.GetPath() + "/sys/class/dmi/id/board_serial").c_str());
        mkdir((root.GetPath() + "/sys/class/dmi/id/board_serial").c_str(), 0755);
        WriteFile(root, "/sys/class/dmi/id/product_serial", "To be filled by O.E.M.\n");
        uint64_t partial = CRC64_Buffer(0, "0123456789abcdef0123456789abcdef", 32);
        partial = CRC64_Buffer(partial, serialBytes, 4);
        const MachineInfo info = QueryMachineInfo();
        EXPECT_TRUE(info.mBoardSerial.empty());
        EXPECT_TRUE(info.mProductSerial.empty());
        EXPECT_EQ(MachineIdentity::ComputeMachineID(info), partial); }
    { // Nothing at all gives "0".
        MachineInfo none;
        EXPECT_EQ(MachineIdentity::ComputeMachineID(none), 0u); }
}

TEST(MachineIdentity, DescribesTheSystemAndProcessor) {
    TempFolder root("machine");
    ASSERT_TRUE(root.IsValid());
    RootOverride over(root);
    { // Unreadable files: empty texts, no error.
        const MachineInfo info = QueryMachineInfo();
        EXPECT_TRUE(info.mOsName.empty());
        EXPECT_TRUE(MachineIdentity::GetCPUInfo().empty()); }
    WriteFile(root, "/etc/os-release", "NAME=\"Debian GNU/Linux\"\nVERSION=\"12 (bookworm)\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n");
    WriteFile(root, "/proc/cpuinfo", "processor\t: 0\nvendor_id\t: GenuineIntel\nmodel name\t: Test CPU @ 3.00GHz\n\nprocessor\t: 1\nmodel name\t: Other\n");
    EXPECT_STREQ(MachineIdentity::GetCPUInfo().c_str(), "Test CPU @ 3.00GHz");
    MachineInfo info = QueryMachineInfo();
    EXPECT_EQ(info.mOsName, "Debian GNU/Linux 12 (bookworm)");
    info.mKernelName = "Linux 6.1.0";
    const struct {
        const char* mpArchitecture;
        const char* mpText;
    } cases[] = {
        {"x86_64", "Debian GNU/Linux 12 (bookworm) (Linux 6.1.0), 64-bit"},
        {"i686", "Debian GNU/Linux 12 (bookworm) (Linux 6.1.0), 32-bit"},
        {"weird", "Debian GNU/Linux 12 (bookworm) (Linux 6.1.0)"},
    };
    for (const auto& c : cases) {
        info.mArchitecture = c.mpArchitecture;
        EXPECT_STREQ(MachineIdentity::DescribeOS(info).c_str(), c.mpText);
    }
    { // Without PRETTY_NAME the name and version; long texts are cut at 255 characters.
        WriteFile(root, "/etc/os-release", "NAME=Plain\nVERSION='1'\n");
        EXPECT_EQ(QueryMachineInfo().mOsName, "Plain 1");
        info.mOsName = std::string(300, 'x');
        EXPECT_EQ(MachineIdentity::DescribeOS(info).size(), 255u); }
    { // A processor named only by "Processor" (ARM).
        WriteFile(root, "/proc/cpuinfo", "Processor\t: ARMv7 Processor rev 4 (v7l)\n");
        EXPECT_STREQ(MachineIdentity::GetCPUInfo().c_str(), "ARMv7 Processor rev 4 (v7l)"); }
    { // Read a little at a time: a line across the reads' edges, and a last line without its end.
        const std::string flags = "flags\t: " + std::string(1500, 'f') + "\n";
        WriteFile(root, "/proc/cpuinfo", "processor\t: 0\n" + flags + "model name\t: Late CPU");
        EXPECT_STREQ(MachineIdentity::GetCPUInfo().c_str(), "Late CPU");
        WriteFile(root, "/etc/os-release", std::string(1020, '#') + "\nPRETTY_NAME=\"Edge OS\"");
        EXPECT_EQ(QueryMachineInfo().mOsName, "Edge OS"); }
}

TEST(MachineIdentity, AQueryReadsOnlyTheAskedParts) {
    TempFolder root("machine");
    ASSERT_TRUE(root.IsValid());
    RootOverride over(root);
    WriteFile(root, "/etc/machine-id", "0123456789abcdef0123456789abcdef\n");
    WriteFile(root, "/etc/os-release", "PRETTY_NAME=\"Test OS 1\"\n");
    WriteFile(root, "/proc/cpuinfo", "model name\t: Test CPU\n");
    const char* saved = std::getenv("LC_ALL");
    const std::string keep = saved != nullptr ? saved : "";
    setenv("LC_ALL", "en_US.UTF-8", 1);
    const MachineInfo all = QueryMachineInfo();
    ASSERT_FALSE(all.mMachineId.empty());
    ASSERT_FALSE(all.mOsName.empty());
    ASSERT_FALSE(all.mKernelName.empty());
    ASSERT_FALSE(all.mProcessorName.empty());
    ASSERT_FALSE(all.mTerritory.empty());
    const uint32_t parts[] = {eMachineInfo_Identity, eMachineInfo_System, eMachineInfo_Processor, eMachineInfo_Territory,
                              eMachineInfo_System | eMachineInfo_Processor};
    for (const uint32_t part : parts) {
        const MachineInfo info = QueryMachineInfo(part);
        const bool identity = (part & eMachineInfo_Identity) != 0;
        const bool system = (part & eMachineInfo_System) != 0;
        EXPECT_EQ(info.mMachineId, identity ? all.mMachineId : "") << part;
        EXPECT_EQ(info.mbHasVolumeSerial, identity && all.mbHasVolumeSerial) << part;
        EXPECT_EQ(info.mVolumeSerial, identity ? all.mVolumeSerial : 0u) << part;
        EXPECT_EQ(info.mOsName, system ? all.mOsName : "") << part;
        EXPECT_EQ(info.mKernelName, system ? all.mKernelName : "") << part;
        EXPECT_EQ(info.mArchitecture, system ? all.mArchitecture : "") << part;
        EXPECT_EQ(info.mProcessorName, (part & eMachineInfo_Processor) ? all.mProcessorName : "") << part;
        EXPECT_EQ(info.mTerritory, (part & eMachineInfo_Territory) ? all.mTerritory : "") << part;
    }
    // The identity's parts alone give the same identity as the whole query.
    EXPECT_EQ(MachineIdentity::ComputeMachineID(QueryMachineInfo(eMachineInfo_Identity)),
              MachineIdentity::ComputeMachineID(all));
    EXPECT_EQ(MachineIdentity::GetOSInfo(), MachineIdentity::DescribeOS(all));
    if (saved != nullptr)
        setenv("LC_ALL", keep.c_str(), 1);
    else
        unsetenv("LC_ALL");
}

TEST(MachineIdentity, AdapterRegionAndErrors) {
    EXPECT_TRUE(MachineIdentity::GetGPUInfo().empty());  // no GPU layer answers
    MachineIdentity::SetAdapterSource(&Adapter);
    EXPECT_STREQ(MachineIdentity::GetGPUInfo().c_str(), "Headless Adapter 2048MB (0MB dedicated)");
    gHasAdapter = false;
    EXPECT_TRUE(MachineIdentity::GetGPUInfo().empty());
    gHasAdapter = true;
    MachineIdentity::SetAdapterSource(nullptr);
    EXPECT_STREQ(MachineIdentity::FormatAdapterDescription("A", 3ull << 20, 1ull << 20, 12).c_str(), "A 3MB (1MB ");

    const struct {
        const char* mpTerritory;
        const char* mpRegion;
    } regions[] = {{"US", "NA"}, {"CA", "NA"}, {"MX", "NA"}, {"DE", "OTHER"}, {"", "OTHER"}, {nullptr, "OTHER"}};
    for (const auto& r : regions)
        EXPECT_STREQ(MachineIdentity::RegionOf(r.mpTerritory).c_str(), r.mpRegion);
    const char* saved = std::getenv("LC_ALL");
    const std::string keep = saved != nullptr ? saved : "";
    setenv("LC_ALL", "fr_CA.UTF-8", 1);
    EXPECT_STREQ(MachineIdentity::GetRegion().c_str(), "NA");
    setenv("LC_ALL", "de_DE@euro", 1);
    EXPECT_STREQ(MachineIdentity::GetRegion().c_str(), "OTHER");
    if (saved != nullptr)
        setenv("LC_ALL", keep.c_str(), 1);
    else
        unsetenv("LC_ALL");

    EXPECT_STREQ(MachineIdentity::FormatSystemError(ENOENT), "No such file or directory");
    errno = EACCES;
    EXPECT_STREQ(MachineIdentity::FormatSystemError(0), "Permission denied");
}

TEST(MachineIdentity, ThePlatformObjectAnswersThem) {
    KVPlatform::Create();
    KVPlatform* platform = KVPlatform::Get();
    ASSERT_NE(platform, nullptr);
    const auto answer = [platform](void (KVPlatform::*get)(String&)) {
        String text;
        (platform->*get)(text);
        return text;
    };
    EXPECT_EQ(answer(&KVPlatform::GetMachineID), MachineIdentity::GetMachineID());
    EXPECT_EQ(answer(&KVPlatform::GetOSInfo), MachineIdentity::GetOSInfo());
    EXPECT_EQ(answer(&KVPlatform::GetCPUInfo), MachineIdentity::GetCPUInfo());
    EXPECT_TRUE(answer(&KVPlatform::GetGPUInfo).empty());
    EXPECT_EQ(answer(&KVPlatform::GetRegion), MachineIdentity::GetRegion());
    KVPlatform::Destroy();
}
