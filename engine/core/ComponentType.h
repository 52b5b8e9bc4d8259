#pragma once
/// Component type ids: every component class gets a small number the first time it is registered
/// with the content registry, added by code or asked about, so the frame's component lookups
/// compare numbers instead of walking the class hierarchy at run time.
///
/// Each component keeps the id of its own (most derived) class and a row of answers for "is this
/// class a T?" shared by every component of that class. A final class is answered by comparing the
/// ids; any other by the row, whose entry is filled by one dynamic_cast the first time that pair of
/// classes is asked about.

#include <cstdint>
#include <typeinfo>

namespace engine {

using ComponentTypeId = uint32_t;

namespace detail {

/// Ids run from 1; 0 is "not known yet".
inline constexpr ComponentTypeId kMaxComponentTypes = 1024;

/// For each other class: -1 not asked yet, 0 no, 1 yes.
struct ComponentTypeRow {
    int8_t isA[kMaxComponentTypes];
};

/// The id of a class, given out on the first call for it (any thread; guarded).
ComponentTypeId ComponentTypeIdOf(const std::type_info& type);
/// The shared row of answers of the class with this id.
ComponentTypeRow& RowOf(ComponentTypeId id);

}  // namespace detail

/// The id of T.
template <class T>
ComponentTypeId TypeIdOf() {
    static const ComponentTypeId id = detail::ComponentTypeIdOf(typeid(T));
    return id;
}

}  // namespace engine
