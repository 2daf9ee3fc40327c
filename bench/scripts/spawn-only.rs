//! The least a build script of this kind does: spawns the compiler on two units at once and then
//! the archiver, and names the library. Its compile is the floor that velto_impl's build script
//! is measured against (bench/run, cold builds); it is compiled, never run.
use std::env;
use std::process::Command;

fn main() {
    let out = env::var("OUT_DIR").expect("OUT_DIR");
    let mut children = Vec::new();
    for unit in ["velto_core_0", "velto_core_1"] {
        let child = Command::new("c++")
            .args(["-std=c++20", "-Og", "-fPIC", "-c"])
            .arg(format!("{out}/{unit}.cpp"))
            .arg("-o")
            .arg(format!("{out}/{unit}.o"))
            .spawn()
            .expect("running c++");
        children.push(child);
    }
    for mut child in children {
        assert!(child.wait().expect("waiting for c++").success());
    }
    let status = Command::new("ar")
        .arg("crs")
        .arg(format!("{out}/libvelto_core.a"))
        .arg(format!("{out}/velto_core_0.o"))
        .arg(format!("{out}/velto_core_1.o"))
        .status()
        .expect("running ar");
    assert!(status.success());
    println!("cargo:rustc-link-search=native={out}");
    println!("cargo:rustc-link-lib=static=velto_core");
}
