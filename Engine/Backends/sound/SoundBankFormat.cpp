/*
 * Converts a sound bank between its packed bytes and SoundBankData, in both directions. Reading
 * runs one cursor from front to back over the head, string table, events, snapshots, buses and
 * sounds; the cursor carries the first error, so parsing code tests it at loop heads and once at
 * the end, where an error empties the result. Writing collects the string table and the records in
 * two separate buffers, since records hold offsets into the table, and puts the head in front once
 * both sizes are known. The two directions must keep the same fields in the same order and widths.
 */
#include "sound/SoundBankFormat.h"

#include <cstring>

namespace {

// Reads fields in order and remembers the first fault; every read after a fault gives zeros.
class SoundBankCursor {
public:
    // Keeps only the pointer, so the data must outlive the cursor and the spans it hands out.
    // mPosition never passes mSize, which is why mSize - mPosition cannot wrap.
    SoundBankCursor(const uint8_t* data, uint64_t size) : mpData(data), mSize(size) {}

    // The error text doubles as the failure flag, so a fault must come with a text that is not
    // empty.
    bool Failed() const { return !mError.empty(); }
    const std::string& Error() const { return mError; }
    uint64_t Position() const { return mPosition; }
    void Fail(const std::string& error) {
        // Only the first fault is kept; later ones may merely follow from the zeros handed out
        // after it.
        if (mError.empty())
            mError = error;
    }
    // Built in place: GCC 12 misreads the inlined concatenation of a literal with a named part
    // as a copy past the string's small buffer (-Warray-bounds).
    void FailInside(const char* what) {
        if (!mError.empty())
            return;
        mError = "the data ends inside ";
        mError += what;
    }

