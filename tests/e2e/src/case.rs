//! Finding the cases and reading their `//@` headers.

use std::fs;
use std::path::{Path, PathBuf};

/// Directories of this name hold auxiliary crates, not cases.
pub const AUX_DIR: &str = "aux";

#[derive(Debug, Clone, Copy, PartialEq, Eq)]
pub enum Kind {
    /// Compiles cleanly (under clippy when available, `-D warnings`) and runs to exit code 0.
    Pass,
    /// Compiles cleanly, and the program panics.
    RunFail,
    /// Fails to compile.
    Fail,
}

#[derive(Debug, Clone, Copy, PartialEq, Eq)]
pub enum Profile {
    /// The compiler's default: no optimisation, debug assertions on.
    Default,
    Debug,
    Release,
}

impl Profile {
    pub fn flags(self) -> &'static [&'static str] {
        match self {
            Profile::Default => &[],
            Profile::Debug => &["-Copt-level=0", "-Cdebug-assertions=on"],
            Profile::Release => &["-Copt-level=3", "-Cdebug-assertions=off"],
        }
    }
}

#[derive(Debug, Clone, PartialEq, Eq)]
pub struct Headers {
    pub edition: String,
    pub profile: Profile,
    pub run_fail: bool,
    /// File names under the case's `aux/` directory.
    pub aux: Vec<String>,
    pub compile_flags: Vec<String>,
    /// An auxiliary crate that is a procedural-macro library (`//@ proc-macro`).
    pub proc_macro: bool,
    /// The name the runtime crate is passed under (`//@ velto-extern: vt`), `None` for not at all
    /// (`//@ velto-extern: none`, for a crate that reaches it only through another one).
    pub velto_extern: Option<String>,
}

pub const EDITIONS: [&str; 4] = ["2015", "2018", "2021", "2024"];

/// Reads every `//@ name` or `//@ name: value` line. Unknown names are errors so that a typo does
/// not silently change what a case checks.
pub fn parse_headers(source: &str) -> Result<Headers, String> {
    let mut h = Headers {
        edition: "2021".into(),
        profile: Profile::Default,
        run_fail: false,
        aux: Vec::new(),
        compile_flags: Vec::new(),
        proc_macro: false,
        velto_extern: Some("velto".into()),
    };
    let mut edition_seen = false;
    let mut velto_extern_seen = false;
    for (number, line) in source.lines().enumerate() {
        let Some(rest) = line.trim_start().strip_prefix("//@") else {
            continue;
        };
        let at = |msg: String| format!("line {}: {msg}", number + 1);
        let (name, value) = match rest.split_once(':') {
            Some((name, value)) => (name.trim(), Some(value.trim())),
            None => (rest.trim(), None),
        };
        match (name, value) {
            ("edition", Some(v)) => {
                if !EDITIONS.contains(&v) {
                    return Err(at(format!(
                        "unknown edition `{v}` (one of {})",
                        EDITIONS.join(", ")
                    )));
                }
                if edition_seen {
                    return Err(at("edition given twice".into()));
                }
                edition_seen = true;
                h.edition = v.into();
            }
            ("release" | "debug", None) => {
                if h.profile != Profile::Default {
                    return Err(at("only one of `//@ release` and `//@ debug`".into()));
                }
                h.profile = if name == "release" {
                    Profile::Release
                } else {
                    Profile::Debug
                };
            }
            ("run-fail", None) => h.run_fail = true,
            ("proc-macro", None) => h.proc_macro = true,
            ("aux", Some(v)) if v.ends_with(".rs") && !v.contains(['/', '\\']) => {
                h.aux.push(v.into())
            }
            ("aux", Some(v)) => {
                return Err(at(format!(
                    "`{v}`: expected a file name `name.rs` under `{AUX_DIR}/`"
                )))
            }
            ("velto-extern", Some(v)) => {
                let identifier = v.starts_with(|c: char| c.is_ascii_alphabetic() || c == '_')
                    && v.chars().all(|c| c.is_ascii_alphanumeric() || c == '_');
                if !identifier {
                    return Err(at(format!("`{v}`: expected a crate name or `none`")));
                }
                if velto_extern_seen {
                    return Err(at("velto-extern given twice".into()));
                }
                velto_extern_seen = true;
                h.velto_extern = (v != "none").then(|| v.into());
            }
            ("compile-flags", Some(v)) => h
                .compile_flags
                .extend(v.split_whitespace().map(String::from)),
            ("edition" | "aux" | "compile-flags" | "velto-extern", None) => {
                return Err(at(format!("`{name}` needs a value")))
            }
            (_, Some(_)) if matches!(name, "release" | "debug" | "run-fail" | "proc-macro") => {
                return Err(at(format!("`{name}` takes no value")))
            }
            _ => return Err(at(format!("unknown header `{}`", rest.trim()))),
        }
    }
    Ok(h)
}

