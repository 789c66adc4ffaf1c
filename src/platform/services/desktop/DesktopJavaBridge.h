// A desktop has no Java: every bridge call fails, as the callers' failure paths expect.
#pragma once

#include "platform/services/JavaBridge.h"

namespace services::desktop {

class DesktopJavaBridge final : public JavaBridge {
  public:
    Instance Create(const std::string& className, std::string& error) override {
        error = "java.lang.UnsupportedOperationException: there is no Java runtime on the "
                "desktop; cannot create " +
                className;
        return 0;
    }
    bool CallStaticString(Instance, const std::string& method, std::optional<std::string>&,
                          std::string& error) override {
        error = "java.lang.UnsupportedOperationException: there is no Java runtime on the "
                "desktop; cannot call " +
                method;
        return false;
    }
    void Release(Instance) override {}
};

}  // namespace services::desktop
