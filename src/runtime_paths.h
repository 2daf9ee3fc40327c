// Names in the runtime crate `velto` that generated code refers to, always by absolute path.
#ifndef VELTO_RUNTIME_PATHS_H
#define VELTO_RUNTIME_PATHS_H

#include "base/str.h"

namespace velto::runtime {

inline constexpr Str kCrate = "velto";       // `::velto`
inline constexpr Str kPrivate = "__private"; // `::velto::__private`

// ::velto::Velto and its items
inline constexpr Str kVeltoTrait = "Velto";
inline constexpr Str kFrom = "From";
inline constexpr Str kVelto = "velto";
inline constexpr Str kVeltoMut = "velto_mut";

// ::velto::__private::*
inline constexpr Str kAssertTrivial = "assert_trivial";
inline constexpr Str kLayoutUnsized = "LayoutUnsized";
inline constexpr Str kLayout = "Layout";
inline constexpr Str kAssertLayout = "assert_layout";
inline constexpr Str kSize = "SIZE";
inline constexpr Str kAlign = "ALIGN";
inline constexpr Str kVeltoCustomTrait = "VeltoCustom";
inline constexpr Str kCurrentCrateType = "CurrentCrate"; // also the associated type
inline constexpr Str kStaticAssert = "__static_assert";
inline constexpr Str kCastCheck = "velto_custom";
inline constexpr Str kTransmute = "transmute";

// The marker struct the VeltoCustom derive declares beside its impl.
inline constexpr Str kMarkerStruct = "VeltoCurrentCrate";

} // namespace velto::runtime

#endif
