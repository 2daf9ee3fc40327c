//! The results table, from the raw samples that `bench/run` leaves in its work directory:
//!
//! - `samples.tsv`: `LABEL wall user sys maxrss_kib status` per measured command, with the labels
//!   `cold/VARIANT/JOBS` (the macro crates alone), `project/VARIANT/JOBS` (bench/project, with
//!   `alone` for the program without a macro crate), `use/N/VARIANT`, `cxx/unit/COMPILER/SOURCE`
//!   (one C++ translation unit alone) and `cxx/jobs2/COMPILER` (all of them, two at a time); velto's
//!   variants are `velto-COMPILER` (`velto-gcc`, `velto-clang`), listed in `meta.tsv`;
//! - `passes.tsv`: `N/VARIANT seconds` of the compiler's `macro_expand_crate` pass, per round;
//! - `core.csv`: Google Benchmark's CSV output;
//! - `callgrind.tsv`: `NAME tokens instructions_per_expansion`;
//! - `bridge.tsv`: `USES instructions core_instructions` inside velto's entry functions over one
//!   compiler run;
//! - `meta.tsv`: `KEY value` lines describing the run (`seconds` its length); `fail` lines name
//!   what did not build;
//! - `reference.tsv`: `KEY value` figures from before the lean core that verdicts compare with:
//!   `instructions/INPUT` per core benchmark input, `expansion/peer` and `expansion/tokenwise` for
//!   the ratio of velto's expansion pass per use to the peer's and the tokenwise macros', `bridge/total` and
//!   `bridge/core` for the instructions per use inside the entry functions.

use std::collections::BTreeMap;
use std::fmt::Write as _;
use std::path::Path;
use std::process::ExitCode;

fn median(values: &[f64]) -> Option<f64> {
    if values.is_empty() {
        return None;
    }
    let mut v = values.to_vec();
    v.sort_by(f64::total_cmp);
    let m = v.len() / 2;
    Some(if v.len() % 2 == 1 {
        v[m]
    } else {
        (v[m - 1] + v[m]) / 2.0
    })
}

struct Sample {
    wall: f64,
    cpu: f64,
    rss_kib: f64,
}

/// Samples by label, then by round.
type Runs<T> = BTreeMap<String, BTreeMap<u32, T>>;

fn read(path: &Path) -> String {
    std::fs::read_to_string(path).unwrap_or_default()
}

/// Splits `LABEL/ROUND`.
fn label_round(text: &str) -> Option<(String, u32)> {
    let (label, round) = text.rsplit_once('/')?;
    Some((label.to_string(), round.parse().ok()?))
}

fn load_samples(work: &Path) -> Runs<Sample> {
    let mut runs: Runs<Sample> = BTreeMap::new();
    for line in read(&work.join("samples.tsv")).lines() {
        let f: Vec<&str> = line.split('\t').collect();
        // Only measured rounds of commands that succeeded: `warm/...` builds are not among them.
        let measured = ["cold/", "project/", "use/", "cxx/"]
            .iter()
            .any(|p| f[0].starts_with(p));
        if f.len() != 6 || f[5] != "0" || !measured {
            continue;
        }
        let Some((label, round)) = label_round(f[0]) else {
            continue;
        };
        let num = |i: usize| f[i].parse::<f64>().unwrap_or(f64::NAN);
        let sample = Sample {
            wall: num(1),
            cpu: num(2) + num(3),
            rss_kib: num(4),
        };
        runs.entry(label).or_default().insert(round, sample);
    }
    runs
}

fn load_passes(work: &Path) -> Runs<f64> {
    let mut runs: Runs<f64> = BTreeMap::new();
    for line in read(&work.join("passes.tsv")).lines() {
        let Some((key, value)) = line.split_once('\t') else {
            continue;
        };
        let (Some((label, round)), Ok(value)) = (label_round(key), value.trim().parse()) else {
            continue;
        };
        runs.entry(label).or_default().insert(round, value);
    }
    runs
}

fn median_of<T>(runs: &Runs<T>, label: &str, f: impl Fn(&T) -> f64) -> Option<f64> {
    median(&runs.get(label)?.values().map(f).collect::<Vec<_>>())
}

/// Median over the rounds that measured both labels of the difference `a - b`: pairing by round
/// cancels the machine's drift between rounds.
fn paired<T>(runs: &Runs<T>, a: &str, b: &str, f: impl Fn(&T) -> f64) -> Option<f64> {
    let (a, b) = (runs.get(a)?, runs.get(b)?);
    median(
        &a.iter()
            .filter_map(|(r, x)| Some(f(x) - f(b.get(r)?)))
            .collect::<Vec<_>>(),
    )
}

/// Benchmark name (without the `_median` suffix) to (items per second, nanoseconds per iteration).
fn load_core(work: &Path) -> BTreeMap<String, (f64, f64)> {
    let text = read(&work.join("core.csv"));
    let mut lines = text.lines().skip_while(|l| !l.starts_with("name,"));
    let Some(header) = lines.next() else {
        return BTreeMap::new();
    };
    let cols: Vec<&str> = header.split(',').collect();
    let col = |name: &str| cols.iter().position(|c| *c == name);
    let (Some(name_at), Some(items_at), Some(time_at), Some(unit_at)) = (
        col("name"),
        col("items_per_second"),
        col("real_time"),
        col("time_unit"),
    ) else {
        return BTreeMap::new();
    };
    let mut out = BTreeMap::new();
    for line in lines {
        let f: Vec<&str> = line.split(',').collect();
        let Some(name) = f.get(name_at).map(|n| n.trim_matches('"')) else {
            continue;
        };
        let Some(name) = name.strip_suffix("_median") else {
            continue;
        };
        let scale = match f.get(unit_at).copied() {
            Some("us") => 1e3,
            Some("ms") => 1e6,
            Some("s") => 1e9,
            _ => 1.0,
        };
        if let (Some(Ok(items)), Some(Ok(time))) = (
            f.get(items_at).map(|v| v.parse::<f64>()),
            f.get(time_at).map(|v| v.parse::<f64>()),
        ) {
            out.insert(name.to_string(), (items, time * scale));
        }
    }
    out
}

