// The host's line for the player, kept until the menu takes it.
#include "platform/engine/HostNotice.h"

#include <utility>

namespace engine::HostNotice {
namespace {
std::string g_line;
}  // namespace

void Post(std::string line) {
    g_line = std::move(line);
}

std::string Take() {
    return std::exchange(g_line, std::string());
}

}  // namespace engine::HostNotice
