//! Making compiler output machine-independent, and showing how two outputs differ.

/// Replaces each `(from, to)` prefix in order, so a longer path must come before a path that
/// contains it; line endings become `\n` and the text ends in exactly one newline (none if empty).
pub fn normalize(text: &str, replacements: &[(String, String)]) -> String {
    let mut out = text.replace("\r\n", "\n");
    for (from, to) in replacements {
        if !from.is_empty() {
            out = out.replace(from.as_str(), to);
        }
    }
    let out = drop_thread_ids(&out);
    let out = hide_std_commit(&out);
    let out = hide_runtime_lines(&out);
    let trimmed = out.trim_end_matches('\n');
    if trimmed.is_empty() {
        String::new()
    } else {
        format!("{trimmed}\n")
    }
}

/// `thread 'main' (12345) panicked at` loses the id, which changes from run to run.
fn drop_thread_ids(text: &str) -> String {
    let mut out = String::with_capacity(text.len());
    for line in text.split_inclusive('\n') {
        let id = line.strip_prefix("thread '").and_then(|rest| {
            let name_end = rest.find("' (")? + "thread '".len() + 1;
            let digits = line[name_end..].strip_prefix(" (")?;
            let len = digits.find(')')?;
            (len > 0 && digits[..len].bytes().all(|b| b.is_ascii_digit()))
                .then_some((name_end, len + 3))
        });
        match id {
            Some((at, len)) => {
                out.push_str(&line[..at]);
                out.push_str(&line[at + len..]);
            }
            None => out.push_str(line),
        }
    }
    out
}

/// The standard library's sources show as `/rustc/<commit>/library/...` without the source
/// component installed; the commit changes with every toolchain.
fn hide_std_commit(text: &str) -> String {
    const LEAD: &str = "/rustc/";
    let mut out = String::with_capacity(text.len());
    let mut rest = text;
    while let Some(at) = rest.find(LEAD) {
        let after = &rest[at + LEAD.len()..];
        let hex = after.bytes().take_while(u8::is_ascii_hexdigit).count();
        out.push_str(&rest[..at]);
        if hex == 40 && after[hex..].starts_with('/') {
            out.push_str("$RUSTC");
            rest = &after[hex..];
        } else {
            out.push_str(LEAD);
            rest = after;
        }
    }
    out.push_str(rest);
    out
}

/// The runtime crate's sources, as the replacements write them.
const RUNTIME: &str = "$VELTO/";

/// Positions inside the runtime crate become `LL:CC`, and so do the line numbers in the gutter
/// of a snippet from it (the block under a `--> $VELTO/...` or `::: $VELTO/...` line), the way
/// the compiler's own test suites write them: an edit of the runtime then re-blesses nothing
/// unless the diagnostic itself changes. The gutter keeps its width, so a runtime line number
/// that gains a digit still widens every gutter of its diagnostic.
fn hide_runtime_lines(text: &str) -> String {
    let mut out = String::with_capacity(text.len());
    let mut in_runtime = false;
    for line in text.split_inclusive('\n') {
        let body = line.trim_start();
        if let Some(path) = body
            .strip_prefix("--> ")
            .or_else(|| body.strip_prefix("::: "))
        {
            in_runtime = path.starts_with(RUNTIME);
        } else if !is_gutter(body) {
            in_runtime = false;
        } else if in_runtime {
            if let Some(line) = hide_gutter_number(line) {
                out.push_str(&line);
                continue;
            }
        }
        out.push_str(&hide_runtime_positions(line));
    }
    out
}

/// A snippet line after its leading spaces: `12 | code`, `| marks`, `...` or `= note`.
fn is_gutter(body: &str) -> bool {
    let digits = body.bytes().take_while(u8::is_ascii_digit).count();
    let rest = body[digits..].trim_start_matches(' ');
    rest.starts_with('|') || body.starts_with("...")
}

/// `503 |     code` becomes ` LL |     code`: the number right-aligned in its own width.
fn hide_gutter_number(line: &str) -> Option<String> {
    let spaces = line.len() - line.trim_start_matches(' ').len();
    let digits = line[spaces..]
        .bytes()
        .take_while(u8::is_ascii_digit)
        .count();
    if digits == 0 || !line[spaces + digits..].starts_with(" |") {
        return None;
    }
    let width = spaces + digits;
    let mark = if width >= 2 { "LL" } else { "L" };
    Some(format!("{mark:>width$}{}", &line[width..]))
}

/// `$VELTO/src/x.rs:503:31` becomes `$VELTO/src/x.rs:LL:CC` (`:LL` alone without a column).
fn hide_runtime_positions(line: &str) -> String {
    let mut out = String::with_capacity(line.len());
    let mut rest = line;
    while let Some(at) = rest.find(RUNTIME) {
        let path_len = rest[at..]
            .find(|c: char| c == ':' || c.is_whitespace())
            .unwrap_or(rest.len() - at);
        out.push_str(&rest[..at + path_len]);
        rest = &rest[at + path_len..];
        for mark in ["LL", "CC"] {
            let digits = rest
                .strip_prefix(':')
                .map_or(0, |r| r.bytes().take_while(u8::is_ascii_digit).count());
            if digits == 0 {
                break;
            }
            out.push(':');
            out.push_str(mark);
            rest = &rest[1 + digits..];
        }
    }
    out.push_str(rest);
    out
}