/// The compiler of one of velto's variants (`velto-gcc`), as its driver is called.
fn compiler(variant: &str) -> &str {
    match variant.strip_prefix("velto-") {
        Some("gcc") => "g++",
        Some("clang") => "clang++",
        Some(other) => other,
        None => "the default compiler",
    }
}

/// A variant of the per-use and project tables: velto's with its compiler.
fn variant_name(variant: &str) -> String {
    match variant.strip_prefix("velto-") {
        Some(_) => format!("velto, {}", compiler(variant)),
        None => variant.to_string(),
    }
}

fn fmt_opt(v: Option<f64>, digits: usize) -> String {
    v.filter(|v| v.is_finite())
        .map_or("—".into(), |v| format!("{v:.digits$}"))
}

/// `KEY value` lines, `#` starting a comment.
fn load_reference(work: &Path) -> BTreeMap<String, f64> {
    let mut out = BTreeMap::new();
    for line in read(&work.join("reference.tsv")).lines() {
        let line = line.split('#').next().unwrap_or("").trim();
        let Some((key, value)) = line.split_once(char::is_whitespace) else {
            continue;
        };
        if let Ok(value) = value.trim().parse() {
            out.insert(key.to_string(), value);
        }
    }
    out
}

fn ratio_row(out: &mut String, what: &str, value: Option<f64>, limit: f64, at_most: bool) {
    let verdict = match value {
        Some(v) if v.is_finite() => {
            if (at_most && v <= limit) || (!at_most && v >= limit) {
                "met"
            } else {
                "**missed**"
            }
        }
        _ => "not measured",
    };
    // A figure that would round to the limit gets a third digit, which shows which side it is on.
    let digits = match value {
        Some(v) if (v - limit).abs() < 0.005 => 3,
        _ => 2,
    };
    let _ = writeln!(out, "| {what} | {} | {verdict} |", fmt_opt(value, digits));
}

pub fn run(work: &Path) -> std::io::Result<ExitCode> {
    print!("{}", render(work));
    Ok(ExitCode::SUCCESS)
}

/// What the peer must add to a build, in seconds, for a ratio to it to mean anything: the builds
/// of the project vary by more than a tenth of a second from one to the next, so a smaller
/// addition (or a negative one) says only that the peer adds nothing beyond that noise.
const ADDED_RESOLUTION: f64 = 0.05;

/// A target on velto's addition to a build over the peer's: their ratio, or both additions when
/// the peer's is below `ADDED_RESOLUTION`; `limit` none for a row shown beside a target.
fn added_row(
    out: &mut String,
    what: &str,
    velto: Option<f64>,
    peer: Option<f64>,
    limit: Option<f64>,
) {
    let (Some(v), Some(p)) = (
        velto.filter(|v| v.is_finite()),
        peer.filter(|p| p.is_finite()),
    ) else {
        let _ = writeln!(out, "| {what} | — | not measured |");
        return;
    };
    if p < ADDED_RESOLUTION {
        let _ = writeln!(
            out,
            "| {what} | velto {v:+.2} s, peer {p:+.2} s | not measurable: the peer adds less than \
             {ADDED_RESOLUTION} s |"
        );
        return;
    }
    match limit {
        Some(limit) => ratio_row(out, what, Some(v / p), limit, true),
        None => shown_row(out, what, Some(v / p)),
    }
}

/// A figure shown beside a target, judged by none.
fn shown_row(out: &mut String, what: &str, value: Option<f64>) {
    let _ = writeln!(out, "| {what} | {} | shown |", fmt_opt(value, 2));
}

