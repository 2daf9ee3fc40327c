//! End-to-end harness: every file under `cases/` is a small crate compiled by the real compiler
//! against the `velto` crate, which the harness builds once for the run. See `README.md`.

pub mod build;
pub mod case;
pub mod ide;
pub mod json;
pub mod process;
pub mod text;

use build::{Artifacts, Compilers};
use case::{Case, Headers, Kind};
use std::fs;
use std::path::{Path, PathBuf};
use std::process::{Command, ExitCode};
use std::sync::atomic::{AtomicUsize, Ordering};
use std::sync::mpsc;
use std::thread;
use std::time::{Duration, Instant};

const COMPILE_TIMEOUT: Duration = Duration::from_secs(180);
const RUN_TIMEOUT: Duration = Duration::from_secs(60);
const DIFF_CONTEXT: usize = 3;
/// The exit code memcheck gives a program in which it found an error or a leak.
const VALGRIND_ERROR: i32 = 86;
const VALGRIND_ARGS: [&str; 5] = [
    "-q",
    "--error-exitcode=86",
    "--leak-check=full",
    "--errors-for-leak-kinds=definite,indirect",
    "--show-leak-kinds=definite,indirect",
];

/// What every case of a run shares.
struct Context {
    cases_dir: PathBuf,
    out_dir: PathBuf,
    workspace: PathBuf,
    artifacts: Artifacts,
    compilers: Compilers,
    /// Path prefixes of this machine and their stand-ins in expected files.
    replacements: Vec<(String, String)>,
    bless: bool,
    /// valgrind, when it is installed and `VELTO_VALGRIND` is not `0`.
    valgrind: Option<PathBuf>,
}

enum Verdict {
    Passed,
    Blessed(Vec<PathBuf>),
    Failed(String),
}

struct Outcome {
    name: String,
    verdict: Verdict,
    time: Duration,
}

/// The command-line arguments that matter here: cargo hands the test binary its own arguments
/// and also the usual test-runner flags, some of which take a value.
#[derive(Debug, Default, PartialEq)]
struct Args {
    filters: Vec<String>,
    skips: Vec<String>,
    list: bool,
    ignored_only: bool,
    threads: Option<usize>,
}

fn parse_args(args: impl IntoIterator<Item = String>) -> Args {
    const WITH_VALUE: [&str; 7] = [
        "--skip",
        "--test-threads",
        "--logfile",
        "--color",
        "--format",
        "-Z",
        "--shuffle-seed",
    ];
    let mut out = Args::default();
    let mut args = args.into_iter();
    while let Some(arg) = args.next() {
        let (flag, inline) = match arg.split_once('=') {
            Some((f, v)) if f.starts_with('-') => (f.to_string(), Some(v.to_string())),
            _ => (arg.clone(), None),
        };
        if !flag.starts_with('-') {
            out.filters.push(arg);
            continue;
        }
        let value = if WITH_VALUE.contains(&flag.as_str()) {
            inline.or_else(|| args.next())
        } else {
            None
        };
        match flag.as_str() {
            "--skip" => out.skips.extend(value),
            "--test-threads" => out.threads = value.and_then(|v| v.parse().ok()).filter(|&n| n > 0),
            "--list" => out.list = true,
            "--ignored" => out.ignored_only = true,
            _ => {}
        }
    }
    out
}

fn selected(name: &str, args: &Args) -> bool {
    (args.filters.is_empty() || args.filters.iter().any(|f| name.contains(f.as_str())))
        && !args.skips.iter().any(|s| name.contains(s.as_str()))
}

fn path_prefix(path: &Path) -> String {
    let mut s = path.to_string_lossy().into_owned();
    if !s.ends_with(std::path::MAIN_SEPARATOR) {
        s.push(std::path::MAIN_SEPARATOR);
    }
    s
}

