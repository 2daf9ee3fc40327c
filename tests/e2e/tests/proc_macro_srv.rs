//! The IDE path: the toolchain's proc-macro server (the one rust-analyzer runs) loads the same
//! proc-macro library as the compiler. It must list the three macros and expand each sample below
//! to exactly the tokens that the compiler's own expansion holds. Skips itself, saying so, where
//! the toolchain ships no server.

use std::path::{Path, PathBuf};
use std::process::{Command, ExitCode};
use std::time::Duration;
use velto_e2e::ide::{self, Flat, Server};
use velto_e2e::json::Json;
use velto_e2e::{build, process};

/// One use of a macro: the tokens the compiler hands it, and the source line that the compiler
/// itself expands.
struct Sample {
    name: &'static str,
    kind: &'static str,
    /// The item as the macro receives it (for a derive: without the `#[derive]`).
    input: &'static str,
    /// The attribute's argument tokens; `Some("")` for an attribute without arguments.
    attribute: Option<&'static str>,
    /// The same use, as written in a crate.
    source: &'static str,
}

const SAMPLES: &[Sample] = &[
    Sample {
        name: "Velto",
        kind: "CustomDerive",
        input: "#[repr(transparent)] pub struct Name<'a>(core::marker::PhantomData<&'a ()>, str);",
        attribute: None,
        source: "#[derive(velto::Velto)] #[repr(transparent)] \
                 pub struct Name<'a>(core::marker::PhantomData<&'a ()>, str);",
    },
    Sample {
        name: "VeltoCustom",
        kind: "CustomDerive",
        input: "#[repr(C)] pub struct Tagged<T> { #[trivial] unit: (), value: T }",
        attribute: None,
        source: "#[derive(velto::VeltoCustom)] #[repr(C)] \
                 pub struct Tagged<T> { #[trivial] unit: (), value: T }",
    },
    Sample {
        name: "velto_custom",
        kind: "Attr",
        input: "pub const fn tagged<T>(value: &mut T) -> &mut Tagged<T>;",
        attribute: Some(""),
        source: "#[velto::velto_custom] pub const fn tagged<T>(value: &mut T) -> &mut Tagged<T>;",
    },
];

fn main() -> ExitCode {
    match run() {
        Ok(Some(skip)) => {
            println!("proc-macro server test skipped: {skip}");
            ExitCode::SUCCESS
        }
        Ok(None) => ExitCode::SUCCESS,
        Err(e) => {
            eprintln!("proc-macro server test failed: {e}");
            ExitCode::FAILURE
        }
    }
}