/// The results table of the run whose raw figures are in `work`.
fn render(work: &Path) -> String {
    let samples = load_samples(work);
    let passes = load_passes(work);
    let core = load_core(work);
    let reference = load_reference(work);
    let meta_text = read(&work.join("meta.tsv"));
    let mut meta: BTreeMap<&str, &str> = BTreeMap::new();
    let mut failures = Vec::new();
    for line in meta_text.lines() {
        if let Some((k, v)) = line.split_once('\t') {
            if k == "fail" {
                failures.push(v);
            } else {
                meta.insert(k, v);
            }
        }
    }
    let get = |k: &str| meta.get(k).copied().unwrap_or("?");
    let ns: Vec<usize> = get("ns")
        .split_whitespace()
        .filter_map(|n| n.parse().ok())
        .collect();
    // velto built with each compiler at hand; a run before there were several had one `velto`.
    let veltos: Vec<&str> = match meta.get("velto_variants") {
        Some(list) => list.split_whitespace().collect(),
        None => vec!["velto"],
    };
    let compilers: Vec<String> = veltos
        .iter()
        .filter_map(|v| {
            let name = v.strip_prefix("velto-")?;
            let version = meta.get(format!("cxx_{name}").as_str())?;
            Some(format!("{} ({version})", compiler(v)))
        })
        .collect();

    let mut out = String::new();
    let _ = writeln!(out, "# Benchmark results\n");
    let _ =
        writeln!(
        out,
        "Run of `bench/run{}` on {}, commit {}{}: {} cores, {} rounds, {}{}{}. Each figure is the \
         median over the rounds; every round runs each variant once, in shuffled order. Wall times \
         on a shared machine are noisier than CPU times.\n",
        if get("quick") == "1" { " --quick" } else { "" },
        get("date"),
        get("commit"),
        meta.get("seconds")
            .and_then(|s| s.parse::<f64>().ok())
            .map_or(String::new(), |s| format!(", taking {:.0} minutes", s / 60.0)),
        get("cores"),
        get("rounds"),
        get("rustc"),
        meta.get("nightly").map_or(String::new(), |n| format!(", {n} for the expansion pass")),
        if compilers.is_empty() {
            String::new()
        } else {
            format!("; velto's core built with {}", compilers.join(" and "))
        },
    );

    let _ = writeln!(out, "## Cold build of the macro crates\n");
    let _ = writeln!(
        out,
        "`cargo build` (dev profile) of the macro crates alone, from an empty target directory.\n"
    );
    let _ = writeln!(
        out,
        "| Crates | Jobs | Wall (s) | CPU (s) |\n| --- | ---: | ---: | ---: |"
    );
    let cold_name = |m: &str| match m {
        "peer" => format!(
            "`velto_peer` + syn {} ({}), quote, proc-macro2",
            get("syn"),
            get("syn_features")
        ),
        _ => format!(
            "`velto` with `velto_impl`, `velto_bridge` and `velto_runtime` (C++ core included, {})",
            compiler(m)
        ),
    };
    let mut cold_variants = veltos.clone();
    cold_variants.push("peer");
    for jobs in ["2", "all"] {
        for &m in &cold_variants {
            let label = format!("cold/{m}/{jobs}");
            let shown_jobs = if jobs == "all" { get("cores") } else { jobs };
            let _ = writeln!(
                out,
                "| {} | {shown_jobs} | {} | {} |",
                cold_name(m),
                fmt_opt(median_of(&samples, &label, |s| s.wall), 2),
                fmt_opt(median_of(&samples, &label, |s| s.cpu), 2)
            );
        }
    }

    // The build script's compile alone, as cargo runs rustc on it for a registry dependency,
    // beside two reference scripts compiled the same way.
    for (m, name) in [
        (
            "script-velto",
            "`velto_impl`'s build script, its compile alone",
        ),
        (
            "script-spawn",
            "a build script that only spawns two compilers and the archiver, its compile alone",
        ),
        ("script-empty", "an empty build script, its compile alone"),
    ] {
        let label = format!("cold/{m}/1");
        if samples.contains_key(&label) {
            let _ = writeln!(
                out,
                "| {name} | 1 | {} | {} |",
                fmt_opt(median_of(&samples, &label, |s| s.wall), 2),
                fmt_opt(median_of(&samples, &label, |s| s.cpu), 2)
            );
        }
    }

    // What a macro crate adds to a program that already has the usual syn-based derives: the
    // difference to the program alone within each round.
    let added = |v: &str, jobs: &str, f: fn(&Sample) -> f64| {
        paired(
            &samples,
            &format!("project/{v}/{jobs}"),
            &format!("project/alone/{jobs}"),
            f,
        )
    };
    if samples.keys().any(|l| l.starts_with("project/")) {
        let _ = writeln!(out, "\n## Added to a project\n");
        let _ = writeln!(
            out,
            "`cargo build` (dev profile, from an empty target directory) of a small program that \
             derives with clap, serde and thiserror (syn {} and their other dependencies from \
             Debian's packages), alone and with one newtype deriving `Velto` through velto or \
             through the peer. *Added* is the variant's figure minus the program's alone, taken \
             within each round.\n",
            get("syn")
        );
        let _ = writeln!(
            out,
            "| Program | Jobs | Wall (s) | CPU (s) | Added wall (s) | Added CPU (s) |\n\
             | --- | ---: | ---: | ---: | ---: | ---: |"
        );
        let mut variants = vec!["alone"];
        variants.extend(veltos.iter().copied());
        variants.push("peer");
        for jobs in ["2", "4"] {
            for &v in &variants {
                let label = format!("project/{v}/{jobs}");
                let (wall, cpu) = if v == "alone" {
                    (None, None)
                } else {
                    (added(v, jobs, |s| s.wall), added(v, jobs, |s| s.cpu))
                };
                let _ = writeln!(
                    out,
                    "| {} | {jobs} | {} | {} | {} | {} |",
                    variant_name(v),
                    fmt_opt(median_of(&samples, &label, |s| s.wall), 2),
                    fmt_opt(median_of(&samples, &label, |s| s.cpu), 2),
                    fmt_opt(wall, 2),
                    fmt_opt(cpu, 2)
                );
            }
        }
    }

    let units: Vec<&str> = samples
        .keys()
        .filter_map(|l| l.strip_prefix("cxx/unit/"))
        .collect();
    // Per compiler: CPU-seconds of all translation units, each compiled alone, and the wall time
    // of all of them compiled two at a time. A unit is `COMPILER/SOURCE`.
    let mut cxx_cpu: BTreeMap<&str, Option<f64>> = BTreeMap::new();
    let mut cxx_wall2: BTreeMap<&str, Option<f64>> = BTreeMap::new();
    if !units.is_empty() {
        let _ = writeln!(out, "\n## C++ core compile\n");
        let _ = writeln!(
            out,
            "Compile commands: {}. Each translation unit compiled alone (CPU is user + sys of the \
             compiler and everything it ran), then all of one compiler's units two at a time, as \
             with 2 jobs.\n",
            get("cxx_commands")
        );
        let _ = writeln!(
            out,
            "| Translation unit | CPU (s) | Wall (s) |\n| --- | ---: | ---: |"
        );
        let mut by_compiler: BTreeMap<&str, Vec<&str>> = BTreeMap::new();
        for unit in &units {
            let (cc, source) = unit.split_once('/').unwrap_or(("", unit));
            by_compiler.entry(cc).or_default().push(source);
        }
        for (cc, sources) in &by_compiler {
            let shown = compiler(&format!("velto-{cc}")).to_string();
            let mut total = Some(0.0);
            for source in sources {
                let label = format!("cxx/unit/{cc}/{source}");
                let cpu = median_of(&samples, &label, |s| s.cpu);
                total = total.zip(cpu).map(|(t, c)| t + c);
                let wall = median_of(&samples, &label, |s| s.wall);
                let _ = writeln!(
                    out,
                    "| {shown}: `{source}` | {} | {} |",
                    fmt_opt(cpu, 2),
                    fmt_opt(wall, 2)
                );
            }
            let jobs2 = format!("cxx/jobs2/{cc}");
            let wall2 = median_of(&samples, &jobs2, |s| s.wall);
            let _ = writeln!(
                out,
                "| {shown}: total, one at a time | {} | |",
                fmt_opt(total, 2)
            );
            let _ = writeln!(
                out,
                "| {shown}: all, 2 jobs | {} | {} |",
                fmt_opt(median_of(&samples, &jobs2, |s| s.cpu), 2),
                fmt_opt(wall2, 2)
            );
            cxx_cpu.insert(cc, total);
            cxx_wall2.insert(cc, wall2);
        }
    }

    let _ = writeln!(out, "\n## Cost per use\n");
    let _ = writeln!(
        out,
        "`cargo check` of a generated crate of N structs (six shapes: generics, lifetimes, where \
         clauses, trivial fields, `str`, slice and array fields), each deriving `Velto` and \
         `VeltoCustom` and with one `#[velto_custom]` cast function: 3N macro uses. *baseline* is the \
         same crate with the macros' output written out by hand; *none* has neither macros nor \
         output; *tokenwise* reads every input token and builds the same output token by token \
         through the compiler's constructors, parsing and checking nothing. Per use: (variant − baseline) / 3N, the median over rounds of the difference within \
         each round; for *none* it is minus what checking the output costs.{}\n",
        if passes.is_empty() {
            ""
        } else {
            " The expansion column is the compiler's own `macro_expand_crate` time (`-Z time-passes`, \
             nightly) on the same basis."
        }
    );
    let _ = writeln!(
        out,
        "| N | Variant | Check wall (s) | Check CPU (s) | Per use, wall (µs) | Per use, CPU (µs) | Expansion per use (µs) | Peak RSS (MiB) |\n\
         | ---: | --- | ---: | ---: | ---: | ---: | ---: | ---: |"
    );
    // Microseconds per use: (wall, CPU, expansion pass).
    let per_use = |n: usize, v: &str| -> (Option<f64>, Option<f64>, Option<f64>) {
        let scale = 1e6 / (3.0 * n as f64);
        let (label, base) = (format!("use/{n}/{v}"), format!("use/{n}/baseline"));
        let wall = paired(&samples, &label, &base, |s| s.wall).map(|d| d * scale);
        let cpu = paired(&samples, &label, &base, |s| s.cpu).map(|d| d * scale);
        let pass = paired(
            &passes,
            &format!("{n}/{v}"),
            &format!("{n}/baseline"),
            |&t| t,
        )
        .map(|d| d * scale);
        (wall, cpu, pass)
    };
    let mut use_variants = veltos.clone();
    use_variants.extend(["peer", "tokenwise", "baseline", "none"]);
    for &n in &ns {
        for &v in &use_variants {
            let label = format!("use/{n}/{v}");
            let (wall, cpu, pass) = per_use(n, v);
            let _ = writeln!(
                out,
                "| {n} | {} | {} | {} | {} | {} | {} | {} |",
                variant_name(v),
                fmt_opt(median_of(&samples, &label, |s| s.wall), 3),
                fmt_opt(median_of(&samples, &label, |s| s.cpu), 3),
                fmt_opt(wall, 1),
                fmt_opt(cpu, 1),
                fmt_opt(pass, 1),
                fmt_opt(median_of(&samples, &label, |s| s.rss_kib / 1024.0), 0),
            );
        }
    }

    let _ = writeln!(out, "\n## Core alone\n");
    let _ = writeln!(
        out,
        "Google Benchmark of the C++ entry functions on token streams made in C++ (no compiler), the \
         core built at `{}` as the build script builds it; a token is one entry of the stream the \
         bridge hands over (an identifier, a punctuation character, a literal, or one delimiter). \
         Instructions per expansion: `valgrind --tool=callgrind`, entry call and freeing of its \
         output; *before* is the count before the lean core (`bench/reference.tsv`), at that run's \
         optimisation level. A diagnostic: a use is judged by the expansion pass above.\n",
        get("core_opt")
    );
    let _ = writeln!(
        out,
        "| Input | Tokens | Million tokens/s | ns per expansion | Instructions per expansion | Before |\n| --- | ---: | ---: | ---: | ---: | ---: |"
    );
    let mut counts: BTreeMap<String, (String, String)> = BTreeMap::new();
    for line in read(&work.join("callgrind.tsv")).lines() {
        let f: Vec<&str> = line.split('\t').collect();
        if f.len() == 3 {
            counts.insert(f[0].into(), (f[1].into(), f[2].into()));
        }
    }
    let mut names: Vec<String> = core.keys().chain(counts.keys()).cloned().collect();
    names.sort();
    names.dedup();
    for name in &names {
        let c = core.get(name);
        let (tokens, ir) = counts
            .get(name)
            .cloned()
            .unwrap_or(("—".into(), "—".into()));
        let _ = writeln!(
            out,
            "| `{name}` | {tokens} | {} | {} | {ir} | {} |",
            fmt_opt(c.map(|c| c.0 / 1e6), 1),
            fmt_opt(c.map(|c| c.1), 0),
            fmt_opt(reference.get(&format!("instructions/{name}")).copied(), 0)
        );
    }

    let bridge: Vec<f64> = read(&work.join("bridge.tsv"))
        .lines()
        .next()
        .map(|l| l.split('\t').filter_map(|f| f.parse().ok()).collect())
        .unwrap_or_default();
    if let [uses, total, core] = bridge[..] {
        let _ = writeln!(out, "\n## Bridge\n");
        let _ = writeln!(
            out,
            "Instructions inside velto's three entry functions per use: `valgrind --tool=callgrind` \
             over one `rustc` checking a crate of {} items ({uses} uses), the bridge at opt-level 0 \
             as a user's dev build has it. The core is its three C functions and the freeing of \
             their output; the rest is the bridge's conversions with the compiler's side of the \
             calls they make.\n",
            uses / 3.0
        );
        let _ = writeln!(
            out,
            "| Part | Instructions per use | Before |\n| --- | ---: | ---: |"
        );
        let before = |k: &str| reference.get(k).copied();
        let rows = [
            ("entry functions in all", total, before("bridge/total")),
            ("the core", core, before("bridge/core")),
            (
                "the rest",
                total - core,
                before("bridge/total")
                    .zip(before("bridge/core"))
                    .map(|(t, c)| t - c),
            ),
        ];
        for (part, now, was) in rows {
            let _ = writeln!(
                out,
                "| {part} | {} | {} |",
                fmt_opt(Some(now / uses), 0),
                fmt_opt(was, 0)
            );
        }
    }

    let _ = writeln!(out, "\n## Targets\n");
    let _ = writeln!(
        out,
        "Figures from this run against the targets, each velto figure for the compiler named; a \
         *before* figure is the one recorded in `bench/reference.tsv` from the last run before the \
         lean core. The core alone is a diagnostic, not a target. A *shown* row stands beside the \
         target above it.\n"
    );
    let _ = writeln!(out, "| Target | Measured | Verdict |\n| --- | ---: | --- |");
    for (cc, cpu) in &cxx_cpu {
        let shown = compiler(&format!("velto-{cc}")).to_string();
        ratio_row(
            &mut out,
            &format!("C++ core compile, {shown}, CPU total (s) ≤ 0.9"),
            *cpu,
            0.9,
            true,
        );
        ratio_row(
            &mut out,
            &format!("C++ core compile, {shown}, wall with 2 jobs (s) ≤ 0.5"),
            cxx_wall2.get(cc).copied().flatten(),
            0.5,
            true,
        );
    }
    if cxx_cpu.is_empty() {
        ratio_row(
            &mut out,
            "C++ core compile, CPU total (s) ≤ 0.9",
            None,
            0.9,
            true,
        );
    }
    let ratio = |a: Option<f64>, b: Option<f64>| a.zip(b).map(|(a, b)| a / b);
    // The limits each compiler is held to: its cold build beside the peer's, and what it adds to
    // the project in CPU with 2 jobs beside what the peer adds.
    let limits = |v: &str| match v {
        "velto-clang" => (0.22, 1.0),
        _ => (0.25, 1.5),
    };
    let cold = |m: &str| median_of(&samples, &format!("cold/{m}/2"), |s| s.wall);
    for &v in &veltos {
        let shown = compiler(v);
        let (cold_limit, cpu_limit) = limits(v);
        ratio_row(
            &mut out,
            &format!(
                "cold build, crate alone, 2 jobs, wall: velto ({shown}) / peer ≤ {cold_limit}"
            ),
            ratio(cold(v), cold("peer")),
            cold_limit,
            true,
        );
        if samples.contains_key(&format!("project/{v}/2")) {
            added_row(
                &mut out,
                &format!("added to the project, 2 jobs, CPU: velto ({shown}) / peer ≤ {cpu_limit}"),
                added(v, "2", |s| s.cpu),
                added("peer", "2", |s| s.cpu),
                Some(cpu_limit),
            );
            added_row(
                &mut out,
                &format!("added to the project, 2 jobs, wall: velto ({shown}) / peer"),
                added(v, "2", |s| s.wall),
                added("peer", "2", |s| s.wall),
                None,
            );
            added_row(
                &mut out,
                &format!("added to the project, 4 jobs, wall: velto ({shown}) / peer ≤ 0.5"),
                added(v, "4", |s| s.wall),
                added("peer", "4", |s| s.wall),
                Some(0.5),
            );
        }
    }
    let script = |m: &str| median_of(&samples, &format!("cold/script-{m}/1"), |s| s.wall);
    ratio_row(
        &mut out,
        "build script compile, wall: velto's / spawn-only script ≤ 1.5",
        ratio(script("velto"), script("spawn")),
        1.5,
        true,
    );
    if !passes.is_empty() {
        for &n in &ns {
            for &v in &veltos {
                let shown = compiler(v);
                let (_, _, velto) = per_use(n, v);
                let (_, _, peer) = per_use(n, "peer");
                ratio_row(
                    &mut out,
                    &format!("expansion pass per use, N = {n}: velto ({shown}) / peer ≤ 0.65"),
                    ratio(velto, peer),
                    0.65,
                    true,
                );
                let Some(&before) = reference.get("expansion/tokenwise") else {
                    continue;
                };
                let (_, _, tokenwise) = per_use(n, "tokenwise");
                ratio_row(
                    &mut out,
                    &format!(
                        "expansion pass per use, N = {n}: velto ({shown}) / tokenwise ≤ {before:.2} (before)"
                    ),
                    ratio(velto, tokenwise),
                    before,
                    true,
                );
            }
        }
    }
    if let Some(&n) = ns.last() {
        let rss = |v: &str| median_of(&samples, &format!("use/{n}/{v}"), |s| s.rss_kib / 1024.0);
        let velto = veltos[0];
        let _ = writeln!(out, "\n## Memory\n");
        let _ = writeln!(
            out,
            "Peak resident memory of the compiler checking the N = {n} crate: {} {} MiB, \
             tokenwise {} MiB (ratio {}).",
            variant_name(velto),
            fmt_opt(rss(velto), 0),
            fmt_opt(rss("tokenwise"), 0),
            fmt_opt(rss(velto).zip(rss("tokenwise")).map(|(a, b)| a / b), 3)
        );
    }
    if let Some(same) = meta.get("expanded") {
        let _ = writeln!(
            out,
            "\nExpanded output of velto, the peer and the tokenwise macros against the baseline: {same}."
        );
    }
    if samples
        .values()
        .any(|rounds| rounds.len().to_string() != get("rounds"))
    {
        let _ = writeln!(
            out,
            "\nSome figures rest on fewer rounds than asked: a command failed in the others."
        );
    }
    if !failures.is_empty() {
        let _ = writeln!(out, "\n## Failures\n");
        for f in failures {
            let _ = writeln!(out, "- {f}");
        }
    }
    out
}

