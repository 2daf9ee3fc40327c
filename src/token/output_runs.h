// Every fixed run of tokens the generators write, in one table: the derives' implementations and
// the cast function's body, written as text with the runtime names as macros so that each name is
// spelled once (runtime_paths.h). The runs share one text, which an output copies once. Each
// generator's runs stand together in the order it writes them, under the whole of what it
// generates, so that this file shows all of its fixed text. A changed text needs a new table
// (output_runs_table.h): `VELTO_BLESS=1 bash scripts/test.sh`, or the C++ tests alone with
// VELTO_BLESS=1 set, writes it.
#ifndef VELTO_TOKEN_OUTPUT_RUNS_H
#define VELTO_TOKEN_OUTPUT_RUNS_H

#include "token/run.h"
#include "token/runtime_paths.h"

// clang-format off

// The Velto derive, in the order it writes them. `<...>` is what the input gives, `[...]` what
// only some inputs get:
//
//   impl <impl generics> ::velto::Velto for <name><type generics> <where clause> {
//     type From = <field type>;
//     #[inline] fn velto(_from: &Self::From) -> &Self {
//       [if false { ::velto::__private::assert_trivial::<<trivial field type>>(); ... }]
//       #[cfg(debug_assertions)] {
//         #[allow(unused_imports)] use ::velto::__private::LayoutUnsized;
//         ::velto::__private::assert_layout::<Self, Self::From>("<name>",
//           ::velto::__private::Layout::<Self>::SIZE, ...::<Self::From>::SIZE,
//           ...::<Self>::ALIGN, ...::<Self::From>::ALIGN, );
//       }
//       { #[allow(unused_imports)] use ::velto::__private::SameLayoutUnsized;
//         let () = const {
//           ::velto::__private::assert_fits(::velto::__private::SameLayout::<Self, Self::From>::REFERENCE);
//           <the field pins below>
//         }; }
//       unsafe { &*(_from as *const Self::From as *const Self) }
//     }
//     #[inline] fn velto_mut(_from: &mut Self::From) -> &mut Self {
//       #[cfg(debug_assertions)] { ... as above ... }
//       if false { let _ = <Self as ::velto::Velto>::velto(_from); }
//       unsafe { &mut *(_from as *mut Self::From as *mut Self) }
//     }
//   }
//
// `velto_mut` mentions `velto` instead of repeating its checks: the compiler evaluates the
// constants of every function that a compiled one mentions, so they hold for both, each reported
// once.
#define VELTO_RUNS_VELTO(X) \
  X(kImpl, "impl") \
  X(kVeltoFor, VELTO_RT_VELTO_TRAIT " for") \
  X(kTypeFrom, "{ type " VELTO_RT_FROM " =") \
  X(kVeltoHead, "; # [ inline ] fn " VELTO_RT_VELTO " ( _from : & Self :: " VELTO_RT_FROM " ) -> & Self {") \
  X(kTrivialOpen, "if false {") \
  X(kAssertTrivial, VELTO_RT_ASSERT_TRIVIAL " :: <") \
  X(kAssertTrivialEnd, "> ( ) ;") \
  X(kClose, "}") \
  X(kLayoutHead, "# [ cfg ( debug_assertions ) ] { # [ allow ( unused_imports ) ] use " VELTO_RT_LAYOUT_UNSIZED " ; " VELTO_RT_ASSERT_LAYOUT " :: < Self , Self :: " VELTO_RT_FROM " > (") \
  X(kLayoutTail, ", " VELTO_RT_LAYOUT " :: < Self > :: " VELTO_RT_SIZE " , " VELTO_RT_LAYOUT " :: < Self :: " VELTO_RT_FROM " > :: " VELTO_RT_SIZE " , " VELTO_RT_LAYOUT " :: < Self > :: " VELTO_RT_ALIGN " , " VELTO_RT_LAYOUT " :: < Self :: " VELTO_RT_FROM " > :: " VELTO_RT_ALIGN " , ) ; }") \
  X(kSameLayout, "{ # [ allow ( unused_imports ) ] use " VELTO_RT_SAME_LAYOUT_UNSIZED " ; let ( ) = const { " VELTO_RT_ASSERT_FITS " ( " VELTO_RT_SAME_LAYOUT " :: < Self , Self :: " VELTO_RT_FROM " > :: " VELTO_RT_REFERENCE " ) ;") \
  X(kSameLayoutEnd, "} ; }") \
  X(kVeltoBody, "unsafe { & * ( _from as * const Self :: " VELTO_RT_FROM " as * const Self ) } }") \
  X(kVeltoMutHead, "# [ inline ] fn " VELTO_RT_VELTO_MUT " ( _from : & mut Self :: " VELTO_RT_FROM " ) -> & mut Self {") \
  X(kVeltoMutChecks, "if false { let _ = < Self as " VELTO_RT_VELTO_TRAIT " > :: " VELTO_RT_VELTO " ( _from ) ; }") \
  X(kVeltoMutBody, "unsafe { & mut * ( _from as * mut Self :: " VELTO_RT_FROM " as * mut Self ) } } }")