/// Runs the suite; the arguments are substring filters on case names (`--skip` excludes).
pub fn main(args: impl IntoIterator<Item = String>) -> ExitCode {
    let args = parse_args(args);
    let root = PathBuf::from(env!("CARGO_MANIFEST_DIR"));
    let root = fs::canonicalize(&root).unwrap_or(root);
    let workspace = root
        .parent()
        .and_then(Path::parent)
        .expect("tests/e2e sits two levels below the workspace");
    let cases_dir = root.join("cases");

    let found = match case::collect(&cases_dir) {
        Ok(found) => found,
        Err(e) => {
            eprintln!("e2e: {e}");
            return ExitCode::FAILURE;
        }
    };
    let cases: Vec<Case> = found
        .cases
        .into_iter()
        .filter(|c| selected(&c.name, &args))
        .collect();
    let problems: Vec<_> = found
        .problems
        .into_iter()
        .filter(|p| selected(&p.0, &args))
        .collect();
    if args.list {
        for case in &cases {
            println!("{}: test", case.name);
        }
        return ExitCode::SUCCESS;
    }
    // No case is ignored, and a filter meant for another test binary selects nothing: either way
    // there is no reason to build anything.
    if args.ignored_only || (cases.is_empty() && problems.is_empty() && !args.filters.is_empty()) {
        println!("0 passed, 0 failed");
        return ExitCode::SUCCESS;
    }
    if cases.is_empty() {
        eprintln!("e2e: no cases under {}", cases_dir.display());
        return ExitCode::FAILURE;
    }

    let target_dir = std::env::var_os("CARGO_TARGET_DIR")
        .map(PathBuf::from)
        .unwrap_or_else(|| workspace.join("target"))
        .join("e2e");
    // Children run in other directories, so a relative target directory would point elsewhere.
    let target_dir = std::path::absolute(&target_dir).unwrap_or(target_dir);
    let cargo = std::env::var("CARGO").unwrap_or_else(|_| "cargo".into());
    let start = Instant::now();
    let artifacts = match build::build_velto(&cargo, workspace, &target_dir) {
        Ok(a) => a,
        Err(e) => {
            eprintln!("e2e: building velto failed:\n{e}");
            return ExitCode::FAILURE;
        }
    };
    let compilers = match build::find_compilers() {
        Ok(c) => c,
        Err(e) => {
            eprintln!("e2e: {e}");
            return ExitCode::FAILURE;
        }
    };
    let threads = args
        .threads
        .unwrap_or_else(|| thread::available_parallelism().map_or(1, |n| n.get()))
        .min(cases.len())
        .max(1);
    println!(
        "e2e: velto built in {:.1}s; {} cases, pass cases with `{}`, {threads} threads",
        start.elapsed().as_secs_f64(),
        cases.len(),
        compilers.pass
    );

    // Each case's own directory comes before these, see `Context::normalize`.
    let mut replacements: Vec<(String, String)> = Vec::new();
    // `$VELTO` is the folder of the runtime items' sources (crate `velto_runtime`, which `velto`
    // re-exports): the notes of a refused cast point into them.
    replacements.push((path_prefix(&workspace.join("runtime")), "$VELTO/".into()));
    // Cargo compiles workspace members with paths relative to the workspace, and those are the
    // paths the compiler shows for the runtime crate's items.
    for lead in ["--> ", "::: ", "panicked at "] {
        replacements.push((format!("{lead}runtime/"), format!("{lead}$VELTO/")));
    }
    replacements.push((path_prefix(&target_dir), "$TARGET/".into()));
    replacements.push((path_prefix(workspace), "$ROOT/".into()));
    if let Some(sysroot) = &compilers.sysroot {
        replacements.push((path_prefix(sysroot), "$RUST/".into()));
    }
    let ctx = Context {
        cases_dir,
        out_dir: target_dir.join("cases"),
        workspace: workspace.to_path_buf(),
        artifacts,
        compilers,
        replacements,
        bless: std::env::var_os("VELTO_BLESS").is_some_and(|v| !v.is_empty() && v != "0"),
        valgrind: find_valgrind(),
    };

    let next = AtomicUsize::new(0);
    let (tx, rx) = mpsc::channel::<Outcome>();
    let mut outcomes = Vec::new();
    thread::scope(|scope| {
        for _ in 0..threads {
            let tx = tx.clone();
            let (ctx, cases, next) = (&ctx, &cases, &next);
            scope.spawn(move || {
                while let Some(case) = cases.get(next.fetch_add(1, Ordering::Relaxed)) {
                    let started = Instant::now();
                    let verdict = run_case(ctx, case);
                    let _ = tx.send(Outcome {
                        name: case.name.clone(),
                        verdict,
                        time: started.elapsed(),
                    });
                }
            });
        }
        drop(tx);
        for outcome in rx {
            let status = match &outcome.verdict {
                Verdict::Passed => "ok",
                Verdict::Blessed(_) => "blessed",
                Verdict::Failed(_) => "FAILED",
            };
            println!(
                "{status:<8}{} ({:.2}s)",
                outcome.name,
                outcome.time.as_secs_f64()
            );
            outcomes.push(outcome);
        }
    });
    for (name, why) in &problems {
        println!("{:<8}{name}: {why}", "FAILED");
    }

    outcomes.sort_by(|a, b| a.name.cmp(&b.name));
    let mut failed = problems.len();
    for outcome in &outcomes {
        match &outcome.verdict {
            Verdict::Failed(detail) => {
                failed += 1;
                println!("\n---- {} ----\n{}", outcome.name, detail.trim_end());
            }
            Verdict::Blessed(files) => {
                for file in files {
                    println!("wrote {}", file.display());
                }
            }
            Verdict::Passed => {}
        }
    }
    let passed = outcomes.len() + problems.len() - failed;
    println!(
        "\n{passed} passed, {failed} failed ({:.1}s)",
        start.elapsed().as_secs_f64()
    );
    if failed > 0 {
        if !ctx.bless {
            println!("after checking the diffs above, `VELTO_BLESS=1 cargo test -p velto_e2e` rewrites the expected files");
        }
        return ExitCode::FAILURE;
    }
    ExitCode::SUCCESS
}

