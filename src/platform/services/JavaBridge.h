// The bridge to the Android side of the app: create an instance of a Java class by its full
// name, call a static method of it that returns a string, release the instance. Calls are
// synchronous, on the frame-loop thread; where there is no Java (a desktop) every call fails.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace services {

class JavaBridge {
  public:
    // 0 is no instance.
    using Instance = uint64_t;

    virtual ~JavaBridge() = default;

    // A new instance of the class, made with no constructor arguments; 0 with the failure's full
    // text (the Java exception and its message) in `error`.
    virtual Instance Create(const std::string& className, std::string& error) = 0;
    // Calls the static method of the instance's class with no arguments. False with the failure's
    // full text in `error`; otherwise `result` holds the string, or none for a Java null.
    virtual bool CallStaticString(Instance instance, const std::string& method,
                                  std::optional<std::string>& result, std::string& error) = 0;
    // Lets the instance go; 0 and unknown instances are ignored.
    virtual void Release(Instance instance) = 0;
};

}  // namespace services