#[cfg(test)]
mod tests {
    use super::*;

    /// A work directory holding the given files, removed when dropped.
    struct Work(std::path::PathBuf);

    impl Work {
        fn new(test: &str, files: &[(&str, &str)]) -> Work {
            let dir =
                std::env::temp_dir().join(format!("velto-bench-{test}-{}", std::process::id()));
            std::fs::create_dir_all(&dir).unwrap();
            for (name, text) in files {
                std::fs::write(dir.join(name), text).unwrap();
            }
            Work(dir)
        }
    }

    impl Drop for Work {
        fn drop(&mut self) {
            let _ = std::fs::remove_dir_all(&self.0);
        }
    }

    fn row<'a>(report: &'a str, starts: &str) -> &'a str {
        report
            .lines()
            .find(|l| l.starts_with(starts))
            .unwrap_or_else(|| panic!("no row {starts:?} in\n{report}"))
    }

    #[test]
    fn compile_and_targets_from_samples() {
        // Two translation units over two rounds (the medians are the means of two here), a
        // failed command that must not count, the 2-job run, cold builds and core figures.
        let samples = "\
cxx/unit/gcc/velto_core_0.cpp/1\t0.50\t0.40\t0.05\t100\t0
cxx/unit/gcc/velto_core_0.cpp/2\t0.60\t0.50\t0.05\t100\t0
cxx/unit/gcc/derive/expand.cpp/1\t0.30\t0.20\t0.10\t100\t0
cxx/unit/gcc/derive/expand.cpp/2\t0.30\t0.20\t0.10\t100\t0
cxx/unit/gcc/derive/expand.cpp/3\t9.00\t9.00\t0.00\t100\t1
cxx/unit/clang/velto_core_0.cpp/1\t0.10\t0.08\t0.01\t100\t0
cxx/unit/clang/velto_core_0.cpp/2\t0.10\t0.08\t0.01\t100\t0
cxx/jobs2/gcc/1\t0.55\t0.70\t0.10\t100\t0
cxx/jobs2/gcc/2\t0.45\t0.70\t0.10\t100\t0
cxx/jobs2/clang/1\t0.60\t0.09\t0.01\t100\t0
cold/velto-gcc/2/1\t1.00\t1.0\t0\t100\t0
cold/velto-clang/2/1\t0.89\t1.0\t0\t100\t0
cold/peer/2/1\t4.00\t4.0\t0\t100\t0
cold/script-velto/1/1\t0.30\t0.28\t0\t100\t0
cold/script-spawn/1/1\t0.20\t0.19\t0\t100\t0
";
        let counts = "derive_velto/typical\t63\t40000\nvelto_custom/cast\t58\t50000\nderive_velto/small\t13\t9\n";
        let core = "name,iterations,real_time,cpu_time,time_unit,items_per_second\n\
                    \"derive_velto/typical_median\",1,2000,2000,ns,31500000\n";
        let reference = "# before\ninstructions/derive_velto/typical 80000\ninstructions/velto_custom/cast\t45000\n";
        let work = Work::new(
            "report-figures",
            &[
                ("samples.tsv", samples),
                ("callgrind.tsv", counts),
                ("core.csv", core),
                (
                    "reference.tsv",
                    format!("{reference}bridge/total 400\nbridge/core 100\n").as_str(),
                ),
                ("bridge.tsv", "6\t1800\t300\n"),
                (
                    "meta.tsv",
                    "rounds\t2\ncxx_commands\tthe build script's own\nvelto_variants\tvelto-gcc velto-clang\n\
                     cxx_gcc\tg++ 12\ncxx_clang\tclang 14\n",
                ),
            ],
        );
        let report = render(&work.0);
        assert!(
            report.contains("Compile commands: the build script's own."),
            "{report}"
        );
        assert!(
            report.contains("velto's core built with g++ (g++ 12) and clang++ (clang 14)."),
            "{report}"
        );
        for (start, whole) in [
            (
                "| g++: `derive/expand.cpp` ",
                "| g++: `derive/expand.cpp` | 0.30 | 0.30 |",
            ),
            (
                "| g++: `velto_core_0.cpp` ",
                "| g++: `velto_core_0.cpp` | 0.50 | 0.55 |",
            ),
            (
                "| g++: total, one at a time ",
                "| g++: total, one at a time | 0.80 | |",
            ),
            ("| g++: all, 2 jobs ", "| g++: all, 2 jobs | 0.80 | 0.50 |"),
            (
                "| clang++: total, one at a time ",
                "| clang++: total, one at a time | 0.09 | |",
            ),
            (
                "| C++ core compile, g++, CPU",
                "| C++ core compile, g++, CPU total (s) ≤ 0.9 | 0.80 | met |",
            ),
            (
                "| C++ core compile, clang++, wall",
                "| C++ core compile, clang++, wall with 2 jobs (s) ≤ 0.5 | 0.60 | **missed** |",
            ),
        ] {
            assert_eq!(row(&report, start), whole);
        }
        assert!(row(&report, "| C++ core compile, g++, wall").ends_with("| 0.500 | met |"));
        // Each compiler against its own limit: 0.25 for g++, 0.22 for clang++; a figure that
        // rounds to its limit shows a third digit.
        assert_eq!(
            row(
                &report,
                "| cold build, crate alone, 2 jobs, wall: velto (g++)"
            ),
            "| cold build, crate alone, 2 jobs, wall: velto (g++) / peer ≤ 0.25 | 0.250 | met |"
        );
        assert_eq!(
            row(&report, "| cold build, crate alone, 2 jobs, wall: velto (clang++)"),
            "| cold build, crate alone, 2 jobs, wall: velto (clang++) / peer ≤ 0.22 | 0.223 | **missed** |"
        );
        assert!(
            row(&report, "| `velto` with").contains("(C++ core included, g++) | 2 | 1.00 | 1.00 |")
        );
        // The build scripts' compiles: a row for each one measured, and their ratio.
        assert_eq!(
            row(&report, "| `velto_impl`'s build script"),
            "| `velto_impl`'s build script, its compile alone | 1 | 0.30 | 0.28 |"
        );
        assert!(row(&report, "| a build script that only spawns").ends_with("| 1 | 0.20 | 0.19 |"));
        assert!(!report.contains("| an empty build script"));
        assert!(row(&report, "| build script compile, wall").ends_with("| 1.500 | met |"));
        // The core alone is a diagnostic: its figures beside the count from before, no target.
        assert!(!report.contains("| core alone"));
        assert_eq!(
            row(&report, "| `derive_velto/typical` "),
            "| `derive_velto/typical` | 63 | 31.5 | 2000 | 40000 | 80000 |"
        );
        assert_eq!(
            row(&report, "| `derive_velto/small` "),
            "| `derive_velto/small` | 13 | — | — | 9 | — |"
        );
        // Per use, against the reference: 300 in all, 50 of them the core's.
        assert_eq!(
            row(&report, "| entry functions in all "),
            "| entry functions in all | 300 | 400 |"
        );
        assert_eq!(row(&report, "| the core "), "| the core | 50 | 100 |");
        assert_eq!(row(&report, "| the rest "), "| the rest | 250 | 300 |");
        // No nightly figures, no expansion verdicts.
        assert!(!report.contains("expansion pass per use"));
    }

    #[test]
    fn expansion_pass_against_the_peer_and_the_tokenwise_macros() {
        // N = 10, one round: (variant - baseline) / 30 per use. velto spends 0.3 s more than the
        // baseline, the peer 0.6 s and the tokenwise macros 0.33 s.
        let passes = "10/baseline/1\t1.0\n10/velto-gcc/1\t1.3\n10/velto-clang/1\t1.45\n10/peer/1\t1.6\n10/tokenwise/1\t1.33\n";
        let work = Work::new(
            "report-expansion",
            &[
                ("passes.tsv", passes),
                (
                    "reference.tsv",
                    "expansion/peer 0.76\nexpansion/tokenwise\t0.86\n",
                ),
                (
                    "meta.tsv",
                    "rounds\t1\nns\t10\ndate\tD\ncommit\tC\nseconds\t1254\nvelto_variants\tvelto-gcc velto-clang\n",
                ),
            ],
        );
        let report = render(&work.0);
        assert!(
            report.contains("on D, commit C, taking 21 minutes:"),
            "{report}"
        );
        assert_eq!(
            row(&report, "| 10 | tokenwise "),
            "| 10 | tokenwise | — | — | — | — | 11000.0 | — |"
        );
        assert_eq!(
            row(&report, "| 10 | velto, clang++ "),
            "| 10 | velto, clang++ | — | — | — | — | 15000.0 | — |"
        );
        assert_eq!(
            row(
                &report,
                "| expansion pass per use, N = 10: velto (g++) / peer"
            ),
            "| expansion pass per use, N = 10: velto (g++) / peer ≤ 0.65 | 0.50 | met |"
        );
        assert_eq!(
            row(
                &report,
                "| expansion pass per use, N = 10: velto (clang++) / peer"
            ),
            "| expansion pass per use, N = 10: velto (clang++) / peer ≤ 0.65 | 0.75 | **missed** |"
        );
        assert_eq!(
            row(&report, "| expansion pass per use, N = 10: velto (g++) / tokenwise"),
            "| expansion pass per use, N = 10: velto (g++) / tokenwise ≤ 0.86 (before) | 0.91 | **missed** |"
        );
    }

    #[test]
    fn what_each_macro_crate_adds_to_the_project() {
        // Two rounds: the program alone is slower in the second, and the additions are taken within
        // each round, so the drift cancels. velto with g++ adds 0.6 s of CPU in both rounds (wall
        // 0.4 and 0.3), the peer 0.5 and 0.4 (median 0.45); at 4 jobs velto adds 0.05 s of wall,
        // the peer 0.2.
        let mut samples = String::new();
        for (label, wall, cpu) in [
            ("project/alone/2/1", 5.0, 8.0),
            ("project/alone/2/2", 6.0, 9.0),
            ("project/velto-gcc/2/1", 5.4, 8.6),
            ("project/velto-gcc/2/2", 6.3, 9.6),
            ("project/peer/2/1", 5.2, 8.5),
            ("project/peer/2/2", 6.2, 9.4),
            ("project/alone/4/1", 4.0, 8.0),
            ("project/velto-gcc/4/1", 4.05, 8.7),
            ("project/peer/4/1", 4.2, 8.5),
            ("project/alone/4/2", 4.5, 8.0),
            ("project/velto-gcc/4/2", 4.55, 8.7),
            ("project/peer/4/2", 4.7, 8.5),
            ("warm/velto-gcc/4", 99.0, 99.0),
        ] {
            samples += &format!("{label}\t{wall}\t{cpu}\t0\t100\t0\n");
        }
        let work = Work::new(
            "report-project",
            &[
                ("samples.tsv", samples.as_str()),
                (
                    "meta.tsv",
                    "rounds\t2\nvelto_variants\tvelto-gcc velto-clang\nsyn\t1.0.107\n",
                ),
            ],
        );
        let report = render(&work.0);
        assert!(report.contains("## Added to a project"), "{report}");
        assert_eq!(
            row(&report, "| alone | 2 "),
            "| alone | 2 | 5.50 | 8.50 | — | — |"
        );
        assert_eq!(
            row(&report, "| velto, g++ | 2 "),
            "| velto, g++ | 2 | 5.85 | 9.10 | 0.35 | 0.60 |"
        );
        assert_eq!(
            row(&report, "| peer | 2 "),
            "| peer | 2 | 5.70 | 8.95 | 0.20 | 0.45 |"
        );
        // clang++ was not measured: a row of dashes, and no target rows for it.
        assert_eq!(
            row(&report, "| velto, clang++ | 4 "),
            "| velto, clang++ | 4 | — | — | — | — |"
        );
        assert!(!report.contains("added to the project, 2 jobs, CPU: velto (clang++)"));
        assert_eq!(
            row(&report, "| added to the project, 2 jobs, CPU: velto (g++)"),
            "| added to the project, 2 jobs, CPU: velto (g++) / peer ≤ 1.5 | 1.33 | met |"
        );
        assert_eq!(
            row(&report, "| added to the project, 2 jobs, wall: velto (g++)"),
            "| added to the project, 2 jobs, wall: velto (g++) / peer | 1.75 | shown |"
        );
        assert_eq!(
            row(&report, "| added to the project, 4 jobs, wall: velto (g++)"),
            "| added to the project, 4 jobs, wall: velto (g++) / peer ≤ 0.5 | 0.25 | met |"
        );
    }

    #[test]
    fn an_addition_within_noise_gives_no_ratio() {
        // With 4 jobs the peer adds 0.02 s in one round and takes 0.04 s off in the other: no
        // ratio to that, whatever velto adds; with 2 jobs it adds 0.3 s of CPU, a ratio.
        let mut samples = String::new();
        for (label, wall, cpu) in [
            ("project/alone/4/1", 4.0, 8.0),
            ("project/alone/4/2", 4.1, 8.1),
            ("project/velto-clang/4/1", 4.1, 8.4),
            ("project/velto-clang/4/2", 4.2, 8.5),
            ("project/peer/4/1", 4.02, 8.2),
            ("project/peer/4/2", 4.06, 8.3),
            ("project/alone/2/1", 5.0, 8.0),
            ("project/velto-clang/2/1", 5.02, 8.3),
            ("project/peer/2/1", 5.01, 8.3),
        ] {
            samples += &format!("{label}\t{wall}\t{cpu}\t0\t100\t0\n");
        }
        let work = Work::new(
            "report-noise",
            &[
                ("samples.tsv", samples.as_str()),
                ("meta.tsv", "rounds\t2\nvelto_variants\tvelto-clang\n"),
            ],
        );
        let report = render(&work.0);
        assert_eq!(
            row(
                &report,
                "| added to the project, 4 jobs, wall: velto (clang++)"
            ),
            "| added to the project, 4 jobs, wall: velto (clang++) / peer ≤ 0.5 | velto +0.10 s, \
             peer -0.01 s | not measurable: the peer adds less than 0.05 s |"
        );
        assert_eq!(
            row(
                &report,
                "| added to the project, 2 jobs, wall: velto (clang++)"
            ),
            "| added to the project, 2 jobs, wall: velto (clang++) / peer | velto +0.02 s, \
             peer +0.01 s | not measurable: the peer adds less than 0.05 s |"
        );
        assert_eq!(
            row(
                &report,
                "| added to the project, 2 jobs, CPU: velto (clang++)"
            ),
            "| added to the project, 2 jobs, CPU: velto (clang++) / peer ≤ 1 | 1.000 | met |"
        );
    }

    #[test]
    fn missing_figures_are_not_measured() {
        let work = Work::new("report-empty", &[("meta.tsv", "rounds\t1\n")]);
        let report = render(&work.0);
        assert!(!report.contains("## C++ core compile") && !report.contains("## Bridge"));
        for target in [
            "| C++ core compile, CPU",
            "| cold build, crate alone, 2 jobs, wall: velto (the default compiler)",
            "| build script compile",
        ] {
            assert!(
                row(&report, target).ends_with("| — | not measured |"),
                "{target}"
            );
        }
    }
}
