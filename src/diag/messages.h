// Every text the user reads: the library's own messages and the wording of the syntax-tree
// service's parse failures (pieces that the parser completes with what it expected or found).
#ifndef VELTO_DIAG_MESSAGES_H
#define VELTO_DIAG_MESSAGES_H

#include "base/str.h"

// The internal error, also spelled out in the constant answer of entry.cpp.
#define VELTO_MSG_INTERNAL "velto: internal error while expanding this macro"

namespace velto::msg {

inline constexpr Str kInternal = VELTO_MSG_INTERNAL;

// --- the derives ---
inline constexpr Str kReprRequires = "Velto trait requires #[repr(transparent)]";
inline constexpr Str kReprAligned = "aligned repr on struct that implements Velto is not supported";
inline constexpr Str kReprUnrecognized = "unrecognized repr on struct that implements Velto";
inline constexpr Str kReprNeedsList = "expected attribute arguments in parentheses: "; // then the form
inline constexpr Str kReprNeedsParens = "expected parentheses: ";                      // then the form
inline constexpr Str kReprForm = "#[repr(...)]";
inline constexpr Str kReprInnerForm = "#![repr(...)]";
inline constexpr Str kUnitStruct = "Velto does not support unit structs";
inline constexpr Str kEnum = "Velto does not support enums";
inline constexpr Str kUnion = "Velto does not support unions";
inline constexpr Str kSingleField = "Velto requires a struct with a single field";
inline constexpr Str kReservedName =
    "the name `VeltoCurrentCrate` is reserved by velto: the VeltoCustom derive declares its own item of that name "
    "beside the impl; rename this one";
inline constexpr Str kUnsafeField =
    "Velto does not support unsafe fields: a cast would bypass the invariant the field upholds";
inline constexpr Str kVeltoUnknown = "unknown velto attribute, expected `crate`";
inline constexpr Str kVeltoDuplicate = "duplicate velto attribute `crate`";
inline constexpr Str kVeltoForm = "#[velto(...)]";
inline constexpr Str kVeltoInnerForm = "#![velto(...)]";

// --- the crate path, `crate = <value>` in the derives' `velto` attribute and in `velto_custom` ---
inline constexpr Str kCrateValue = "expected a path or a string literal holding one";
inline constexpr Str kCratePathString = "expected a path";

// --- the cast-function attribute ---
inline constexpr Str kFnSingleArgument = "velto_custom function is required to have a single argument";

// --- parse failures ---
inline constexpr Str kExpected = "expected ";
inline constexpr Str kEndExpected = "unexpected end of input, expected ";
inline constexpr Str kExpectedQuoted = "expected `";
inline constexpr Str kEndExpectedQuoted = "unexpected end of input, expected `";
inline constexpr Str kFoundKeyword = "expected identifier, found keyword `";
inline constexpr Str kEndExpectedTree = "unexpected end of input, expected token tree";
inline constexpr Str kUnexpectedToken = "unexpected token";
inline constexpr Str kUnexpectedTokenExpected = "unexpected token, expected ";
inline constexpr Str kUnexpectedEnd = "unexpected end of input";
inline constexpr Str kTooDeep = "nesting too deep: velto reads at most 256 levels of nested types and expressions";
inline constexpr Str kInnerAttribute = "inner attributes are not allowed here";
inline constexpr Str kAttributeArguments = "unexpected token in attribute";
inline constexpr Str kOneOf = "one of: ";
inline constexpr Str kOr = " or ";
inline constexpr Str kListSeparator = ", ";

// What a step expected, shown after "expected ".
inline constexpr Str kIdentifier = "identifier";
inline constexpr Str kLifetime = "lifetime";
inline constexpr Str kLiteral = "literal";
inline constexpr Str kType = "type";
inline constexpr Str kTraitBound = "trait bound";
inline constexpr Str kExpression = "expression";
inline constexpr Str kPathSegment = "path segment after `::`";
inline constexpr Str kIn = "`in`";
inline constexpr Str kWhere = "`where`";
inline constexpr Str kParentheses = "parentheses";
inline constexpr Str kCurlyBraces = "curly braces";
inline constexpr Str kSquareBrackets = "square brackets";
inline constexpr Str kInvisibleGroup = "invisible group";
inline constexpr Str kCloseParen = "`)`";
inline constexpr Str kCloseBrace = "`}`";
inline constexpr Str kCloseBracket = "`]`";

} // namespace velto::msg

#endif
