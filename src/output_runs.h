// Every fixed run of tokens the generators write, in one table: the derives' implementations and
// the cast function's body, written as text with the runtime names as macros so that each name is
// spelled once (runtime_paths.h). The runs share one text, which an output copies once.
#ifndef VELTO_OUTPUT_RUNS_H
#define VELTO_OUTPUT_RUNS_H

#include "runtime_paths.h"
#include "token/run.h"

// clang-format off
#define VELTO_OUTPUT_RUNS(X) \
  X(kImpl, "impl") \
  X(kVeltoFor, VELTO_RT_VELTO_TRAIT " for") \
  X(kTypeFrom, "{ type " VELTO_RT_FROM " =") \
  X(kVeltoHead, "; # [ inline ] fn " VELTO_RT_VELTO " ( _from : & Self :: " VELTO_RT_FROM " ) -> & Self {") \
  X(kVeltoMutHead, "# [ inline ] fn " VELTO_RT_VELTO_MUT " ( _from : & mut Self :: " VELTO_RT_FROM " ) -> & mut Self {") \
  X(kTrivialOpen, "if false {") \
  X(kAssertTrivial, VELTO_RT_ASSERT_TRIVIAL " :: <") \
  X(kAssertTrivialEnd, "> ( ) ;") \
  X(kClose, "}") \
  X(kLayoutHead, "# [ cfg ( debug_assertions ) ] { # [ allow ( unused_imports ) ] use " VELTO_RT_LAYOUT_UNSIZED " ; " VELTO_RT_ASSERT_LAYOUT " :: < Self , Self :: " VELTO_RT_FROM " > (") \
  X(kLayoutTail, ", " VELTO_RT_LAYOUT " :: < Self > :: " VELTO_RT_SIZE " , " VELTO_RT_LAYOUT " :: < Self :: " VELTO_RT_FROM " > :: " VELTO_RT_SIZE " , " VELTO_RT_LAYOUT " :: < Self > :: " VELTO_RT_ALIGN " , " VELTO_RT_LAYOUT " :: < Self :: " VELTO_RT_FROM " > :: " VELTO_RT_ALIGN " , _from , ) ; }") \
  X(kVeltoBody, "unsafe { & * ( _from as * const Self :: " VELTO_RT_FROM " as * const Self ) } }") \
  X(kVeltoMutBody, "unsafe { & mut * ( _from as * mut Self :: " VELTO_RT_FROM " as * mut Self ) } } }") \
  X(kCustomHead, "const _ : ( ) = { # [ non_exhaustive ]") \
  X(kCustomMarker, "struct " VELTO_RT_MARKER_STRUCT " { } unsafe impl") \
  X(kCustomTrait, VELTO_RT_VELTO_CUSTOM_TRAIT " <") \
  X(kCustomFor, "> for") \
  X(kCustomBody, "{ type " VELTO_RT_CURRENT_CRATE_NAME " = " VELTO_RT_MARKER_STRUCT " ;") \
  X(kStaticAssert, "const " VELTO_RT_STATIC_ASSERT " : ( ) = {") \
  X(kStaticAssertEnd, "} ;") \
  X(kCustomEnd, "} } ;") \
  X(kInline, "# [ inline ]") \
  X(kCheckHead, "{ let _ = || { " VELTO_RT_CAST_CHECK " :: <") \
  X(kCheckEnd, "; } ; let _ = " VELTO_RT_CURRENT_CRATE " :: <") \
  X(kMarkerEnd, "{ } ;") \
  X(kAllowUnusedUnsafe, "# [ allow ( unused_unsafe ) ]") \
  X(kAllowTransmute, "# [ allow ( clippy :: transmute_ptr_to_ptr ) ]") \
  X(kUnsafe, "unsafe") \
  X(kTransmuteHead, "{ " VELTO_RT_TRANSMUTE " :: <") \
  X(kByValueCheckOpen, "{ let _ = |") \
  X(kByValueColon, ":") \
  X(kByValueCheckHead, "| { " VELTO_RT_CAST_CHECK_BY_VALUE " :: <") \
  X(kTransmuteByValueHead, "{ " VELTO_RT_TRANSMUTE_BY_VALUE " :: <") \
  X(kTypeComma, ",") \
  X(kTypeEnd, ">") \
  X(kBodyEnd, "} }") \
  X(kParenOpen, "(") \
  X(kParenClose, ")")
// clang-format on

namespace velto::runs {

#define VELTO_RUN_ID(name, text) name##_id,
enum : uint32_t { VELTO_OUTPUT_RUNS(VELTO_RUN_ID) kRunCount };
#undef VELTO_RUN_ID

#define VELTO_RUN_TEXT(name, text) text,
inline constexpr const char* kTexts[] = {VELTO_OUTPUT_RUNS(VELTO_RUN_TEXT)};
#undef VELTO_RUN_TEXT

// Every text in a row, one literal: no character of it is read while compiling.
#define VELTO_RUN_JOINED(name, text) text
inline constexpr char kText[] = VELTO_OUTPUT_RUNS(VELTO_RUN_JOINED);
#undef VELTO_RUN_JOINED

#include "output_runs_table.h"

#define VELTO_RUN_DEFINE(name, text)                                                    \
  inline constexpr RunView name{kTokens + kPlaces[name##_id][0], kPlaces[name##_id][1], \
                                kGroups + kPlaces[name##_id][2], kPlaces[name##_id][3], \
                                Str(kText, sizeof(kText) - 1)};
VELTO_OUTPUT_RUNS(VELTO_RUN_DEFINE)
#undef VELTO_RUN_DEFINE

} // namespace velto::runs

#endif
