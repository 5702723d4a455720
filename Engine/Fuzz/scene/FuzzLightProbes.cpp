// Light probe resources ("probe") in all three layouts. The first byte picks the layout the
// stream's version table names (0 the oldest, with its cell and probe arrays; 1 the counted
// raw blocks; anything else the current layout); the rest is the stream's main section. The
// schemas of the two older layouts are served as a resource location would serve them. After
// a successful read the probes are sampled once with the tetrahedron walk.
#include <cstring>
#include <initializer_list>
#include <vector>

#include "FuzzSupport.h"
#include "meta/containers/ContainerDescriptions.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"
#include "meta/reflection/values/SerializedVersionInfo.h"
#include "scene/lighting/LightProbeData.h"

namespace {

// Wraps the input as the main section of a light probe stream built here, so the input's bytes
// land in the probe data and not in the header or version table. Once per process,
// SetUpProbeSchemas builds two schema files in memory and installs OpenProbeSchema to hand them
// out by file name. Each run then goes from ProbeStream through MetaStream to Meta_SerializeFull.
// These two numbers tie the parts together: the same value goes into the stream's version table,
// the schema's body and the file name the opener compares.
constexpr uint32_t kLayout0Version = 0x0BADF00D;
constexpr uint32_t kLayout1Version = 0x0BADF001;

struct ProbeBytes {
    std::vector<uint8_t> mBytes;
    ProbeBytes& Raw(const void* data, size_t size) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        mBytes.insert(mBytes.end(), bytes, bytes + size);
        return *this;
    }
    ProbeBytes& U8(uint8_t v) { return Raw(&v, 1); }
    ProbeBytes& U32(uint32_t v) { return Raw(&v, 4); }
    ProbeBytes& U64(uint64_t v) { return Raw(&v, 8); }
    // Writes the length as four bytes, then the characters without a terminator: "mName" becomes 5
    // and five characters, nine bytes in all.
    ProbeBytes& Str(const char* text) { return U32(uint32_t(std::strlen(text))).Raw(text, std::strlen(text)); }
};

template <class T>
uint64_t TypeCrc() {
    return GetTypeDescription<T>()->mHash.GetCRC();
}

// Appends twelve bytes, the type's hash and then the version its own description reports, so the
// entry follows the type's present version.
template <class T>
void CurrentEntry(ProbeBytes& out) {
    out.U64(TypeCrc<T>()).U32(GetTypeDescription<T>()->GetSerializedVersionInfo()->mVersionCrc);
}

// A "6VSM" stream: its version table (LightProbeData at `version`, the other probe types
// current), then `main`.
std::vector<uint8_t> ProbeStream(const uint8_t* main, size_t size, uint32_t version) {
    ProbeBytes out;
    // The 8 must equal the number of table entries appended below: LightProbeData and seven
    // CurrentEntry calls. Adding or dropping an entry without changing it would shift where the
    // main section is taken to begin. As written, that is byte 116: 20 of header and 8 × 12 of
    // table.
    out.Raw("6VSM", 4).U32(uint32_t(size)).U32(0).U32(0).U32(8);
    out.U64(TypeCrc<LightProbeData>()).U32(version);
    CurrentEntry<String>(out);
    CurrentEntry<int>(out);
    CurrentEntry<Vector3>(out);
    CurrentEntry<LightProbeData::Tetrahedra>(out);
    CurrentEntry<LightProbeData::ProbeSH>(out);
    CurrentEntry<DCArray<LightProbeData::Tetrahedra>>(out);
    CurrentEntry<DCArray<LightProbeData::ProbeSH>>(out);
    out.Raw(main, size);
    return out.mBytes;
}

struct OldMember {
    const char* mpName;
    uint64_t mTypeCrc;
    bool mbBlocked;
};

// Builds the body first because the header stores its byte length. Flags are written as the
// characters '1' and '0', not as the values 1 and 0. A member takes 21 bytes plus its name, so the
// four of layout 1 take 124; with 29 bytes before them and the 20-byte header the file is 173
// bytes.
std::vector<uint8_t> Schema(uint32_t version, std::initializer_list<OldMember> members) {
    ProbeBytes main;
    main.U32(0xFFFFFFFFu).U32(1).U64(TypeCrc<LightProbeData>()).U32(version).U32(64).U8('1').U32(uint32_t(members.size()));
    for (const OldMember& m : members)
        main.Str(m.mpName).U64(m.mTypeCrc).U32(4).U8(m.mbBlocked ? '1' : '0').U32(0);
    ProbeBytes file;
    file.Raw("6VSM", 4).U32(uint32_t(main.mBytes.size())).U32(0).U32(0).U32(0).Raw(main.mBytes.data(), main.mBytes.size());
    return file.mBytes;
}

std::vector<uint8_t> gLayout0Schema, gLayout1Schema;

// Any name but the two schema files' gets a null storage. Both vectors are filled before this
// opener is installed and not changed afterwards, so the pointers passed on stay valid.
Ptr<MetaStreamStorage> OpenProbeSchema(const String& name) {
    const uint64_t type = TypeCrc<LightProbeData>();
    if (name == SerializedVersionInfo::GetFileName(type, kLayout0Version, false))
        return FuzzMetaStorage(gLayout0Schema.data(), gLayout0Schema.size());
    if (name == SerializedVersionInfo::GetFileName(type, kLayout1Version, false))
        return FuzzMetaStorage(gLayout1Schema.data(), gLayout1Schema.size());
    return Ptr<MetaStreamStorage>();
}

void SetUpProbeSchemas() {
    const uint64_t string = TypeCrc<String>(), integer = TypeCrc<int>(), points = TypeCrc<DCArray<Vector3>>();
    gLayout0Schema = Schema(kLayout0Version, {{"mName", string, true},
                                              {"mVersion", integer, false},
                                              {"mTetrahedra", TypeCrc<DCArray<LightProbeData::Tetrahedra>>(), true},
                                              {"mVertices", points, true},
                                              {"mHullRays", points, true},
                                              {"mProbeSH", TypeCrc<DCArray<LightProbeData::ProbeSH>>(), true}});
    gLayout1Schema = Schema(kLayout1Version, {{"mName", string, true},
                                              {"mVersion", integer, false},
                                              {"mTetrahedraCount", integer, false},
                                              {"mProbeCount", integer, false}});
    SerializedVersionInfo::SetFileOpener(&OpenProbeSchema);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool sSetUp = [] {
        FuzzSetUpOnce();
        SetUpProbeSchemas();
        return true;
    }();
    (void)sSetUp;
    if (size < 1)
        return 0;
    const uint32_t version = data[0] == 0   ? kLayout0Version
                             : data[0] == 1 ? kLayout1Version
                                            : GetTypeDescription<LightProbeData>()->GetSerializedVersionInfo()->mVersionCrc;
    // Declared before the stream, so the bytes are destroyed after it. A one-byte input gives an
    // empty main section.
    const std::vector<uint8_t> bytes = ProbeStream(data + 1, size - 1, version);
    MetaStream stream;
    if (!stream.OpenOnStorage(FuzzMetaStorage(bytes.data(), bytes.size()), eMetaStream_Read, MetaStreamOpenParams()))
        return 0;
    LightProbeData probes;
    const int result = Meta_SerializeFull(&stream, &probes, GetTypeDescription<LightProbeData>());
    stream.Close();
    // Only a fully read set is sampled; after a failed read the arrays may be partly filled.
    if (result == eMetaOp_Succeed) {
        float weights[4];
        probes.mTetrahedralMeshData.FindTetrahedron(Vector3(0.25f, 0.25f, 0.25f), weights, 0);
    }
    return 0;
}
