// Type questions the telemetry's map decoding asks of field types.
#pragma once

#include "platform/json.h"

#include <type_traits>
#include <vector>

namespace telemetry::Extension {

// True for a list (std::vector of anything); false for every other type, fixed arrays included.
template <class T>
constexpr bool IsGenericList() {
    return engine::fields_detail::IsVector<std::remove_cv_t<T>>::value;
}

// The same question of a field type known only at run time.
inline bool IsGenericList(const engine::TypeInfo& type) {
    return type.kind == engine::FieldKind::List;
}

}  // namespace telemetry::Extension
