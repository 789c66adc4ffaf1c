// A setting given through its environment variable for one scope, as a player's run would get it:
// the settings are read again as it is set and again once it is gone.
#pragma once

#include "platform/settings.h"

#include <cstdlib>

namespace testing_support {

class ScopedSetting {
  public:
    // `name` is the variable (GAME_...); it is unset, not restored, at the end of the scope.
    ScopedSetting(const char* name, const char* value) : name_(name) {
        setenv(name, value, 1);
        engine::Settings::Shared().Reload();
    }
    ~ScopedSetting() {
        unsetenv(name_);
        engine::Settings::Shared().Reload();
    }
    ScopedSetting(const ScopedSetting&) = delete;
    ScopedSetting& operator=(const ScopedSetting&) = delete;

  private:
    const char* name_;
};

}  // namespace testing_support
