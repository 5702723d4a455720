/*
 * Pins the container header layout byte by byte, so that a change to the on-disk format shows up
 * here. The first test ties each magic to its four characters, to the properties DescribeMagic
 * derives from it and to the choice ChooseMagic makes. The second compares encoded headers with
 * hand-written little-endian bytes.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "resource/container/ContainerFormat.h"

TEST(ContainerFormat, MagicsSpellTheirNamesFromTheTopByte) {
    struct Case { const char* name; uint32_t magic; ContainerForm form; };
    const Case cases[] = {
        {"KVCN", eContainerMagic_Plain, {true, false, false, false}},
        {"KVCZ", eContainerMagic_Paged, {true, true, false, false}},
        {"KVCz", eContainerMagic_PagedMethod, {true, true, false, true}},
        {"KVCE", eContainerMagic_Enciphered, {true, true, true, false}},
        {"KVCe", eContainerMagic_EncipheredMethod, {true, true, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // On disk the last character comes first.
        const uint8_t disk[4] = {uint8_t(c.name[3]), uint8_t(c.name[2]), uint8_t(c.name[1]), uint8_t(c.name[0])};
        // For "KVCN" the bytes 4E 43 56 4B load as 0x4B56434E, with 'K' on top.
        EXPECT_EQ(ContainerFormat::LoadU32(disk), c.magic);
        const ContainerForm form = ContainerFormat::DescribeMagic(c.magic);
        EXPECT_EQ(form.mbKnown, c.form.mbKnown);
        EXPECT_EQ(form.mbPaged, c.form.mbPaged);
        EXPECT_EQ(form.mbEnciphered, c.form.mbEnciphered);
        EXPECT_EQ(form.mbHasMethod, c.form.mbHasMethod);
    }
    // Lower case differs in bit 5 of the low byte only.
    EXPECT_EQ(eContainerMagic_Paged ^ eContainerMagic_PagedMethod, 0x20u);
    EXPECT_EQ(eContainerMagic_Enciphered ^ eContainerMagic_EncipheredMethod, 0x20u);
    { // Names in the wrong byte order are unknown.
        // These load as 0x4E43564B, which matches no magic.
        const uint8_t reversed[4] = {'K', 'V', 'C', 'N'};
        EXPECT_FALSE(ContainerFormat::DescribeMagic(ContainerFormat::LoadU32(reversed)).mbKnown);
    }

    // The arguments are compress, encipher and method; method 0 selects a magic without a method
    // field.
    EXPECT_EQ(ContainerFormat::ChooseMagic(true, false, 0), uint32_t(eContainerMagic_Paged));
    EXPECT_EQ(ContainerFormat::ChooseMagic(true, false, 1), uint32_t(eContainerMagic_PagedMethod));
    // Without compression the method has no meaning, so method 1 still gives the magic that has no
    // method field.
    EXPECT_EQ(ContainerFormat::ChooseMagic(false, true, 1), uint32_t(eContainerMagic_Enciphered));
    EXPECT_EQ(ContainerFormat::ChooseMagic(true, true, 0), uint32_t(eContainerMagic_Enciphered));
    EXPECT_EQ(ContainerFormat::ChooseMagic(true, true, 1), uint32_t(eContainerMagic_EncipheredMethod));
    // Two pages need three offsets, the last marking the end: 12 + 3 * 8 = 36, and four more bytes
    // with a method field.
    EXPECT_EQ(ContainerFormat::GetPagedHeaderSize(2, false), 36u);
    EXPECT_EQ(ContainerFormat::GetPagedHeaderSize(2, true), 40u);
}

TEST(ContainerFormat, HeaderBytes) {
    uint8_t out[16] = {};
    const uint8_t paged[] = {'z', 'C', 'V', 'K', 1, 0, 0, 0, 0, 0, 1, 0, 2, 0, 0, 0};
    // Fields follow as magic, method, page size, page count. The returned length is where the
    // offset table starts.
    ASSERT_EQ(ContainerFormat::EncodePagedPrefix(eContainerMagic_PagedMethod, 1, 0x10000, 2, out), 16u);
    EXPECT_EQ(std::memcmp(out, paged, 16), 0);

    const uint8_t noMethod[] = {'E', 'C', 'V', 'K', 0x00, 0x04, 0, 0, 3, 0, 0, 0};
    // This magic has no method field, so the 7 is dropped and the prefix is 12 bytes.
    ASSERT_EQ(ContainerFormat::EncodePagedPrefix(eContainerMagic_Enciphered, 7, 1024, 3, out), 12u);
    EXPECT_EQ(std::memcmp(out, noMethod, 12), 0);

    // The payload size takes eight bytes, and this value exceeds 32 bits, so a truncated store
    // would lose the 0x98.
    const uint8_t plain[] = {'N', 'C', 'V', 'K', 0x10, 0x32, 0x54, 0x76, 0x98, 0, 0, 0};
    ContainerFormat::EncodePlainHeader(0x9876543210ull, out);
    EXPECT_EQ(std::memcmp(out, plain, 12), 0);
    EXPECT_EQ(ContainerFormat::LoadU64(plain + 4), 0x9876543210ull);
}
