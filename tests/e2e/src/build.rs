//! Building `velto` once and finding its artifacts, and choosing the compilers for the cases.

use crate::json::{self, Json};
use crate::process;
use std::path::{Path, PathBuf};
use std::process::Command;
use std::time::Duration;

#[derive(Debug, PartialEq, Eq)]
pub struct Artifacts {
    /// The `velto` rlib, passed as `--extern velto=`.
    pub velto: PathBuf,
    /// The `velto_impl` proc-macro library that the rlib names.
    pub velto_impl: PathBuf,
}

impl Artifacts {
    /// The directories for `-L dependency=`, where the compiler finds the proc-macro.
    pub fn dependency_dirs(&self) -> Vec<PathBuf> {
        let mut dirs: Vec<PathBuf> = [&self.velto, &self.velto_impl]
            .iter()
            .filter_map(|p| p.parent().map(Path::to_path_buf))
            .collect();
        dirs.dedup();
        dirs
    }
}

fn filenames(message: &Json) -> impl Iterator<Item = &str> {
    message
        .get("filenames")
        .map(Json::as_array)
        .unwrap_or(&[])
        .iter()
        .filter_map(Json::as_str)
}

/// Reads the output of `cargo build --message-format=json`: the artifacts, or the compiler's
/// rendered messages when the build did not produce them.
pub fn parse_cargo_output(stdout: &str) -> Result<Artifacts, String> {
    let mut velto = None;
    let mut velto_impl = None;
    let mut messages = String::new();
    for line in stdout.lines().filter(|l| l.starts_with('{')) {
        let message =
            json::parse(line).map_err(|e| format!("unreadable cargo message ({e}): {line}"))?;
        let target = message.get("target");
        let name = target.and_then(|t| t.get("name")).and_then(Json::as_str);
        let kinds: Vec<&str> = target
            .and_then(|t| t.get("kind"))
            .map(Json::as_array)
            .unwrap_or(&[])
            .iter()
            .filter_map(Json::as_str)
            .collect();
        match message.get("reason").and_then(Json::as_str) {
            Some("compiler-artifact") if name == Some("velto") && kinds.contains(&"lib") => {
                velto = filenames(&message)
                    .find(|f| f.ends_with(".rlib"))
                    .map(PathBuf::from);
            }
            Some("compiler-artifact")
                if name == Some("velto_impl") && kinds.contains(&"proc-macro") =>
            {
                velto_impl = filenames(&message).next().map(PathBuf::from);
            }
            Some("compiler-message") => {
                if let Some(text) = message
                    .get("message")
                    .and_then(|m| m.get("rendered"))
                    .and_then(Json::as_str)
                {
                    messages.push_str(text);
                }
            }
            _ => {}
        }
    }
    match (velto, velto_impl) {
        (Some(velto), Some(velto_impl)) => Ok(Artifacts { velto, velto_impl }),
        (velto, velto_impl) => {
            let missing: Vec<&str> = [
                ("velto rlib", velto.is_none()),
                ("velto_impl proc-macro", velto_impl.is_none()),
            ]
            .iter()
            .filter(|m| m.1)
            .map(|m| m.0)
            .collect();
            Err(format!(
                "cargo reported no {}\n{messages}",
                missing.join(" and no ")
            ))
        }
    }
}

/// Builds `velto` with its own target directory: the cargo that runs this test holds the lock of
/// the main one.
pub fn build_velto(cargo: &str, workspace: &Path, target_dir: &Path) -> Result<Artifacts, String> {
    build_velto_with(cargo, workspace, target_dir, &[])
}

/// [`build_velto`] with further arguments for cargo, such as `--no-default-features`.
pub fn build_velto_with(
    cargo: &str,
    workspace: &Path,
    target_dir: &Path,
    extra: &[&str],
) -> Result<Artifacts, String> {
    let mut cmd = Command::new(cargo);
    cmd.args([
        "build",
        "-p",
        "velto",
        "--message-format=json",
        "--manifest-path",
    ])
    .arg(workspace.join("Cargo.toml"))
    .args(extra)
    .current_dir(workspace)
    .env("CARGO_TARGET_DIR", target_dir);
    // Generous: a cold build compiles the C++ core.
    let out = process::run(&mut cmd, Duration::from_secs(1800))?;
    match parse_cargo_output(&out.stdout) {
        Ok(artifacts) if out.status.success() => Ok(artifacts),
        Ok(_) => Err(format!(
            "`cargo build -p velto` failed ({})\n{}",
            out.status, out.stderr
        )),
        Err(e) => Err(format!(
            "`cargo build -p velto` failed ({}): {e}\n{}",
            out.status, out.stderr
        )),
    }
}

fn version(tool: &str) -> Option<String> {
    let out = process::run(Command::new(tool).arg("-V"), Duration::from_secs(60)).ok()?;
    out.status.success().then(|| out.stdout.trim().to_string())
}

