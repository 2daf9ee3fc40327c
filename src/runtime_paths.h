// Names in the runtime crate `velto` that generated code refers to, always by absolute path.
#ifndef VELTO_RUNTIME_PATHS_H
#define VELTO_RUNTIME_PATHS_H

#include <string_view>

namespace velto::runtime {

inline constexpr std::string_view kCrate = "velto";       // `::velto`
inline constexpr std::string_view kPrivate = "__private"; // `::velto::__private`
inline constexpr std::string_view kCore = "core";         // `::core`

// ::velto::Velto and its items
inline constexpr std::string_view kVeltoTrait = "Velto";
inline constexpr std::string_view kFrom = "From";
inline constexpr std::string_view kVelto = "velto";
inline constexpr std::string_view kVeltoMut = "velto_mut";

// ::velto::__private::*
inline constexpr std::string_view kAssertTrivial = "assert_trivial";
inline constexpr std::string_view kLayoutUnsized = "LayoutUnsized";
inline constexpr std::string_view kLayout = "Layout";
inline constexpr std::string_view kAssertLayout = "assert_layout";
inline constexpr std::string_view kSize = "SIZE";
inline constexpr std::string_view kAlign = "ALIGN";
inline constexpr std::string_view kVeltoCustomTrait = "VeltoCustom";
inline constexpr std::string_view kCurrentCrateType = "CurrentCrate"; // also the associated type
inline constexpr std::string_view kStaticAssert = "__static_assert";
inline constexpr std::string_view kCastCheck = "velto_custom";
inline constexpr std::string_view kTransmute = "transmute";

// The marker struct the VeltoCustom derive declares beside its impl.
inline constexpr std::string_view kMarkerStruct = "VeltoCurrentCrate";

} // namespace velto::runtime

#endif