// The field pins, which both derives write (`velto` and `__static_assert` hold them): a closure
// that is only type-checked, so that the struct the compiler finally checks is the one the derive
// read, whatever an attribute macro below the derive made of it. An exhaustive pattern names every
// field, and the field cast from is compared through `&mut *mut`, which is invariant and coerces
// to no other pointer, so that neither an unsizing nor a lifetime can differ, with the type that
// the trait impl names, since only there does an elided trait object lifetime mean what it means
// in the struct (a function body infers it instead). Each trivial field's type is compared the
// same way and returned for `check_trivials`, evaluated at compile time, to check: the types it
// checks are the fields' own, even where a type macro expands differently each time it is
// written. That each is `Trivial` is checked here, once per derive, and not beside the checks that
// both functions of the `Velto` impl carry, which an incremental build would report for each:
//
//   ::velto::__private::check_trivials(|_self: &mut Self| {
//     let Self { <name>: _, ... } = _self;          (unnamed fields: let Self(_, ...) = _self;)
//     let _: &mut *mut Self::From = &mut &raw mut _self.<field>;                 (Velto)
//     ::velto::__private::custom_field::<Self, <field type>>(&mut &raw mut _self.<field>); (VeltoCustom)
//     (::velto::__private::trivial_field::<<its type>>(&mut &raw mut _self.<trivial field>), (..., ()))
//   });
#define VELTO_RUNS_PINS(X) \
  X(kPinOpen, VELTO_RT_CHECK_TRIVIALS " ( | _self : & mut Self | { let Self") \
  X(kPinIgnoreNamed, ": _ ,") \
  X(kPinIgnoreUnnamed, "_ ,") \
  X(kPinMatched, "= _self ;") \
  X(kPinVeltoField, "let _ : & mut * mut Self :: " VELTO_RT_FROM " = & mut & raw mut _self .") \
  X(kPinEnd, ";") \
  X(kPinCustomField, VELTO_RT_CUSTOM_FIELD " :: < Self ,") \
  X(kPinCustomFieldTail, "> ( & mut & raw mut _self .") \
  X(kPinCustomEnd, ") ;") \
  X(kPinTrivial, VELTO_RT_TRIVIAL_FIELD " :: <") \
  X(kPinTrivialTail, "> ( & mut & raw mut _self .") \
  X(kPinTrivialEnd, ") ,") \
  X(kPinClose, "} ) ;")