/// The commit and date in `name 1.2.3 (abcdef123 2024-01-01)`; clippy prints a longer hash.
fn build_id(version: &str) -> Option<(String, String)> {
    let inner = version.split_once('(')?.1.split_once(')')?.0;
    let (hash, date) = inner.split_once(' ')?;
    Some((hash.chars().take(9).collect(), date.trim().to_string()))
}

pub struct Compilers {
    pub rustc: String,
    /// For pass cases: `clippy-driver` of the same toolchain when there is one, else `rustc`.
    pub pass: String,
    pub sysroot: Option<PathBuf>,
}

pub fn find_compilers() -> Result<Compilers, String> {
    let rustc = std::env::var("RUSTC").unwrap_or_else(|_| "rustc".into());
    let rustc_version = version(&rustc).ok_or_else(|| format!("`{rustc} -V` failed"))?;
    // A clippy of another toolchain could not read the rlib that `rustc` built.
    let pass = match version("clippy-driver") {
        Some(v) if build_id(&v).is_some() && build_id(&v) == build_id(&rustc_version) => {
            "clippy-driver".to_string()
        }
        _ => rustc.clone(),
    };
    let sysroot = process::run(
        Command::new(&rustc).args(["--print", "sysroot"]),
        Duration::from_secs(60),
    )
    .ok()
    .filter(|o| o.status.success())
    .map(|o| PathBuf::from(o.stdout.trim()));
    Ok(Compilers {
        rustc,
        pass,
        sysroot,
    })
}

#[cfg(test)]
mod tests {
    use super::*;

    const BUILD: &str = concat!(
        r#"{"reason":"compiler-artifact","package_id":"path+file:///w#velto_impl@0.1.0","target":{"kind":["custom-build"],"crate_types":["bin"],"name":"build-script-build"},"filenames":["/t/debug/build/velto_impl-1/build-script-build"],"fresh":true}"#,
        "\n",
        r#"{"reason":"build-script-executed","package_id":"path+file:///w#velto_impl@0.1.0","out_dir":"/t/debug/build/velto_impl-2/out"}"#,
        "\n",
        r#"{"reason":"compiler-artifact","package_id":"path+file:///w#velto_impl@0.1.0","target":{"kind":["proc-macro"],"crate_types":["proc-macro"],"name":"velto_impl"},"filenames":["/t/debug/deps/libvelto_impl-3.so"],"fresh":true}"#,
        "\n",
        r#"{"reason":"compiler-artifact","package_id":"path+file:///w/velto#0.1.0","target":{"kind":["lib"],"crate_types":["lib"],"name":"velto"},"filenames":["/t/debug/deps/libvelto-4.rmeta","/t/debug/deps/libvelto-4.rlib"],"fresh":false}"#,
        "\n",
        r#"{"reason":"build-finished","success":true}"#,
        "\n",
    );

    #[test]
    fn finds_both_artifacts() {
        let a = parse_cargo_output(BUILD).unwrap();
        assert_eq!(a.velto, PathBuf::from("/t/debug/deps/libvelto-4.rlib"));
        assert_eq!(
            a.velto_impl,
            PathBuf::from("/t/debug/deps/libvelto_impl-3.so")
        );
        assert_eq!(a.dependency_dirs(), [PathBuf::from("/t/debug/deps")]);
    }

    #[test]
    fn a_failed_build_shows_the_compiler_messages() {
        let failed = concat!(
            r#"{"reason":"compiler-artifact","target":{"kind":["proc-macro"],"name":"velto_impl"},"filenames":["/t/libvelto_impl.so"]}"#,
            "\n",
            r#"{"reason":"compiler-message","target":{"kind":["lib"],"name":"velto"},"message":{"rendered":"error[E0463]: can't find crate\n","level":"error"}}"#,
            "\n",
            r#"{"reason":"build-finished","success":false}"#,
        );
        let err = parse_cargo_output(failed).unwrap_err();
        assert!(err.starts_with("cargo reported no velto rlib\n"), "{err}");
        assert!(err.contains("error[E0463]: can't find crate"), "{err}");
        let err = parse_cargo_output("").unwrap_err();
        assert!(
            err.contains("no velto rlib and no velto_impl proc-macro"),
            "{err}"
        );
        assert!(parse_cargo_output("{not json").is_err());
    }

    #[test]
    fn matches_toolchains_by_commit_and_date() {
        let rustc = build_id("rustc 1.95.0 (59807616e 2026-04-14)");
        assert_eq!(rustc, Some(("59807616e".into(), "2026-04-14".into())));
        assert_eq!(build_id("clippy 0.1.95 (59807616e1 2026-04-14)"), rustc);
        assert_ne!(build_id("clippy 0.1.94 (0123456789 2026-03-01)"), rustc);
        assert_eq!(build_id("rustc 1.95.0"), None);
    }
}