    bool Take(void* out, uint64_t count, const char* what) {
        // Compares count with the bytes left instead of adding it to the position, so a huge count
        // cannot overflow a sum. With 10 bytes of data and the position at 8, a 4-byte read is
        // refused: out is zeroed and the position stays at 8.
        if (Failed() || count > mSize - mPosition) {
            FailInside(what);
            std::memset(out, 0, count);
            return false;
        }
        std::memcpy(out, mpData + mPosition, count);
        mPosition += count;
        return true;
    }
    uint32_t U32(const char* what) {
        uint8_t b[4];
        Take(b, 4, what);
        // Put together byte by byte, so the host's byte order and alignment do not matter: 01 02
        // 00 00 gives 513.
        return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    }
    uint16_t U16(const char* what) {
        uint8_t b[2];
        Take(b, 2, what);
        return static_cast<uint16_t>(b[0] | b[1] << 8);
    }
    uint8_t U8(const char* what) {
        uint8_t b = 0;
        Take(&b, 1, what);
        return b;
    }
    float F32(const char* what) {
        const uint32_t bits = U32(what);
        float value;
        std::memcpy(&value, &bits, 4);
        return value;
    }
    // A run of `count` bytes that must lie inside the data, handed over without a copy.
    const uint8_t* Span(uint64_t count, const char* what) {
        // A count of 0 succeeds even at the very end of the data, so null means only that the
        // cursor has failed.
        if (Failed() || count > mSize - mPosition) {
            FailInside(what);
            return nullptr;
        }
        const uint8_t* span = mpData + mPosition;
        mPosition += count;
        return span;
    }

private:
    const uint8_t* mpData;
    uint64_t mSize;
    uint64_t mPosition = 0;
    std::string mError;
};

// The string at `offset` of the table; `optional` allows kNoString (the empty text).
bool SoundBankString(SoundBankCursor& cursor, const uint8_t* table, uint32_t tableSize, bool optional,
                     std::string* pOut, const char* what) {
    const uint32_t offset = cursor.U32(what);
    pOut->clear();
    // Must come before any use of table: when the table's own span failed, table is null, and the
    // failed cursor ends the call here.
    if (cursor.Failed())
        return false;
    if (offset == SoundBankFormat::kNoString && optional)
        return true;
    // A required string that holds kNoString falls through to this test and is refused, because
    // 0xFFFFFFFF is not below any 32-bit table size.
    if (offset >= tableSize) {
        cursor.Fail(std::string("a string of ") + what + " lies outside the string table");
        return false;
    }
    // The search is bounded by the table's end, so a last string without its zero is caught
    // instead of running on into the records. An offset may point into the middle of a string; the
    // text is then the rest of it.
    const void* end = std::memchr(table + offset, 0, tableSize - offset);
    if (end == nullptr) {
        cursor.Fail(std::string("a string of ") + what + " has no end");
        return false;
    }
    pOut->assign(reinterpret_cast<const char*>(table + offset), static_cast<const uint8_t*>(end) - (table + offset));
    return true;
}

// Each list entry needs at least this many bytes: a count larger than the data left is refused
// before anything is reserved for it.
bool SoundBankCountFits(SoundBankCursor& cursor, uint64_t count, uint64_t entrySize, uint64_t size, const char* what) {
    // Three entries of 8 bytes need 24, so with 20 bytes left they are refused. Callers with mixed
    // lists pass the summed bytes as count and an entrySize of 1. True says only that the count
    // fits, not that the cursor is free of earlier faults.
    if (count * entrySize > size - cursor.Position()) {
        cursor.Fail(std::string("the count of ") + what + " runs past the data");
        return false;
    }
    return true;
}

// Fills one event from the cursor's position. Faults stay in the cursor instead of being returned,
// and the event may then be half filled; Read discards the whole bank in that case.
void SoundBankReadEvent(SoundBankCursor& cursor, const uint8_t* table, uint32_t tableSize, uint32_t soundCount,
                        uint64_t size, SoundBankEvent* event) {
    cursor.Take(event->mGuid.mBytes, 16, "an event");
    SoundBankString(cursor, table, tableSize, false, &event->mPath, "an event path");
    SoundBankString(cursor, table, tableSize, true, &event->mBus, "an event's bus");
    event->mSound = cursor.U32("an event");
    // After a failed read mSound is 0, which an empty sound table also sends into this branch;
    // Fail then keeps the earlier error.
    if (event->mSound != SoundBankFormat::kNoSound && event->mSound >= soundCount)
        cursor.Fail("an event names a sound outside the sound table");
    const uint8_t flags = cursor.U8("an event");
    event->mbLooping = (flags & 1) != 0;
    event->mb3D = (flags & 2) != 0;
    event->mStopBehaviour = cursor.U8("an event");
    // Reserved bytes are read only to move the position on; their value is ignored.
    cursor.U16("an event");
    event->mMinDistance = cursor.F32("an event");
    event->mMaxDistance = cursor.F32("an event");
    event->mLengthMs = cursor.U32("an event");
    event->mSustainMs = cursor.U32("an event");
    const uint16_t properties = cursor.U16("an event");
    const uint16_t parameters = cursor.U16("an event");
    const uint16_t markers = cursor.U16("an event");
    const uint16_t automations = cursor.U16("an event");
    // 2 properties, 1 parameter, no markers and 3 automations need 16 + 20 + 0 + 36 = 72 bytes.
    // The widths must match what the loops below consume per entry.
    if (!SoundBankCountFits(cursor,
                            uint64_t(properties) * 8 + uint64_t(parameters) * 20 + uint64_t(markers) * 8 +
                                uint64_t(automations) * 12,
                            1, size, "an event's lists"))
        return;
    // Testing the cursor on each turn ends a list at the first fault instead of filling it with up
    // to 65535 zeroed entries.
    for (uint16_t i = 0; i < properties && !cursor.Failed(); ++i) {
        std::pair<std::string, float> property;
        SoundBankString(cursor, table, tableSize, false, &property.first, "a user property");
        property.second = cursor.F32("a user property");
        event->mUserProperties.push_back(property);
    }
    for (uint16_t i = 0; i < parameters && !cursor.Failed(); ++i) {
        SoundBankParameter parameter;
        SoundBankString(cursor, table, tableSize, false, &parameter.mName, "a parameter");
        parameter.mMinimum = cursor.F32("a parameter");
        parameter.mMaximum = cursor.F32("a parameter");
        parameter.mDefault = cursor.F32("a parameter");
        parameter.mbGameControlled = (cursor.U8("a parameter") & 1) != 0;
        uint8_t reserved[3];
        cursor.Take(reserved, 3, "a parameter");
        event->mParameters.push_back(parameter);
    }
    for (uint16_t i = 0; i < markers && !cursor.Failed(); ++i) {
        SoundBankMarker marker;
        SoundBankString(cursor, table, tableSize, false, &marker.mName, "a marker");
        marker.mPositionMs = cursor.U32("a marker");
        event->mMarkers.push_back(marker);
    }
    for (uint16_t i = 0; i < automations && !cursor.Failed(); ++i) {
        SoundBankAutomation automation;
        automation.mParameter = cursor.U16("an automation");
        automation.mTarget = cursor.U8("an automation");
        cursor.U8("an automation");
        automation.mAtMinimum = cursor.F32("an automation");
        automation.mAtMaximum = cursor.F32("an automation");
        if (cursor.Failed())
            return;
        // At this point mParameters holds exactly this many entries, as a fault while reading them
        // would have kept this loop from running.
        if (automation.mParameter >= parameters)
            cursor.Fail("an automation names a parameter the event does not have");
        else if (automation.mTarget != SoundBankAutomation::eVolume && automation.mTarget != SoundBankAutomation::ePitch)
            cursor.Fail("an automation has an unknown target");
        else
            event->mAutomations.push_back(automation);
    }
}

// Writes fields in order into a byte vector.
class SoundBankSink {
public:
    explicit SoundBankSink(std::vector<uint8_t>* out) : mpOut(out) {}
    void Bytes(const void* data, size_t count) {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        mpOut->insert(mpOut->end(), bytes, bytes + count);
    }
    void U32(uint32_t v) {
        // The mirror of the cursor's U32, low byte first: 513 becomes 01 02 00 00.
        const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        Bytes(b, 4);
    }
    void U16(uint16_t v) {
        const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
        Bytes(b, 2);
    }
    void U8(uint8_t v) { Bytes(&v, 1); }
    void F32(float v) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        U32(bits);
    }

private:
    std::vector<uint8_t>* mpOut;
};