fn find_valgrind() -> Option<PathBuf> {
    if std::env::var_os("VELTO_VALGRIND").is_some_and(|v| v == "0") {
        return None;
    }
    let found = std::env::var_os("PATH").and_then(|paths| {
        std::env::split_paths(&paths)
            .map(|dir| dir.join("valgrind"))
            .find(|p| p.is_file())
    });
    match &found {
        Some(path) => println!("e2e: programs run under {} (memcheck)", path.display()),
        None => println!("e2e: valgrind is not installed; programs run without memcheck"),
    }
    found
}

fn crate_name(path: &Path) -> String {
    let stem = path
        .file_stem()
        .map(|s| s.to_string_lossy().into_owned())
        .unwrap_or_default();
    let name: String = stem
        .chars()
        .map(|c| if c.is_ascii_alphanumeric() { c } else { '_' })
        .collect();
    if name.starts_with(|c: char| c.is_ascii_digit()) {
        format!("_{name}")
    } else {
        name
    }
}

impl Context {
    fn compiler(&self, program: &str, source: &Path, headers: &Headers) -> Command {
        let mut cmd = Command::new(program);
        // From the workspace the relative source paths of the runtime crate resolve, so its
        // snippets show as they do in a cargo build.
        cmd.current_dir(&self.workspace);
        cmd.arg("--edition").arg(&headers.edition).arg(source);
        if let Some(name) = &headers.velto_extern {
            cmd.arg("--extern")
                .arg(format!("{name}={}", self.artifacts.velto.display()));
        }
        for dir in self.artifacts.dependency_dirs() {
            cmd.arg("-L").arg(format!("dependency={}", dir.display()));
        }
        cmd.args([
            "--error-format=human",
            "--color=never",
            "--diagnostic-width=140",
        ]);
        cmd.args(headers.profile.flags());
        cmd
    }

    fn normalize(&self, text: &str, case_dir: &Path) -> String {
        let mut reps = vec![(path_prefix(case_dir), "$DIR/".to_string())];
        reps.extend(self.replacements.iter().cloned());
        text::normalize(text, &reps)
    }
}

/// Compares `actual` with the file at `expected`, or writes the file when blessing.
fn check_output(
    ctx: &Context,
    what: &str,
    expected: &Path,
    actual: &str,
    blessed: &mut Vec<PathBuf>,
) -> Result<(), String> {
    let wanted = fs::read_to_string(expected).ok();
    // Blessing rewrites a file that only matches once normalised, so that it shows what is pinned.
    if wanted.as_deref() == Some(actual)
        || (!ctx.bless
            && wanted.as_deref().map(|w| text::normalize(w, &[])) == Some(actual.to_string()))
    {
        return Ok(());
    }
    if ctx.bless {
        fs::write(expected, actual).map_err(|e| format!("writing {}: {e}", expected.display()))?;
        blessed.push(expected.to_path_buf());
        return Ok(());
    }
    let file = expected.file_name().unwrap_or_default().to_string_lossy();
    match wanted {
        None => Err(format!(
            "{what}; `{file}` is missing, the output was:\n{actual}"
        )),
        Some(wanted) => Err(format!(
            "{what} differs from `{file}` (- expected, + actual):\n{}",
            text::diff(&text::normalize(&wanted, &[]), actual, DIFF_CONTEXT)
        )),
    }
}

