#pragma once
// A ballot: the choices the player is about to make, posted to the voting room. Each choice
// is a set of key/value texts ("id" names it); the first value given for a key stays.
#include <map>
#include <memory>
#include <string>
#include <vector>

class IKelNetBallotChoice {
public:
    virtual bool SetValue(const std::string& key, const std::string& value) = 0;
    virtual ~IKelNetBallotChoice() = default;
};

class CKelNetBallotChoice final : public IKelNetBallotChoice {
public:
    // False, keeping the earlier value, when the key is present already.
    bool SetValue(const std::string& key, const std::string& value) override;
    std::string GetValue(const std::string& key) const;
    const std::map<std::string, std::string>& GetValues() const { return mValues; }

private:
    std::map<std::string, std::string> mValues;
};

class IKelNetBallot {
public:
    virtual IKelNetBallotChoice* AddChoice() = 0;
    virtual ~IKelNetBallot() = default;
};

class CKelNetBallot final : public IKelNetBallot {
public:
    // Choices one ballot may hold; AddChoice gives null past it.
    static constexpr size_t kMaxChoices = 256;

    explicit CKelNetBallot(const std::string& id) : mId(id) {}
    IKelNetBallotChoice* AddChoice() override;
    std::string GetId() const { return mId; }
    const std::vector<std::unique_ptr<CKelNetBallotChoice>>& GetChoices() const { return mChoices; }

private:
    std::string mId;
    std::vector<std::unique_ptr<CKelNetBallotChoice>> mChoices;
};