#[derive(Debug, Clone)]
pub struct Case {
    /// Path below the cases directory, with `/`, e.g. `fail/custom/on_struct.rs`.
    pub name: String,
    pub path: PathBuf,
    /// `Pass` or `Fail` from the top directory; `RunFail` is decided by the headers.
    pub dir_kind: Kind,
}

impl Case {
    /// The expected compiler output of a fail case.
    pub fn stderr_path(&self) -> PathBuf {
        self.path.with_extension("stderr")
    }

    /// The expected output of a run-fail program.
    pub fn run_stderr_path(&self) -> PathBuf {
        self.path.with_extension("run.stderr")
    }
}

/// What the directory walk found: the cases, sorted by name, and problems that are not a case,
/// such as an expected-output file whose case was renamed away.
#[derive(Debug, Default)]
pub struct Found {
    pub cases: Vec<Case>,
    pub problems: Vec<(String, String)>,
}

pub fn collect(cases_dir: &Path) -> Result<Found, String> {
    let mut found = Found::default();
    for (top, kind) in [("pass", Kind::Pass), ("fail", Kind::Fail)] {
        let dir = cases_dir.join(top);
        if dir.is_dir() {
            walk(cases_dir, &dir, kind, &mut found)?;
        }
    }
    found.cases.sort_by(|a, b| a.name.cmp(&b.name));
    found.problems.sort();
    Ok(found)
}

fn relative(base: &Path, path: &Path) -> String {
    let rel = path.strip_prefix(base).unwrap_or(path);
    rel.components()
        .map(|c| c.as_os_str().to_string_lossy())
        .collect::<Vec<_>>()
        .join("/")
}

fn walk(base: &Path, dir: &Path, kind: Kind, found: &mut Found) -> Result<(), String> {
    let entries = fs::read_dir(dir).map_err(|e| format!("reading {}: {e}", dir.display()))?;
    let mut paths: Vec<PathBuf> = entries.filter_map(|e| e.ok().map(|e| e.path())).collect();
    paths.sort();
    for path in paths {
        let file_name = path
            .file_name()
            .map(|n| n.to_string_lossy().into_owned())
            .unwrap_or_default();
        if path.is_dir() {
            if file_name != AUX_DIR {
                walk(base, &path, kind, found)?;
            }
        } else if file_name.ends_with(".rs") {
            found.cases.push(Case {
                name: relative(base, &path),
                path,
                dir_kind: kind,
            });
        } else if let Some(stem) = file_name.strip_suffix(".stderr") {
            let stem = stem.strip_suffix(".run").unwrap_or(stem);
            if !path.with_file_name(format!("{stem}.rs")).is_file() {
                found.problems.push((
                    relative(base, &path),
                    format!("no case `{stem}.rs` beside it"),
                ));
            }
        } else if !file_name.starts_with('.') {
            found.problems.push((
                relative(base, &path),
                "neither a case nor an expected output".into(),
            ));
        }
    }
    Ok(())
}

#[cfg(test)]
mod tests {
    use super::*;

    #[test]
    fn defaults_without_headers() {
        let h = parse_headers("fn main() {}\n// @ not a header\n").unwrap();
        assert_eq!(h.edition, "2021");
        assert_eq!(h.profile, Profile::Default);
        assert!(!h.run_fail && !h.proc_macro && h.aux.is_empty() && h.compile_flags.is_empty());
        assert_eq!(h.velto_extern.as_deref(), Some("velto"));
    }