fn run_case(ctx: &Context, case: &Case) -> Verdict {
    let mut blessed = Vec::new();
    match check_case(ctx, case, &mut blessed) {
        Err(detail) => Verdict::Failed(detail),
        Ok(()) if blessed.is_empty() => Verdict::Passed,
        Ok(()) => Verdict::Blessed(blessed),
    }
}

fn check_case(ctx: &Context, case: &Case, blessed: &mut Vec<PathBuf>) -> Result<(), String> {
    let source = fs::read_to_string(&case.path).map_err(|e| format!("reading the case: {e}"))?;
    let headers = case::parse_headers(&source)?;
    let kind = match (case.dir_kind, headers.run_fail) {
        (Kind::Fail, true) => {
            return Err("`//@ run-fail` cases compile, so they belong under `pass/`".into())
        }
        (_, true) => Kind::RunFail,
        (kind, false) => kind,
    };
    for (path, wanted) in [
        (case.stderr_path(), kind == Kind::Fail),
        (case.run_stderr_path(), kind == Kind::RunFail),
    ] {
        if !wanted && path.exists() {
            let file = path
                .file_name()
                .unwrap_or_default()
                .to_string_lossy()
                .into_owned();
            return Err(format!(
                "`{file}` does not belong to this kind of case: remove it"
            ));
        }
    }
    let case_dir = case.path.parent().unwrap_or(&ctx.cases_dir);
    let out = ctx
        .out_dir
        .join(case.name.trim_end_matches(".rs").replace('/', "__"));
    let _ = fs::remove_dir_all(&out);
    fs::create_dir_all(&out).map_err(|e| format!("creating {}: {e}", out.display()))?;

    // Auxiliary crates first, each seeing the ones before it.
    let mut externs: Vec<String> = Vec::new();
    for aux in &headers.aux {
        // The case's own `aux/` first, then the one that cases of several folders share.
        let own = case_dir.join(case::AUX_DIR).join(aux);
        let path = if own.exists() {
            own
        } else {
            ctx.cases_dir.join(case::AUX_DIR).join(aux)
        };
        let aux_source =
            fs::read_to_string(&path).map_err(|e| format!("reading {}: {e}", path.display()))?;
        let aux_headers = case::parse_headers(&aux_source).map_err(|e| format!("{aux}: {e}"))?;
        let name = crate_name(&path);
        let mut cmd = ctx.compiler(
            &ctx.compilers.rustc,
            &path,
            &Headers {
                profile: headers.profile,
                ..aux_headers.clone()
            },
        );
        let (crate_type, file) = if aux_headers.proc_macro {
            (
                "proc-macro",
                format!("lib{name}.{}", std::env::consts::DLL_EXTENSION),
            )
        } else {
            ("lib", format!("lib{name}.rlib"))
        };
        cmd.args(["--crate-type", crate_type, "--crate-name", &name])
            .arg("--out-dir")
            .arg(&out);
        if aux_headers.proc_macro {
            cmd.args(["--extern", "proc_macro"]);
        }
        cmd.args(externs.iter().flat_map(|e| ["--extern", e.as_str()]));
        cmd.args(&aux_headers.compile_flags);
        let output = process::run(&mut cmd, COMPILE_TIMEOUT)?;
        if !output.status.success() {
            return Err(format!(
                "auxiliary crate `{aux}` failed to compile:\n{}",
                ctx.normalize(&output.stderr, case_dir)
            ));
        }
        externs.push(format!("{name}={}", out.join(file).display()));
    }

    let name = crate_name(&case.path);
    let binary = out.join(&name);
    let program = if kind == Kind::Fail {
        &ctx.compilers.rustc
    } else {
        &ctx.compilers.pass
    };
    let mut cmd = ctx.compiler(program, &case.path, &headers);
    cmd.args(["--crate-type", "bin", "--crate-name", &name])
        .arg("-o")
        .arg(&binary);
    cmd.args(externs.iter().flat_map(|e| ["--extern", e.as_str()]));
    if kind != Kind::Fail {
        cmd.args(["-D", "warnings"]);
    }
    cmd.args(&headers.compile_flags);
    let compiled = process::run(&mut cmd, COMPILE_TIMEOUT)?;
    let stderr = ctx.normalize(&compiled.stderr, case_dir);

    if kind == Kind::Fail {
        return match compiled.status.code() {
            Some(1) => check_output(
                ctx,
                "compiler output",
                &case.stderr_path(),
                &stderr,
                blessed,
            ),
            _ if compiled.status.success() => {
                Err(format!("compiled, but should have failed\n{stderr}"))
            }
            _ => Err(format!(
                "the compiler crashed ({})\n{stderr}",
                compiled.status
            )),
        };
    }
    if !compiled.status.success() {
        return Err(format!("failed to compile ({})\n{stderr}", compiled.status));
    }
    // Every program that casts runs under memcheck where valgrind is installed: an invalid access
    // or a leak fails the case with valgrind's report.
    let mut run = match &ctx.valgrind {
        Some(valgrind) => {
            let mut run = Command::new(valgrind);
            run.args(VALGRIND_ARGS).arg(&binary);
            run
        }
        None => Command::new(&binary),
    };
    run.current_dir(&out).env("RUST_BACKTRACE", "0");
    let ran = process::run(&mut run, RUN_TIMEOUT)?;
    let ran_stderr = ctx.normalize(&ran.stderr, case_dir);
    let shown = || format!("stdout:\n{}stderr:\n{ran_stderr}", ran.stdout);
    if ran.status.code() == Some(VALGRIND_ERROR) {
        return Err(format!("memcheck found errors\n{}", shown()));
    }
    match kind {
        Kind::Pass if ran.status.success() => Ok(()),
        Kind::Pass => Err(format!("the program failed ({})\n{}", ran.status, shown())),
        // 101 is the exit code of a panic that unwinds out of `main`.
        _ if ran.status.code() == Some(101) => check_output(
            ctx,
            "the program's stderr",
            &case.run_stderr_path(),
            &ran_stderr,
            blessed,
        ),
        _ => Err(format!(
            "the program should have panicked, but ended with {}\n{}",
            ran.status,
            shown()
        )),
    }
}

