// The base of every record the client sends: its creation stamp, its JSON form and the hand-off
// to the connection manager.
#pragma once

#include "platform/json.h"
#include "telemetry/IMessage.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace telemetry {

class CSMessage : public IMessage {
  public:
    // Milliseconds from 1970-01-01 00:00 to the device's local wall-clock time when the record
    // was made: ahead of UTC epoch time by the local UTC offset, as the server expects.
    int64_t clientTime = 0;

    CSMessage();
    ~CSMessage() override = default;

    // Hands the record to the connection manager, which emits it, queues it or drops it.
    void Send(bool isImportant);

    // The record's class name, as the log and the offline cache name it.
    virtual std::string_view TypeName() const = 0;
    // Every field, clientTime included, under its name.
    virtual nlohmann::json ToJson() const = 0;
    // Fills the fields from a JSON object (the offline cache reading itself back).
    virtual bool FromJson(const nlohmann::json& json, std::string* error) = 0;
    virtual std::unique_ptr<CSMessage> Clone() const = 0;
    // Only these records may wait in the offline cache; writing a queue with any other fails.
    virtual bool Persistable() const { return false; }

    template <class V>
    void fields(V& v) {
        v("clientTime", clientTime);
    }

  protected:
    CSMessage(const CSMessage&) = default;
    CSMessage& operator=(const CSMessage&) = default;
};

// The local wall-clock milliseconds that stamp a record, from the device's clock and zone.
int64_t LocalClientTimeNow();

// The per-record plumbing, written once: Self lists its fields (ending with CSMessage's) and
// names itself with kTypeName and kEvent.
template <class Self, bool kPersistable = false>
class CSRecord : public CSMessage {
  public:
    std::string GetEvent() const override { return Self::kEvent; }
    std::string_view TypeName() const override { return Self::kTypeName; }
    nlohmann::json ToJson() const override {
        return engine::JsonUtility::ToJsonValue(static_cast<const Self&>(*this));
    }
    bool FromJson(const nlohmann::json& json, std::string* error) override {
        return engine::JsonUtility::FromJsonValue(json, static_cast<Self&>(*this), error);
    }
    std::unique_ptr<CSMessage> Clone() const override {
        return std::make_unique<Self>(static_cast<const Self&>(*this));
    }
    bool Persistable() const override { return kPersistable; }
};

}  // namespace telemetry
