/*
 * Turns container header fields into bytes and back, with no state and no range checks of its own.
 * Numbers are taken apart and rebuilt by shifts, one byte at a time, so the stored order is
 * little-endian on any host. The writer's choice of magic decides whether a method field follows,
 * and EncodePagedPrefix asks DescribeMagic the same question a reader asks.
 */
#include "resource/container/ContainerFormat.h"

ContainerForm ContainerFormat::DescribeMagic(uint32_t magic) {
    ContainerForm form;
    switch (magic) {
    case eContainerMagic_Plain:
        form.mbKnown = true;
        break;
    case eContainerMagic_Paged:
        form = {true, true, false, false};
        break;
    case eContainerMagic_PagedMethod:
        form = {true, true, false, true};
        break;
    case eContainerMagic_Enciphered:
        form = {true, true, true, false};
        break;
    case eContainerMagic_EncipheredMethod:
        form = {true, true, true, true};
        break;
    default:
        // An unknown magic leaves all four flags false, so mbKnown has to be tested before
        // mbPaged: a plain container is not paged either.
        break;
    }
    return form;
}

uint32_t ContainerFormat::ChooseMagic(bool compress, bool encipher, uint32_t method) {
    // The method is ignored without compression: encipher with method 1 but no compression gives
    // "KVCE".
    const bool hasMethod = compress && method != 0;
    if (encipher)
        return hasMethod ? eContainerMagic_EncipheredMethod : eContainerMagic_Enciphered;
    return hasMethod ? eContainerMagic_PagedMethod : eContainerMagic_Paged;
}

uint64_t ContainerFormat::GetPagedHeaderSize(uint32_t pageCount, bool hasMethod) {
    // For three pages without a method: 12 fixed bytes and four offsets, 44 in all.
    return (hasMethod ? 24u : 20u) + 8ull * pageCount;
}

uint32_t ContainerFormat::EncodePagedPrefix(uint32_t magic, uint32_t method, uint32_t pageSize, uint32_t pageCount,
                                            uint8_t* out) {
    uint32_t at = 0;
    StoreU32(out + at, magic);
    at += 4;
    if (DescribeMagic(magic).mbHasMethod) {
        StoreU32(out + at, method);
        at += 4;
    }
    StoreU32(out + at, pageSize);
    StoreU32(out + at + 4, pageCount);
    return at + 8;
}

void ContainerFormat::EncodePlainHeader(uint64_t payloadSize, uint8_t* out) {
    StoreU32(out, eContainerMagic_Plain);
    StoreU64(out + 4, payloadSize);
}

void ContainerFormat::StoreU32(uint8_t* out, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out[i] = uint8_t(value >> (8 * i));
}

void ContainerFormat::StoreU64(uint8_t* out, uint64_t value) {
    for (int i = 0; i < 8; ++i)
        out[i] = uint8_t(value >> (8 * i));
}

uint32_t ContainerFormat::LoadU32(const uint8_t* in) {
    return uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24;
}

uint64_t ContainerFormat::LoadU64(const uint8_t* in) {
    // Widened before the shift, since shifting a 32-bit value by 32 is undefined.
    return uint64_t(LoadU32(in)) | uint64_t(LoadU32(in + 4)) << 32;
}
