#pragma once
// Sequential reads and writes over a positionless stream: the cursor remembers the position
// and advances it by what each transfer moved. Fixed-size fields are read with their exact
// byte count; a short transfer still answers true, so callers compare the count they asked for.
#include <cstdint>

#include "core/base/Ptr.h"
#include "core/text/String.h"

class DataStream;
class JobWorker;

class DataStreamCursor {
public:
    // Length-prefixed strings longer than this are refused.
    static constexpr uint32_t kMaxStringLength = 65536;

    DataStreamCursor(const Ptr<DataStream>& stream, uint64_t position = 0, JobWorker* callingWorker = nullptr);

    // Reads `count` bytes at the position. True when the stream answered true: the position
    // then advances by the bytes read, which *pOutDone receives. On false nothing changes.
    bool Read(void* buffer, uint64_t count, uint64_t* pOutDone = nullptr);
    bool Write(const void* buffer, uint64_t count, uint64_t* pOutDone = nullptr);
    // Reads exactly sizeof(value) bytes as a little-endian value; false on a failed or short
    // read (the position still advances by what was read).
    bool ReadU32(uint32_t* pOut);
    bool ReadU64(uint64_t* pOut);
    bool WriteU32(uint32_t value);
    bool WriteU64(uint64_t value);
    // A 32-bit length (at most kMaxStringLength) and that many bytes of text into `out`;
    // false, leaving `out` unchanged, when either is short or the length is too large.
    bool ReadString(String& out);

    uint64_t GetPosition() const { return mPosition; }
    void SetPosition(uint64_t position) { mPosition = position; }
    const Ptr<DataStream>& GetStream() const { return mpStream; }

private:
    Ptr<DataStream> mpStream;
    JobWorker* mpCallingWorker;
    uint64_t mPosition;
};