#[cfg(test)]
mod tests {
    use super::*;

    fn strings(args: &[&str]) -> Vec<String> {
        args.iter().map(|s| s.to_string()).collect()
    }

    #[test]
    fn reads_filters_and_skips_runner_flags() {
        let args = parse_args(strings(&[
            "derive",
            "--test-threads",
            "4",
            "--skip",
            "enum",
            "--skip=union",
            "--nocapture",
            "--color",
            "never",
            "--format=pretty",
            "custom",
        ]));
        assert_eq!(
            args,
            Args {
                filters: strings(&["derive", "custom"]),
                skips: strings(&["enum", "union"]),
                threads: Some(4),
                ..Args::default()
            }
        );
        assert!(parse_args(strings(&["--list"])).list);
        assert!(parse_args(strings(&["--ignored"])).ignored_only);
        assert_eq!(parse_args(strings(&["--test-threads=0"])).threads, None);
    }

    #[test]
    fn selection_by_substring() {
        let args = parse_args(strings(&["derive/", "--skip", "enum"]));
        assert!(selected("fail/derive/union.rs", &args));
        assert!(!selected("fail/derive/enum.rs", &args));
        assert!(!selected("fail/custom/on_struct.rs", &args));
        assert!(selected("anything", &Args::default()));
    }

    #[test]
    fn crate_names_are_identifiers() {
        assert_eq!(
            crate_name(Path::new("/c/pass/cross-crate.rs")),
            "cross_crate"
        );
        assert_eq!(
            crate_name(Path::new("/c/pass/2015_paths.rs")),
            "_2015_paths"
        );
        assert_eq!(crate_name(Path::new("plain.rs")), "plain");
    }
}