// The string table under construction: each text once.
class SoundBankStrings {
public:
    // Appends the text and its zero unless it is already there. In an empty table "bus:/a" gets
    // offset 0 and takes 7 bytes, the next new text gets 7, and "bus:/a" again gives 0. Offsets
    // stay valid while the table grows, as it is only appended to.
    uint32_t Offset(const std::string& text) {
        auto found = mOffsets.find(text);
        if (found != mOffsets.end())
            return found->second;
        // The cast could cut the offset only in a table beyond 4 GiB, and Write refuses such a
        // bank by its total size.
        const uint32_t offset = static_cast<uint32_t>(mTable.size());
        mTable.insert(mTable.end(), text.begin(), text.end());
        mTable.push_back('\0');
        mOffsets.emplace(text, offset);
        return offset;
    }
    uint32_t OptionalOffset(const std::string& text) {
        // An empty optional text reads back as empty through kNoString. A required one goes
        // through Offset, where an empty text is stored as a lone zero byte.
        return text.empty() ? SoundBankFormat::kNoString : Offset(text);
    }
    const std::vector<uint8_t>& Table() const { return mTable; }

private:
    std::vector<uint8_t> mTable;
    std::map<std::string, uint32_t> mOffsets;
};

}  // namespace

bool SoundBankFormat::HasMagic(const uint8_t* head, uint64_t size) {
    // The size is tested first, so head is not touched when fewer than 4 bytes exist.
    return size >= 4 && std::memcmp(head, kMagic, 4) == 0;
}