    #[test]
    fn reads_every_header() {
        let src = "//@ edition: 2015\n//@release\n  //@ run-fail\n//@ aux: a.rs\n//@ aux:b.rs\n\
                   //@ compile-flags: -Cpanic=abort  --cfg x\nfn main() {}\n";
        let h = parse_headers(src).unwrap();
        assert_eq!(h.edition, "2015");
        assert_eq!(h.profile, Profile::Release);
        assert!(h.run_fail);
        assert_eq!(h.aux, ["a.rs", "b.rs"]);
        assert_eq!(h.compile_flags, ["-Cpanic=abort", "--cfg", "x"]);
        assert_eq!(parse_headers("//@ debug").unwrap().profile, Profile::Debug);
        assert!(parse_headers("//@ proc-macro").unwrap().proc_macro);
        let extern_as = |src| parse_headers(src).unwrap().velto_extern;
        assert_eq!(extern_as("//@ velto-extern: vt").as_deref(), Some("vt"));
        assert_eq!(extern_as("//@ velto-extern: none"), None);
        for edition in EDITIONS {
            assert_eq!(
                parse_headers(&format!("//@ edition: {edition}"))
                    .unwrap()
                    .edition,
                edition
            );
        }
    }

    #[test]
    fn refuses_bad_headers() {
        let cases = [
            ("//@ edition: 2019", "unknown edition"),
            ("//@ edition", "needs a value"),
            (
                "//@ edition: 2018\n//@ edition: 2021",
                "line 2: edition given twice",
            ),
            ("//@ release\n//@ debug", "only one of"),
            ("//@ release: yes", "takes no value"),
            ("//@ aux: dir/other.rs", "expected a file name"),
            ("//@ aux: other", "expected a file name"),
            ("//@ run-pass", "unknown header `run-pass`"),
            ("//@ velto-extern: a-b", "expected a crate name"),
            ("//@ velto-extern", "needs a value"),
            (
                "//@ velto-extern: vt\n//@ velto-extern: none",
                "line 2: velto-extern given twice",
            ),
            ("//@ check-fail: 1", "unknown header"),
        ];
        for (src, want) in cases {
            let err = parse_headers(src).unwrap_err();
            assert!(err.contains(want), "{src:?}: {err}");
        }
    }

    #[test]
    fn collects_cases_and_reports_strays() {
        let dir = std::env::temp_dir().join(format!("velto_e2e_collect_{}", std::process::id()));
        let _ = fs::remove_dir_all(&dir);
        let files = [
            "pass/b.rs",
            "pass/topic/a.rs",
            "pass/aux/helper.rs",
            "pass/topic/a.run.stderr",
            "fail/x.rs",
            "fail/x.stderr",
            "fail/gone.stderr",
            "fail/gone.run.stderr",
            "fail/notes.txt",
            "fail/.hidden",
        ];
        for f in files {
            let path = dir.join(f);
            fs::create_dir_all(path.parent().unwrap()).unwrap();
            fs::write(path, "").unwrap();
        }
        let found = collect(&dir).unwrap();
        let names: Vec<_> = found
            .cases
            .iter()
            .map(|c| (c.name.as_str(), c.dir_kind))
            .collect();
        assert_eq!(
            names,
            [
                ("fail/x.rs", Kind::Fail),
                ("pass/b.rs", Kind::Pass),
                ("pass/topic/a.rs", Kind::Pass)
            ]
        );
        let strays: Vec<_> = found.problems.iter().map(|p| p.0.as_str()).collect();
        assert_eq!(
            strays,
            ["fail/gone.run.stderr", "fail/gone.stderr", "fail/notes.txt"]
        );
        assert_eq!(found.cases[0].stderr_path(), dir.join("fail/x.stderr"));
        assert_eq!(
            found.cases[2].run_stderr_path(),
            dir.join("pass/topic/a.run.stderr")
        );
        fs::remove_dir_all(&dir).unwrap();
    }
}
