//! The runtime without its default `alloc` feature: reference casts compile as before, and an
//! owned cast is refused with a message that names the feature.

use std::path::{Path, PathBuf};
use std::process::Command;
use std::time::Duration;
use velto_e2e::{build, process};

const PROGRAM: &str = r#"
#![no_std]
#![no_main]
extern crate alloc;
use alloc::boxed::Box;
use velto::{velto_custom, VeltoCustom};

#[derive(VeltoCustom)]
#[repr(transparent)]
pub struct Name(str);

#[velto_custom]
pub fn from_str(s: &str) -> &Name;

#[velto_custom]
pub fn from_slice(s: &[u8]) -> &[Byte];

#[derive(VeltoCustom)]
#[repr(transparent)]
pub struct Byte(u8);
"#;

const OWNED: &str = r#"
#[velto_custom]
pub fn boxed(b: Box<str>) -> Box<Name>;
"#;

fn compile(source: &str, artifacts: &build::Artifacts, dir: &Path) -> process::Output {
    let file = dir.join("lib.rs");
    std::fs::write(&file, source).unwrap();
    let mut cmd = Command::new(std::env::var("RUSTC").unwrap_or_else(|_| "rustc".into()));
    cmd.args([
        "--edition",
        "2021",
        "--crate-type",
        "lib",
        "--emit",
        "metadata",
        "--color",
        "never",
    ])
    .arg(&file)
    .arg("--out-dir")
    .arg(dir)
    .arg("--extern")
    .arg(format!("velto={}", artifacts.velto.display()));
    for d in artifacts.dependency_dirs() {
        cmd.arg("-L").arg(format!("dependency={}", d.display()));
    }
    process::run(&mut cmd, Duration::from_secs(180)).unwrap()
}

#[test]
fn owned_casts_name_the_feature() {
    let workspace = PathBuf::from(env!("CARGO_MANIFEST_DIR")).join("../..");
    let target = workspace.join("target/e2e-without-alloc");
    let cargo = std::env::var("CARGO").unwrap_or_else(|_| "cargo".into());
    let artifacts =
        build::build_velto_with(&cargo, &workspace, &target, &["--no-default-features"])
            .unwrap_or_else(|e| panic!("{e}"));
    let dir = target.join("case");
    std::fs::create_dir_all(&dir).unwrap();

    let references = compile(PROGRAM, &artifacts, &dir);
    assert!(references.status.success(), "{}", references.stderr);

    let owned = compile(&format!("{PROGRAM}{OWNED}"), &artifacts, &dir);
    assert!(
        !owned.status.success(),
        "an owned cast compiled without `alloc`"
    );
    assert!(
        owned
            .stderr
            .contains("cannot turn `Box<str>` into `Box<Name>`")
            && owned.stderr.contains("need velto's `alloc` feature"),
        "{}",
        owned.stderr
    );
}
