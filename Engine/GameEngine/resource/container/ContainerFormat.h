#pragma once
// The byte format of container streams: a payload cut into pages that are stored compressed
// and/or enciphered one by one, with a table of page offsets in the header so that a reader
// fetches only the pages a request touches. All integers little-endian.
//
//   plain:  magic "KVCN" | payload size u64 | payload
//   paged:  magic | [method u32, with "KVCz" and "KVCe"] | page size u32 | page count N u32 |
//           N + 1 page offsets u64 (from the container's start; entry N = container size) |
//           stored pages
//
// A magic is the 32-bit number whose characters, read from the most significant byte down,
// spell its name; stored little-endian, the name's last character comes first on disk.
#include <cstdint>

enum ContainerMagic : uint32_t {
    eContainerMagic_Plain = 0x4B56434E,            // "KVCN"
    eContainerMagic_Paged = 0x4B56435A,            // "KVCZ": method 0, not enciphered
    eContainerMagic_PagedMethod = 0x4B56437A,      // "KVCz": method field, not enciphered
    eContainerMagic_Enciphered = 0x4B564345,       // "KVCE": method 0, enciphered
    eContainerMagic_EncipheredMethod = 0x4B564365, // "KVCe": method field, enciphered
};

// What a magic says about the header that follows it.
struct ContainerForm {
    bool mbKnown = false;
    bool mbPaged = false;
    bool mbEnciphered = false;
    bool mbHasMethod = false;
};

class ContainerFormat {
public:
    static constexpr uint32_t kPlainHeaderSize = 12;
    static constexpr uint32_t kMaxPageSize = 0xFFFFF;
    static constexpr uint32_t kMaxPageCount = 0xFFFFF;
    // Methods a reader accepts: 0 raw deflate, 1 the fast codec.
    static constexpr uint32_t kMethodCount = 2;

    static ContainerForm DescribeMagic(uint32_t magic);
    // "KVCE" when enciphering, else "KVCZ"; the lower-case form when compressing with a method
    // other than 0. Plain containers use eContainerMagic_Plain.
    static uint32_t ChooseMagic(bool compress, bool encipher, uint32_t method);
    // 20 + 8 × N, or 24 + 8 × N with the method field.
    static uint64_t GetPagedHeaderSize(uint32_t pageCount, bool hasMethod);

    // Writes the fixed part of a paged header (magic, method when the magic has the field,
    // page size, page count) into `out`, which has room for 16 bytes; returns the bytes written.
    static uint32_t EncodePagedPrefix(uint32_t magic, uint32_t method, uint32_t pageSize, uint32_t pageCount,
                                      uint8_t* out);
    // Writes the plain header into `out` (12 bytes).
    static void EncodePlainHeader(uint64_t payloadSize, uint8_t* out);

    static void StoreU32(uint8_t* out, uint32_t value);
    static void StoreU64(uint8_t* out, uint64_t value);
    static uint32_t LoadU32(const uint8_t* in);
    static uint64_t LoadU64(const uint8_t* in);
};
