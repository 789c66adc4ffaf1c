// What every telemetry record is: something that names the event it travels as.
#pragma once

#include <optional>
#include <string>

namespace telemetry {

// A text field that may be without a value; it crosses the wire as JSON null then.
using OptionalString = std::optional<std::string>;

class IMessage {
  public:
    virtual ~IMessage() = default;
    virtual std::string GetEvent() const = 0;
};

}  // namespace telemetry