#[derive(Debug, PartialEq, Eq)]
enum Edit<'a> {
    Same(&'a str),
    Removed(&'a str),
    Added(&'a str),
}

// Beyond this many cells the table would be large; such outputs are shown whole instead.
const MAX_CELLS: usize = 4_000_000;

fn edits<'a>(old: &[&'a str], new: &[&'a str]) -> Option<Vec<Edit<'a>>> {
    let (n, m) = (old.len(), new.len());
    if (n + 1).saturating_mul(m + 1) > MAX_CELLS {
        return None;
    }
    // lcs[i][j]: length of the longest common subsequence of old[i..] and new[j..].
    let width = m + 1;
    let mut lcs = vec![0u32; (n + 1) * width];
    for i in (0..n).rev() {
        for j in (0..m).rev() {
            lcs[i * width + j] = if old[i] == new[j] {
                lcs[(i + 1) * width + j + 1] + 1
            } else {
                lcs[(i + 1) * width + j].max(lcs[i * width + j + 1])
            };
        }
    }
    let (mut i, mut j) = (0, 0);
    let mut out = Vec::new();
    while i < n || j < m {
        if i < n && j < m && old[i] == new[j] {
            out.push(Edit::Same(old[i]));
            i += 1;
            j += 1;
        } else if i < n && (j == m || lcs[(i + 1) * width + j] >= lcs[i * width + j + 1]) {
            out.push(Edit::Removed(old[i]));
            i += 1;
        } else {
            out.push(Edit::Added(new[j]));
            j += 1;
        }
    }
    Some(out)
}

/// A line diff from `expected` to `actual` with `context` unchanged lines around each change:
/// `-` lines are expected but missing, `+` lines are produced but not expected.
pub fn diff(expected: &str, actual: &str, context: usize) -> String {
    let old: Vec<&str> = expected.lines().collect();
    let new: Vec<&str> = actual.lines().collect();
    let Some(edits) = edits(&old, &new) else {
        return format!("--- expected\n{expected}+++ actual\n{actual}");
    };
    let changed: Vec<bool> = edits.iter().map(|e| !matches!(e, Edit::Same(_))).collect();
    let near_change = |k: usize| {
        let lo = k.saturating_sub(context);
        let hi = (k + context + 1).min(edits.len());
        changed[lo..hi].iter().any(|&c| c)
    };
    let mut out = String::new();
    let mut skipped = false;
    for (k, edit) in edits.iter().enumerate() {
        if !near_change(k) {
            skipped = true;
            continue;
        }
        if skipped && !out.is_empty() {
            out.push_str("   ...\n");
        }
        skipped = false;
        let (mark, line) = match edit {
            Edit::Same(l) => (' ', l),
            Edit::Removed(l) => ('-', l),
            Edit::Added(l) => ('+', l),
        };
        out.push(mark);
        out.push(' ');
        out.push_str(line);
        out.push('\n');
    }
    out
}

#[cfg(test)]
mod tests {
    use super::*;

    #[test]
    fn normalize_replaces_paths_in_order_and_fixes_endings() {
        let reps = [
            ("/w/tests/e2e/cases/fail/".to_string(), "$DIR/".to_string()),
            ("/w/velto/".to_string(), "$VELTO/".to_string()),
            ("/w/".to_string(), "$ROOT/".to_string()),
        ];
        let text = "error\r\n --> /w/tests/e2e/cases/fail/a.rs:1:1\n --> /w/velto/src/lib.rs:2:3\n/w/x\n\n\n";
        assert_eq!(
            normalize(text, &reps),
            // The runtime's positions are hidden after the paths are replaced.
            "error\n --> $DIR/a.rs:1:1\n --> $VELTO/src/lib.rs:LL:CC\n$ROOT/x\n"
        );
        assert_eq!(normalize("\n\n", &reps), "");
        assert_eq!(normalize("no newline", &reps), "no newline\n");
        assert_eq!(normalize("x", &[(String::new(), "bad".into())]), "x\n");
    }

    #[test]
    fn normalize_hides_the_std_commit() {
        let hash = "59807616e1fa2540724bfbac14d7976d7e4a3860";
        let text = format!(
            " --> /rustc/{hash}/library/core/src/panic.rs:62:8\n/rustc/abc/x /rustc/{hash}"
        );
        assert_eq!(
            normalize(&text, &[]),
            format!(" --> $RUSTC/library/core/src/panic.rs:62:8\n/rustc/abc/x /rustc/{hash}\n")
        );
    }

    #[test]
    fn normalize_drops_thread_ids() {
        let cases = [
            (
                "thread 'main' (24085) panicked at $DIR/a.rs:8:5:\n",
                "thread 'main' panicked at $DIR/a.rs:8:5:\n",
            ),
            (
                "x\nthread 'worker 2' (7) panicked at",
                "x\nthread 'worker 2' panicked at\n",
            ),
            (
                "thread 'main' panicked at a.rs:1:1:\n",
                "thread 'main' panicked at a.rs:1:1:\n",
            ),
            (
                "thread 'main' (abc) panicked\n",
                "thread 'main' (abc) panicked\n",
            ),
            ("thread 'main' () panicked\n", "thread 'main' () panicked\n"),
            (
                "  thread 'main' (1) quoted\n",
                "  thread 'main' (1) quoted\n",
            ),
        ];
        for (text, want) in cases {
            assert_eq!(normalize(text, &[]), want, "{text:?}");
        }
    }

    #[test]
    fn normalize_hides_line_numbers_inside_the_runtime_only() {
        // (compiler output, what is pinned): the user's lines keep their numbers.
        let cases = [
            (
                "error[E0277]: a velto cast function cannot turn `&mut u32` into `&Wrapper`
   --> $DIR/mut_to_shared.rs:9:9
    |
  9 | fn cast(x: &mut u32) -> &Wrapper;
    |         ^ `&mut u32` cannot be cast to `&Wrapper`
    |
    = help: the trait `SameKind<&mut u32, &Wrapper>` is not implemented
note: required by a bound in `velto::__private::transmute`
   --> $VELTO/src/__private.rs:503:31
    |
501 | pub const unsafe fn transmute<From: Cast<To>, To>(from: From) -> To
    |                     --------- required by a bound in this function
...
503 |     <From as Cast<To>>::Kind: SameKind<From, To>,
    |                               ^^^^^^^^^^^^^^^^^^ required by this bound in `transmute`

error: aborting due to 1 previous error
",
                "error[E0277]: a velto cast function cannot turn `&mut u32` into `&Wrapper`
   --> $DIR/mut_to_shared.rs:9:9
    |
  9 | fn cast(x: &mut u32) -> &Wrapper;
    |         ^ `&mut u32` cannot be cast to `&Wrapper`
    |
    = help: the trait `SameKind<&mut u32, &Wrapper>` is not implemented
note: required by a bound in `velto::__private::transmute`
   --> $VELTO/src/__private.rs:LL:CC
    |
 LL | pub const unsafe fn transmute<From: Cast<To>, To>(from: From) -> To
    |                     --------- required by a bound in this function
...
 LL |     <From as Cast<To>>::Kind: SameKind<From, To>,
    |                               ^^^^^^^^^^^^^^^^^^ required by this bound in `transmute`

error: aborting due to 1 previous error
",
            ),
            // A runtime block inside the user's snippet, then the user's file again.
            (
                "  --> $DIR/a.rs:12:5
   |
12 |     x!();
   |     ---- in this macro invocation
   |
  ::: $VELTO/src/__private.rs:55:13
   |
55 | /             panic!(
...  |
60 | |     }
   | |_____^
  ::: $DIR/aux/b.rs:30:1
   |
30 | fn b() {}
",
                "  --> $DIR/a.rs:12:5
   |
12 |     x!();
   |     ---- in this macro invocation
   |
  ::: $VELTO/src/__private.rs:LL:CC
   |
LL | /             panic!(
...  |
LL | |     }
   | |_____^
  ::: $DIR/aux/b.rs:30:1
   |
30 | fn b() {}
",
            ),
            // Positions in running text; a path without a column; other files left alone.
            (
                "thread 'main' panicked at $VELTO/src/lib.rs:210:9:\n\
                 see $VELTO/src/lib.rs:7 and $DIR/a.rs:3:4, $VELTO/Cargo.toml\n",
                "thread 'main' panicked at $VELTO/src/lib.rs:LL:CC:\n\
                 see $VELTO/src/lib.rs:LL and $DIR/a.rs:3:4, $VELTO/Cargo.toml\n",
            ),
            // A one-digit gutter, and a numbered line that is no gutter after a runtime block.
            (
                " --> $VELTO/src/lib.rs:5:1\n  |\n5 | x\n12 apples | pears\n",
                " --> $VELTO/src/lib.rs:LL:CC\n  |\nL | x\n12 apples | pears\n",
            ),
        ];
        for (text, want) in cases {
            assert_eq!(normalize(text, &[]), want, "{text}");
            // The expected files go through the same normalisation, which must keep them.
            assert_eq!(normalize(want, &[]), want, "{want}");
        }
    }

    #[test]
    fn diff_marks_changed_lines_with_context() {
        let expected = "a\nb\nc\nd\ne\nf\ng\nh\n";
        let actual = "a\nB\nc\nd\ne\nf\ng\nh\nextra\n";
        assert_eq!(
            diff(expected, actual, 1),
            "  a\n- b\n+ B\n  c\n   ...\n  h\n+ extra\n"
        );
        assert_eq!(diff(expected, expected, 3), "");
    }

    #[test]
    fn diff_of_insertions_and_removals_keeps_common_lines() {
        let d = diff("one\ntwo\nthree\n", "zero\none\nthree\nfour\n", 5);
        assert_eq!(d, "+ zero\n  one\n- two\n  three\n+ four\n");
        assert_eq!(diff("", "x\n", 0), "+ x\n");
        assert_eq!(diff("x\n", "", 0), "- x\n");
    }
}