// The VeltoCustom derive, which also writes kAssertTrivialEnd above. Its checks call functions
// that stop the build at their caller, the derive, rather than inside velto:
//
//   const _: () = {
//     #[non_exhaustive] <visibility> struct VeltoCurrentCrate {}
//     unsafe impl <impl generics> ::velto::__private::VeltoCustom<<field type>>
//         for <name><type generics> <where clause> {
//       type CurrentCrate = VeltoCurrentCrate;
//       const __static_assert: () = {
//         [::velto::__private::check_trivial::<<trivial field type>>(); ...]
//         #[allow(unused_imports)] use ::velto::__private::CustomLayoutUnsized;
//         ::velto::__private::assert_fits(::velto::__private::CustomLayout::<Self, <field type>>::REFERENCE);
//         <the field pins above>
//       };
//       const __exact_layout: ::core::option::Option<bool> = {
//         let () = <Self as ::velto::__private::VeltoCustom<<field type>>>::__static_assert;
//         #[allow(unused_imports)] use ::velto::__private::CustomLayoutUnsized;
//         ::velto::__private::CustomLayout::<Self, <field type>>::EXACT
//       };
//
// `CustomLayout` holds the constants of `SameLayout` only where `Self: VeltoCustom<<field type>>`,
// so that each place the field type is written again is pinned to the impl's header, which
// `custom_field` pins to the field: a type macro that expands to another type each time cannot
// show the layout checks another field type.
//
// `__exact_layout` names `__static_assert` so that the compiler evaluates the checks of a struct
// without generic parameters under `cargo check` too: it evaluates every constant that a
// constant's initializer names, used or not.
//       fn __pin_field(_self: &mut Self, _pin: ::velto::__private::PinFn<<field type>>) {
//         _pin(&mut &raw mut _self.<field>);
//       }
//     }
//     impl <impl generics> ::velto::__private::OneVeltoCustom for <name><type generics> <where clause> {}
//   };
//
// `OneVeltoCustom` has no type parameter, so a struct gets at most one `VeltoCustom` impl: the
// pins above name the field type through `Self: VeltoCustom<<field type>>`, which a second impl
// of the same struct (a second derive, or a derive whose struct an attribute macro replaced by an
// alias of one that derives it too) could otherwise answer where a type macro expands to another
// type each time. Another crate's struct cannot stand there at all: the impl would be an orphan.
// `__pin_field` ties the field to this impl's own header without any other impl: the trait
// declares it with `PinFn<From>`, `fn(&mut *mut From)`, so the compiler holds the type the derive
// writes in its signature to the header's (invariant, no coercion), and its body to the field's;
// as a generic argument, a trait object's elided lifetime means there what it means in the field.
#define VELTO_RUNS_VELTO_CUSTOM(X) \
  X(kCustomHead, "const _ : ( ) = { # [ non_exhaustive ]") \
  X(kCustomMarker, "struct " VELTO_RT_MARKER_STRUCT " { } unsafe impl") \
  X(kCustomTrait, VELTO_RT_VELTO_CUSTOM_TRAIT " <") \
  X(kCustomFor, "> for") \
  X(kCustomBody, "{ type " VELTO_RT_CURRENT_CRATE_NAME " = " VELTO_RT_MARKER_STRUCT " ;") \
  X(kStaticAssert, "const " VELTO_RT_STATIC_ASSERT " : ( ) = {") \
  X(kCheckTrivial, VELTO_RT_CHECK_TRIVIAL " :: <") \
  X(kCustomSameLayout, "# [ allow ( unused_imports ) ] use " VELTO_RT_CUSTOM_LAYOUT_UNSIZED " ; " VELTO_RT_ASSERT_FITS " ( " VELTO_RT_CUSTOM_LAYOUT " :: < Self ,") \
  X(kCustomSameLayoutEnd, "> :: " VELTO_RT_REFERENCE " ) ;") \
  X(kCustomExactLayout, "const " VELTO_RT_EXACT_LAYOUT " : :: core :: option :: Option < bool > = { let ( ) = < Self as " VELTO_RT_VELTO_CUSTOM_TRAIT " <") \
  X(kCustomExactLayoutMid, "> > :: " VELTO_RT_STATIC_ASSERT " ; # [ allow ( unused_imports ) ] use " VELTO_RT_CUSTOM_LAYOUT_UNSIZED " ; " VELTO_RT_CUSTOM_LAYOUT " :: < Self ,") \
  X(kCustomExactLayoutEnd, "> :: " VELTO_RT_EXACT " } ;") \
  X(kStaticAssertEnd, "} ;") \
  X(kCustomPinHead, "fn " VELTO_RT_PIN_FIELD " ( _self : & mut Self , _pin : " VELTO_RT_PIN_FN " <") \
  X(kCustomPinMid, "> ) { _pin ( & mut & raw mut _self .") \
  X(kCustomPinEnd, ") ; }") \
  X(kCustomImplEnd, "}") \
  X(kCustomOnceFor, VELTO_RT_ONE_VELTO_CUSTOM " for") \
  X(kCustomEnd, "{ } } ;")