fn run() -> Result<Option<String>, String> {
    let compilers = build::find_compilers()?;
    let Some(sysroot) = compilers.sysroot.clone() else {
        return Ok(Some("`rustc --print sysroot` failed".into()));
    };
    let server_path = sysroot.join("libexec").join("rust-analyzer-proc-macro-srv");
    if !server_path.exists() {
        return Ok(Some(format!("{} is absent", server_path.display())));
    }
    let workspace = PathBuf::from(env!("CARGO_MANIFEST_DIR")).join("../..");
    let target = workspace.join("target").join("e2e");
    let artifacts = build::build_velto("cargo", &workspace, &target)?;
    let lib = artifacts
        .velto_impl
        .to_str()
        .ok_or("a proc-macro path that is not UTF-8")?;

    let mut server = Server::start(&server_path)?;
    let version = match server
        .request(r#"{"ApiVersionCheck":{}}"#)?
        .get("ApiVersionCheck")
    {
        Some(Json::Number(n)) => n.parse::<u32>().map_err(|e| e.to_string())?,
        other => return Err(format!("unexpected version answer {other:?}")),
    };
    if version < ide::MIN_API_VERSION {
        return Ok(Some(format!(
            "the server speaks API {version}, older than this test's"
        )));
    }

    let listed = server.request(&format!(
        r#"{{"ListMacros":{{"dylib_path":{}}}}}"#,
        ide::json_string(lib)
    ))?;
    let listed = listed
        .get("ListMacros")
        .and_then(|r| r.get("Ok"))
        .ok_or(format!("{listed:?}"))?;
    let mut names: Vec<(String, String)> = listed
        .as_array()
        .iter()
        .filter_map(|pair| match pair.as_array() {
            [name, kind] => Some((name.as_str()?.to_string(), kind.as_str()?.to_string())),
            _ => None,
        })
        .collect();
    names.sort();
    let mut wanted: Vec<(String, String)> = SAMPLES
        .iter()
        .map(|s| (s.name.to_string(), s.kind.to_string()))
        .collect();
    wanted.sort();
    if names != wanted {
        return Err(format!("the server lists {names:?}, not {wanted:?}"));
    }

    let expanded = compiler_expansion(&compilers.rustc, &artifacts, &target)?;
    for sample in SAMPLES {
        let input = Flat::encode(&ide::lex(sample.input)?, 1);
        let attributes = match sample.attribute {
            Some(args) => Flat::encode(&ide::lex(args)?, 1).to_json(),
            None => "null".into(),
        };
        let request = format!(
            r#"{{"ExpandMacro":{{"lib":{},"env":[],"current_dir":null,"macro_body":{},"macro_name":{},"attributes":{},"has_global_spans":{{"def_site":0,"call_site":0,"mixed_site":0}}}}}}"#,
            ide::json_string(lib),
            input.to_json(),
            ide::json_string(sample.name),
            attributes
        );
        let answer = server.request(&request)?;
        let tree = answer
            .get("ExpandMacro")
            .and_then(|r| r.get("Ok"))
            .ok_or_else(|| format!("`{}` did not expand: {answer:?}", sample.name))?;
        let mut tokens = Vec::new();
        ide::flatten(&Flat::from_json(tree)?.decode()?, &mut tokens);
        let tokens = as_printed(tokens);
        if tokens.len() < 10 {
            return Err(format!("`{}` expanded to only {tokens:?}", sample.name));
        }
        if !expanded
            .windows(tokens.len())
            .any(|w| w == tokens.as_slice())
        {
            return Err(format!(
                "the server's expansion of `{}` is not in the compiler's:\nserver:   {}\ncompiler: {}",
                sample.name,
                tokens.join(" "),
                expanded.join(" ")
            ));
        }
        println!(
            "ok  {} ({} tokens, same as the compiler's)",
            sample.name,
            tokens.len()
        );
    }
    Ok(None)
}

/// The tokens of the samples' crate after the compiler's expansion. `-Zunpretty=expanded` is
/// unstable; `RUSTC_BOOTSTRAP` lets this toolchain's compiler, the one that built the library,
/// print it.
fn compiler_expansion(
    rustc: &str,
    artifacts: &build::Artifacts,
    target: &Path,
) -> Result<Vec<String>, String> {
    let dir = target.join("ide");
    std::fs::create_dir_all(&dir).map_err(|e| e.to_string())?;
    let file = dir.join("samples.rs");
    let source: String = SAMPLES.iter().map(|s| format!("{}\n", s.source)).collect();
    std::fs::write(&file, format!("{source}fn main() {{}}\n")).map_err(|e| e.to_string())?;
    let mut cmd = Command::new(rustc);
    cmd.env("RUSTC_BOOTSTRAP", "1")
        .args(["--edition", "2021", "-Zunpretty=expanded", "--extern"])
        .arg(format!("velto={}", artifacts.velto.display()));
    for dir in artifacts.dependency_dirs() {
        cmd.arg("-L").arg(format!("dependency={}", dir.display()));
    }
    cmd.arg(&file);
    let out = process::run(&mut cmd, Duration::from_secs(120))?;
    if !out.status.success() {
        return Err(format!(
            "the compiler could not expand the samples:\n{}",
            out.stderr
        ));
    }
    let mut tokens = Vec::new();
    ide::flatten(&ide::lex(&out.stdout)?, &mut tokens);
    let tokens = as_printed(tokens);
    // The expansion must hold the samples' outputs, not merely their inputs.
    if !tokens.iter().any(|t| t == "__private") {
        return Err(format!(
            "no generated code in the compiler's expansion:\n{}",
            out.stdout
        ));
    }
    Ok(tokens)
}

/// Tokens as the compiler prints an expanded crate: it applies `#[cfg(debug_assertions)]` (true
/// in its unoptimised default) and drops the attribute, and it writes lists with or without a
/// trailing comma as it likes, so commas before a closing delimiter are dropped on both sides.
fn as_printed(tokens: Vec<String>) -> Vec<String> {
    let cfg = ["#", "[", "cfg", "(", "debug_assertions", ")", "]"];
    let mut out: Vec<String> = Vec::with_capacity(tokens.len());
    let mut k = 0;
    while k < tokens.len() {
        if tokens[k..].starts_with(&cfg.map(String::from)) {
            k += cfg.len();
            continue;
        }
        if tokens[k] == ","
            && tokens
                .get(k + 1)
                .is_some_and(|t| [")", "]", "}"].contains(&t.as_str()))
        {
            k += 1;
            continue;
        }
        out.push(tokens[k].clone());
        k += 1;
    }
    out
}
