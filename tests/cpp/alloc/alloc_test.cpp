// Allocation failure inside the core: for a few inputs of each entry function, every allocation
// of the call fails in turn (alone, and with all the later ones), and the entry must still answer
// with the internal error, then free everything it allocated.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "alloc/hooks.h"
#include "diag/error.h"
#include "support/flat.h"

namespace velto::test {
namespace {

enum class Entry { Velto, VeltoCustom, Attribute };

struct Case {
  Entry entry;
  const char* args; // the attribute's arguments
  const char* item;
  const char* outcome; // a piece of the normal answer
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.item; }

// Entries equal field by field, texts compared by content.
std::string differences(const velto_stream& got, const velto_stream& want) {
  if (got.len != want.len) return "length " + std::to_string(got.len) + " for " + std::to_string(want.len);
  for (size_t i = 0; i < got.len; ++i) {
    const velto_token &g = got.tokens[i], &w = want.tokens[i];
    std::string_view gt(got.text + g.text, g.len), wt(want.text + w.text, w.len);
    if (g.code != w.code || g.flag != w.flag || g.ch != w.ch || gt != wt || g.span != w.span ||
        g.span_open != w.span_open || g.span_close != w.span_close || g.match != w.match)
      return "entry " + std::to_string(i);
  }
  return {};
}

struct Answer {
  bool null = false;
  std::string text;
  std::string exact; // differences from the internal error's own rendering
  std::string fault;
  long allocations = 0;
  long leaked = 0;
};

Answer call(const Case& c, const Flat& args, const Flat& item, long fail_at, bool fail_rest) {
  velto_stream a = args.view(), i = item.view();
  watch(fail_at, fail_rest);
  velto_output* out = c.entry == Entry::Velto         ? velto_derive_velto(&i)
                      : c.entry == Entry::VeltoCustom ? velto_derive_velto_custom(&i)
                                                      : velto_velto_custom(&a, &i);
  Answer r;
  r.allocations = stop_watching();
  r.null = out == nullptr;
  if (out) {
    velto_stream got = velto_output_view(out);
    r.fault = answer_fault(got, i);
    r.text = answer_text(got);
    TokenStream internal;
    Error::at(kCallSite, "velto: internal error while expanding this macro").render(internal);
    r.exact = differences(got, internal.view());
  }
  velto_output_free(out); // frees what the call allocated, so the record must be empty after it
  r.leaked = live_allocations();
  return r;
}

class AllocationFailure : public ::testing::TestWithParam<Case> {};

TEST_P(AllocationFailure, EveryFailureGivesTheInternalError) {
  const Case& c = GetParam();
  Source args_src(c.args), item_src(c.item);
  ASSERT_TRUE(args_src.ok() && item_src.ok());
  Flat args(args_src, 1u << 20), item(item_src, 0);

  Answer normal = call(c, args, item, -1, false);
  ASSERT_FALSE(normal.null);
  EXPECT_EQ(normal.fault, "");
  EXPECT_NE(normal.text.find(c.outcome), std::string::npos) << normal.text;
  EXPECT_EQ(normal.leaked, 0);
  ASSERT_GT(normal.allocations, 0);

  for (bool fail_rest : {false, true}) {
    for (long k = 0; k < normal.allocations; ++k) {
      Answer a = call(c, args, item, k, fail_rest);
      SCOPED_TRACE("failing allocation " + std::to_string(k) + (fail_rest ? " and all later ones" : " alone"));
      ASSERT_FALSE(a.null);
      EXPECT_EQ(a.fault, "");
      EXPECT_EQ(a.text, kInternalText);
      EXPECT_EQ(a.exact, "");
      ASSERT_EQ(a.leaked, 0);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Entries, AllocationFailure,
    ::testing::Values(Case{Entry::Velto, "", "#[repr(transparent)] struct Name<'a, T: Copy>(&'a [T], PhantomData<T>);",
                           "Velto for"},
                      Case{Entry::Velto, "", "struct NoRepr(u8);", "requires #[repr(transparent)]"},
                      Case{Entry::Velto, "", "#[repr(C)] enum E { A }", "compile_error"},
                      Case{Entry::VeltoCustom, "",
                           "#[repr(C)] pub struct P<T> where T: Clone { f: T, #[trivial] m: () }", "VeltoCustom"},
                      Case{Entry::VeltoCustom, "", "struct Q { a: u8, b: u16 }", "requires #[repr(transparent)]"},
                      Case{Entry::Attribute, "", "pub const fn from_ref<'a>(s: &'a str) -> &'a Name;", "transmute"},
                      Case{Entry::Attribute, "", "fn pair(a: &A, b: &A) -> &B;", "single argument"},
                      Case{Entry::Attribute, "x", "fn f(x: &A) -> &B;", "unexpected token"}));

} // namespace
} // namespace velto::test