bool SoundBankFormat::Read(const uint8_t* data, uint64_t size, SoundBankData* pOut, std::string* pOutError) {
    *pOut = SoundBankData();
    SoundBankCursor cursor(data, size);
    uint8_t magic[4];
    cursor.Take(magic, 4, "the head");
    // The head is read to its end without an early return: after a wrong magic the later fields
    // come out as zeros and this message remains the one reported.
    if (!cursor.Failed() && std::memcmp(magic, kMagic, 4) != 0)
        cursor.Fail("the magic is not \"PHBK\"");
    const uint16_t version = cursor.U16("the head");
    if (!cursor.Failed() && version != kVersion)
        cursor.Fail("version " + std::to_string(version) + " is not read by this engine");
    cursor.U16("the head");
    const uint32_t tableSize = cursor.U32("the head");
    const uint32_t events = cursor.U32("the head");
    const uint32_t snapshots = cursor.U32("the head");
    const uint32_t buses = cursor.U32("the head");
    const uint32_t sounds = cursor.U32("the head");
    const uint32_t statedSize = cursor.U32("the head");
    if (!cursor.Failed() && statedSize != size)
        cursor.Fail("the file is " + std::to_string(size) + " bytes, its head says " + std::to_string(statedSize));
    const uint8_t* table = cursor.Span(tableSize, "the string table");
    // The result can be ignored, since a refusal is recorded in the cursor and keeps the four
    // loops below from starting. One record of each kind needs at least 56 + 24 + 24 + 12 = 116
    // bytes; lists and sound data come on top and are checked where they are met.
    SoundBankCountFits(cursor, uint64_t(events) * kEventSize + uint64_t(snapshots) * kSnapshotSize +
                                   uint64_t(buses) * kBusSize + uint64_t(sounds) * kSoundHeadSize,
                       1, size, "the records");
    for (uint32_t i = 0; i < events && !cursor.Failed(); ++i) {
        pOut->mEvents.emplace_back();
        // The event is filled in place; the pointer holds because mEvents does not grow during the
        // call.
        SoundBankReadEvent(cursor, table, tableSize, sounds, size, &pOut->mEvents.back());
    }
    for (uint32_t i = 0; i < snapshots && !cursor.Failed(); ++i) {
        SoundBankSnapshot snapshot;
        cursor.Take(snapshot.mGuid.mBytes, 16, "a snapshot");
        SoundBankString(cursor, table, tableSize, false, &snapshot.mPath, "a snapshot path");
        const uint32_t levels = cursor.U32("a snapshot");
        // Leaving the loop is enough, as the recorded fault also skips the bus and sound loops.
        if (!SoundBankCountFits(cursor, levels, 8, size, "a snapshot's bus levels"))
            break;
        for (uint32_t j = 0; j < levels && !cursor.Failed(); ++j) {
            std::pair<std::string, float> level;
            SoundBankString(cursor, table, tableSize, false, &level.first, "a snapshot's bus");
            level.second = cursor.F32("a snapshot");
            snapshot.mBusLevels.push_back(level);
        }
        pOut->mSnapshots.push_back(std::move(snapshot));
    }
    for (uint32_t i = 0; i < buses && !cursor.Failed(); ++i) {
        SoundBankBus bus;
        cursor.Take(bus.mGuid.mBytes, 16, "a bus");
        SoundBankString(cursor, table, tableSize, false, &bus.mPath, "a bus path");
        SoundBankString(cursor, table, tableSize, true, &bus.mParent, "a bus's parent");
        pOut->mBuses.push_back(std::move(bus));
    }
    for (uint32_t i = 0; i < sounds && !cursor.Failed(); ++i) {
        SoundBankSound sound;
        sound.mEncoding = cursor.U32("a sound");
        if (!cursor.Failed() && (sound.mEncoding < eWav || sound.mEncoding > eOpus))
            cursor.Fail("a sound has encoding " + std::to_string(sound.mEncoding));
        SoundBankString(cursor, table, tableSize, true, &sound.mName, "a sound's name");
        const uint32_t bytes = cursor.U32("a sound");
        // The bytes are copied, so the finished bank does not depend on the caller's data. The
        // null test matters because bytes can be nonzero when the span was refused.
        if (const uint8_t* span = cursor.Span(bytes, "a sound's data"))
            sound.mData.assign(span, span + bytes);
        pOut->mSounds.push_back(std::move(sound));
    }
    // Together with the stated size this accounts for the whole file: each byte belongs to the
    // head, the table or a record.
    if (!cursor.Failed() && cursor.Position() != size)
        cursor.Fail("bytes follow the last record");
    // Faults from all steps above surface here. The caller gets an empty bank rather than the part
    // read so far.
    if (cursor.Failed()) {
        if (pOutError != nullptr)
            *pOutError = cursor.Error();
        *pOut = SoundBankData();
        return false;
    }
    return true;
}

