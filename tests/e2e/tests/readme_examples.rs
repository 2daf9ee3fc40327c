//! Every Rust example of `velto/README.md` is compiled and run: each ` ```rust ` block stands, line
//! for line, in a pass case under `cases/pass/docs/`, which `cargo test -p velto_e2e` compiles
//! and runs. Lines are compared without their indentation, so that a case may wrap an example's
//! statements in `fn main`.

use std::path::{Path, PathBuf};

/// The ` ```rust ` blocks of a Markdown text: the line number of each opening fence and the
/// block's lines.
fn rust_blocks(markdown: &str) -> Vec<(usize, Vec<&str>)> {
    let mut blocks = Vec::new();
    let mut open: Option<(usize, Vec<&str>)> = None;
    for (index, line) in markdown.lines().enumerate() {
        match open.take() {
            Some(block) if line.trim_end() == "```" => blocks.push(block),
            Some((start, mut lines)) => {
                lines.push(line);
                open = Some((start, lines));
            }
            None if line.trim_end() == "```rust" => open = Some((index + 1, Vec::new())),
            None => {}
        }
    }
    assert!(open.is_none(), "a ```rust block is not closed");
    blocks
}

/// Whether `needle` occurs in `haystack` as consecutive lines, indentation and trailing spaces
/// aside.
fn contains_lines(haystack: &str, needle: &[&str]) -> bool {
    let hay: Vec<&str> = haystack.lines().map(str::trim).collect();
    let needle: Vec<&str> = needle.iter().map(|l| l.trim()).collect();
    !needle.is_empty() && hay.windows(needle.len()).any(|w| w == needle.as_slice())
}

fn docs_cases() -> Vec<(PathBuf, String)> {
    let dir = Path::new(env!("CARGO_MANIFEST_DIR")).join("cases/pass/docs");
    let mut cases: Vec<_> = std::fs::read_dir(&dir)
        .unwrap_or_else(|e| panic!("{}: {e}", dir.display()))
        .map(|entry| entry.unwrap().path())
        .filter(|path| path.extension().is_some_and(|e| e == "rs"))
        .map(|path| {
            let text = std::fs::read_to_string(&path).unwrap();
            (path, text)
        })
        .collect();
    cases.sort();
    cases
}

#[test]
fn every_readme_example_is_a_pass_case() {
    let path = Path::new(env!("CARGO_MANIFEST_DIR")).join("../../velto/README.md");
    let readme = std::fs::read_to_string(&path).unwrap();
    let blocks = rust_blocks(&readme);
    assert!(!blocks.is_empty(), "no ```rust block in {}", path.display());
    let cases = docs_cases();
    let missing: Vec<String> = blocks
        .iter()
        .filter(|(_, lines)| !cases.iter().any(|(_, text)| contains_lines(text, lines)))
        .map(|(line, lines)| format!("  README.md:{line}: {}", lines.first().unwrap_or(&"")))
        .collect();
    assert!(
        missing.is_empty(),
        "README examples that no case under cases/pass/docs/ holds as written (copy the block \
         into a case, or the case's change back into the README):\n{}",
        missing.join("\n")
    );
}

#[test]
fn blocks_and_lines_are_found_exactly() {
    let markdown = "text\n```rust\nfn a() {}\n    let x = 1;\n```\n```text\nnot rust\n```\n\
                    ```rust\n\n```\n";
    let blocks = rust_blocks(markdown);
    assert_eq!(
        blocks,
        vec![(2, vec!["fn a() {}", "    let x = 1;"]), (9, vec![""])]
    );
    let case = "//! header\nfn main() {\n    fn a() {}\n        let x = 1;\n}\n";
    assert!(contains_lines(case, &blocks[0].1));
    // One changed token, a missing line or lines out of order are not the example.
    assert!(!contains_lines(case, &["fn a() {}", "let x = 2;"]));
    assert!(!contains_lines(case, &["fn a() {}", "}"]));
    assert!(!contains_lines(case, &["let x = 1;", "fn a() {}"]));
    assert!(!contains_lines(case, &[]));
}
