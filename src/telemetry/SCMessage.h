// The base of every record the server sends: its result fields, and what the record does once it
// has arrived.
#pragma once

#include "platform/json.h"
#include "telemetry/IMessage.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>

namespace telemetry {

class SCMessage : public IMessage {
  public:
    // Values the server puts into `status` and `message`; the client never compares with them.
    static constexpr int32_t SUCCESS = 0;
    static constexpr int32_t ERROR = 1;
    static constexpr const char* MESSAGE_SUCCESS = "Success";
    static constexpr const char* MESSAGE_ERROR = "Error";

    int32_t status = 0;
    OptionalString message;
    int64_t timeServer = 0;
    OptionalString localTimeString;

    ~SCMessage() override = default;

    // The record's type name, ": ", then `message`.
    virtual std::string ToString() const;
    // The record's effect, run once on each freshly decoded record.
    virtual void OnData() = 0;

    virtual std::string_view TypeName() const = 0;
    virtual nlohmann::json ToJson() const = 0;
    // Maps a received JSON object onto the record; false (with the reason) when a member cannot
    // become its field's type.
    virtual bool FromJson(const nlohmann::json& json, std::string* error) = 0;

    template <class V>
    void fields(V& v) {
        v("status", status);
        v("message", message);
        v("timeServer", timeServer);
        v("localTimeString", localTimeString);
    }
};

template <class Self>
class SCRecord : public SCMessage {
  public:
    std::string GetEvent() const override { return Self::kEvent; }
    std::string_view TypeName() const override { return Self::kTypeName; }
    nlohmann::json ToJson() const override {
        return engine::JsonUtility::ToJsonValue(static_cast<const Self&>(*this));
    }
    bool FromJson(const nlohmann::json& json, std::string* error) override {
        return engine::JsonUtility::FromJsonValue(json, static_cast<Self&>(*this), error);
    }
};

}  // namespace telemetry
