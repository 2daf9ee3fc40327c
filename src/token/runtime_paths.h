// Names in the runtime crate `velto` that generated code refers to, always by absolute path. The
// fixed runs of the generators are written with these macros, so that each name is spelled once.
#ifndef VELTO_TOKEN_RUNTIME_PATHS_H
#define VELTO_TOKEN_RUNTIME_PATHS_H

#define VELTO_RT_CRATE ":: velto"                // `::velto`
#define VELTO_RT_PRIVATE ":: velto :: __private" // `::velto::__private`

// ::velto::Velto and its items
#define VELTO_RT_VELTO_TRAIT VELTO_RT_CRATE " :: Velto"
#define VELTO_RT_FROM "From"
#define VELTO_RT_VELTO "velto"
#define VELTO_RT_VELTO_MUT "velto_mut"

// ::velto::__private::*
#define VELTO_RT_ASSERT_TRIVIAL VELTO_RT_PRIVATE " :: assert_trivial"
#define VELTO_RT_LAYOUT_UNSIZED VELTO_RT_PRIVATE " :: LayoutUnsized"
#define VELTO_RT_LAYOUT VELTO_RT_PRIVATE " :: Layout"
#define VELTO_RT_ASSERT_LAYOUT VELTO_RT_PRIVATE " :: assert_layout"
#define VELTO_RT_SIZE "SIZE"
#define VELTO_RT_ALIGN "ALIGN"
#define VELTO_RT_SAME_LAYOUT_UNSIZED VELTO_RT_PRIVATE " :: SameLayoutUnsized"
#define VELTO_RT_SAME_LAYOUT VELTO_RT_PRIVATE " :: SameLayout"
#define VELTO_RT_CUSTOM_LAYOUT_UNSIZED VELTO_RT_PRIVATE " :: CustomLayoutUnsized"
#define VELTO_RT_CUSTOM_LAYOUT VELTO_RT_PRIVATE " :: CustomLayout"
#define VELTO_RT_REFERENCE "REFERENCE"
#define VELTO_RT_EXACT "EXACT"
#define VELTO_RT_EXACT_LAYOUT "__exact_layout"
#define VELTO_RT_CUSTOM_FIELD VELTO_RT_PRIVATE " :: custom_field"
#define VELTO_RT_TRIVIAL_FIELD VELTO_RT_PRIVATE " :: trivial_field"
#define VELTO_RT_CHECK_TRIVIAL VELTO_RT_PRIVATE " :: check_trivial"
#define VELTO_RT_CHECK_TRIVIALS VELTO_RT_PRIVATE " :: check_trivials"
#define VELTO_RT_ASSERT_FITS VELTO_RT_PRIVATE " :: assert_fits"
#define VELTO_RT_VELTO_CUSTOM_TRAIT VELTO_RT_PRIVATE " :: VeltoCustom"
#define VELTO_RT_ONE_VELTO_CUSTOM VELTO_RT_PRIVATE " :: OneVeltoCustom"
#define VELTO_RT_CURRENT_CRATE_NAME "CurrentCrate" // the associated type
#define VELTO_RT_CURRENT_CRATE VELTO_RT_PRIVATE " :: " VELTO_RT_CURRENT_CRATE_NAME
#define VELTO_RT_STATIC_ASSERT "__static_assert"
#define VELTO_RT_PIN_FIELD "__pin_field"
#define VELTO_RT_PIN_FN VELTO_RT_PRIVATE " :: PinFn"
#define VELTO_RT_CAST_CHECK VELTO_RT_PRIVATE " :: velto_custom"
#define VELTO_RT_TRANSMUTE VELTO_RT_PRIVATE " :: transmute"
#define VELTO_RT_CAST_CHECK_BY_VALUE VELTO_RT_PRIVATE " :: velto_custom_by_value"
#define VELTO_RT_TRANSMUTE_BY_VALUE VELTO_RT_PRIVATE " :: transmute_by_value"

// The marker struct the VeltoCustom derive declares beside its impl.
#define VELTO_RT_MARKER_STRUCT "VeltoCurrentCrate"

#endif