// The cast function: `#[inline]` unless the declaration has it, the declaration's signature, then
// the body. `<From>` and `<To>` are the argument's and the result's type, `<arg>` the argument;
// an argument whose type is not written as a reference takes the by-value lines instead:
//
//   [#[inline]] <signature> {
//     let _ = || { ::velto::__private::velto_custom::<<From>, <To>>(<arg>);
//     (by value: let _ = |<arg>: <From>| { ::velto::__private::velto_custom_by_value::<<From>, <To>>(<arg>);)
//     }; let _ = ::velto::__private::CurrentCrate::<<From>, <To>> {};
//     [#[allow(unused_unsafe)]] #[allow(clippy::transmute_ptr_to_ptr)]
//     unsafe { ::velto::__private::transmute::<<From>, <To>>(<arg>) }
//     (by value: unsafe { ::velto::__private::transmute_by_value::<<From>, <To>>(<arg>) })
//   }
#define VELTO_RUNS_CAST_FN(X) \
  X(kInline, "# [ inline ]") \
  X(kCheckHead, "{ let _ = || { " VELTO_RT_CAST_CHECK " :: <") \
  X(kByValueCheckOpen, "{ let _ = |") \
  X(kByValueColon, ":") \
  X(kByValueCheckHead, "| { " VELTO_RT_CAST_CHECK_BY_VALUE " :: <") \
  X(kTypeComma, ",") \
  X(kTypeEnd, ">") \
  X(kParenOpen, "(") \
  X(kParenClose, ")") \
  X(kCheckEnd, "; } ; let _ = " VELTO_RT_CURRENT_CRATE " :: <") \
  X(kMarkerEnd, "{ } ;") \
  X(kAllowUnusedUnsafe, "# [ allow ( unused_unsafe ) ]") \
  X(kAllowTransmute, "# [ allow ( clippy :: transmute_ptr_to_ptr ) ]") \
  X(kUnsafe, "unsafe") \
  X(kTransmuteHead, "{ " VELTO_RT_TRANSMUTE " :: <") \
  X(kTransmuteByValueHead, "{ " VELTO_RT_TRANSMUTE_BY_VALUE " :: <") \
  X(kBodyEnd, "} }")

#define VELTO_OUTPUT_RUNS(X) \
  VELTO_RUNS_VELTO(X) VELTO_RUNS_PINS(X) VELTO_RUNS_VELTO_CUSTOM(X) VELTO_RUNS_CAST_FN(X)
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

#include "token/output_runs_table.h"

// The entries themselves are defined once, in output_runs.cpp: a table this size costs each unit
// that compiles it about as much as a few hundred lines of code.
extern const velto_token kTokens[kTokenCount];
extern const uint8_t kGroups[kGroupCount];

#define VELTO_RUN_DEFINE(name, text)                                                    \
  inline constexpr RunView name{kTokens + kPlaces[name##_id][0], kPlaces[name##_id][1], \
                                kGroups + kPlaces[name##_id][2], kPlaces[name##_id][3], \
                                Str(kText, sizeof(kText) - 1)};
VELTO_OUTPUT_RUNS(VELTO_RUN_DEFINE)
#undef VELTO_RUN_DEFINE

} // namespace velto::runs

#endif
