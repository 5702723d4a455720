#pragma once
// One audience member's web page in the voting room (a web client): its values by key, each
// with the origin that set it. Values that came with the room's connect message cannot be
// changed or removed; votes, feedback counters and local values can.
#include <cstdint>
#include <map>
#include <string>

enum KelNetValueOrigin : int32_t {
    KELNET_VALUE_ROOM = 0,      // from "cp_webclient_connect_room"
    KELNET_VALUE_VOTE = 1,      // from "cp_webclient_vote"
    KELNET_VALUE_FEEDBACK = 2,  // a feedback counter from "cp_webclient_feedback"
    KELNET_VALUE_LOCAL = 3,     // set through the interface
};

class IKelNetWebClient {
public:
    virtual std::string GetValue(const std::string& key) const = 0;
    // Null `value` removes the key.
    virtual bool SetValue(const std::string& key, const std::string* value) = 0;
    virtual bool RemoveValues(int32_t origin) = 0;
    virtual bool ResetFeedback() = 0;
    virtual ~IKelNetWebClient() = default;
};

class CKelNetWebClient final : public IKelNetWebClient {
public:
    // Values one web client may hold; further keys are refused.
    static constexpr size_t kMaxValues = 64;

    struct Entry {
        int32_t mOrigin = KELNET_VALUE_LOCAL;
        std::string mValue;
    };

    std::string GetValue(const std::string& key) const override;
    bool SetValue(const std::string& key, const std::string* value) override {
        return SetValue(key, value, KELNET_VALUE_LOCAL);
    }
    // With a value: refused for a key of origin room (and for a new key past kMaxValues);
    // otherwise the entry is replaced. Without: removes the key unless missing or of origin room.
    bool SetValue(const std::string& key, const std::string* value, int32_t origin);
    bool RemoveValues(int32_t origin) override;
    bool ResetFeedback() override;
    // The origin of `key`, or -1 when it is missing.
    int32_t GetOrigin(const std::string& key) const;
    const std::map<std::string, Entry>& GetValues() const { return mValues; }

private:
    std::map<std::string, Entry> mValues;
};