bool SoundBankFormat::Write(const SoundBankData& bank, std::vector<uint8_t>* pOut, std::string* pOutError) {
    auto fail = [pOutError](const std::string& error) {
        if (pOutError != nullptr)
            *pOutError = error;
        return false;
    };
    SoundBankStrings strings;
    std::vector<uint8_t> body;
    SoundBankSink sink(&body);
    for (const SoundBankEvent& event : bank.mEvents) {
        // The same rule as in SoundBankReadEvent, applied before the event is written.
        if (event.mSound != kNoSound && event.mSound >= bank.mSounds.size())
            return fail("event " + event.mPath + " names sound " + std::to_string(event.mSound) + " of " +
                        std::to_string(bank.mSounds.size()));
        // The counts are stored in 16 bits; a list of 65536 entries would otherwise be written as
        // 0.
        if (event.mUserProperties.size() > 0xFFFF || event.mParameters.size() > 0xFFFF || event.mMarkers.size() > 0xFFFF ||
            event.mAutomations.size() > 0xFFFF)
            return fail("event " + event.mPath + " has more than 65535 entries in a list");
        for (const SoundBankAutomation& automation : event.mAutomations) {
            if (automation.mParameter >= event.mParameters.size())
                return fail("event " + event.mPath + " automates parameter " + std::to_string(automation.mParameter) +
                            " of " + std::to_string(event.mParameters.size()));
        }
        // From here to the four list counts the fields add up to kEventSize, 56 bytes, in the
        // order SoundBankReadEvent takes them.
        sink.Bytes(event.mGuid.mBytes, 16);
        sink.U32(strings.Offset(event.mPath));
        sink.U32(strings.OptionalOffset(event.mBus));
        sink.U32(event.mSound);
        // A looping 3D event gives 1 | 2 = 3; the reader masks the same two bits.
        sink.U8(static_cast<uint8_t>((event.mbLooping ? 1 : 0) | (event.mb3D ? 2 : 0)));
        sink.U8(event.mStopBehaviour);
        sink.U16(0);
        sink.F32(event.mMinDistance);
        sink.F32(event.mMaxDistance);
        sink.U32(event.mLengthMs);
        sink.U32(event.mSustainMs);
        sink.U16(static_cast<uint16_t>(event.mUserProperties.size()));
        sink.U16(static_cast<uint16_t>(event.mParameters.size()));
        sink.U16(static_cast<uint16_t>(event.mMarkers.size()));
        sink.U16(static_cast<uint16_t>(event.mAutomations.size()));
        for (const auto& property : event.mUserProperties) {
            sink.U32(strings.Offset(property.first));
            sink.F32(property.second);
        }
        for (const SoundBankParameter& parameter : event.mParameters) {
            sink.U32(strings.Offset(parameter.mName));
            sink.F32(parameter.mMinimum);
            sink.F32(parameter.mMaximum);
            sink.F32(parameter.mDefault);
            // The flag byte and three reserved zeros, which bring the parameter entry to 20 bytes.
            const uint8_t tail[4] = {uint8_t(parameter.mbGameControlled ? 1 : 0), 0, 0, 0};
            sink.Bytes(tail, 4);
        }
        for (const SoundBankMarker& marker : event.mMarkers) {
            sink.U32(strings.Offset(marker.mName));
            sink.U32(marker.mPositionMs);
        }
        for (const SoundBankAutomation& automation : event.mAutomations) {
            sink.U16(automation.mParameter);
            sink.U8(automation.mTarget);
            sink.U8(0);
            sink.F32(automation.mAtMinimum);
            sink.F32(automation.mAtMaximum);
        }
    }
    for (const SoundBankSnapshot& snapshot : bank.mSnapshots) {
        sink.Bytes(snapshot.mGuid.mBytes, 16);
        sink.U32(strings.Offset(snapshot.mPath));
        // A count too large for 32 bits would also push the body past 4 GiB, so the total check
        // below refuses it.
        sink.U32(static_cast<uint32_t>(snapshot.mBusLevels.size()));
        for (const auto& level : snapshot.mBusLevels) {
            sink.U32(strings.Offset(level.first));
            sink.F32(level.second);
        }
    }
    for (const SoundBankBus& bus : bank.mBuses) {
        sink.Bytes(bus.mGuid.mBytes, 16);
        sink.U32(strings.Offset(bus.mPath));
        sink.U32(strings.OptionalOffset(bus.mParent));
    }
    for (const SoundBankSound& sound : bank.mSounds) {
        if (sound.mData.size() > 0xFFFFFFFFu)
            return fail("sound " + sound.mName + " is larger than 4 GiB");
        sink.U32(sound.mEncoding);
        sink.U32(strings.OptionalOffset(sound.mName));
        sink.U32(static_cast<uint32_t>(sound.mData.size()));
        sink.Bytes(sound.mData.data(), sound.mData.size());
    }
    // Can be computed only now, as the string table goes on growing until the last sound's name is
    // added.
    const uint64_t total = uint64_t(kHeadSize) + strings.Table().size() + body.size();
    if (total > 0xFFFFFFFFu)
        return fail("the bank is larger than 4 GiB");
    // The output is first touched here, so a failed write leaves its earlier content as it was.
    pOut->clear();
    SoundBankSink head(pOut);
    head.Bytes(kMagic, 4);
    head.U16(kVersion);
    head.U16(0);
    head.U32(static_cast<uint32_t>(strings.Table().size()));
    head.U32(static_cast<uint32_t>(bank.mEvents.size()));
    head.U32(static_cast<uint32_t>(bank.mSnapshots.size()));
    head.U32(static_cast<uint32_t>(bank.mBuses.size()));
    head.U32(static_cast<uint32_t>(bank.mSounds.size()));
    head.U32(static_cast<uint32_t>(total));
    head.Bytes(strings.Table().data(), strings.Table().size());
    head.Bytes(body.data(), body.size());
    return true;
}
