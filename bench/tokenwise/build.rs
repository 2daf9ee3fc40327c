//! Points the macro at the prepared output table named by `VELTO_TOKENWISE_TABLE` (written by the
//! benchmark generator), or at an empty table when the variable is unset.

use std::env;
use std::path::PathBuf;

fn main() {
    println!("cargo:rerun-if-env-changed=VELTO_TOKENWISE_TABLE");
    let out = PathBuf::from(env::var("OUT_DIR").unwrap());
    let table = match env::var("VELTO_TOKENWISE_TABLE") {
        Ok(path) if !path.is_empty() => {
            println!("cargo:rerun-if-changed={path}");
            println!("cargo:rerun-if-changed={path}.idx");
            PathBuf::from(path)
        }
        _ => {
            let empty = out.join("empty-table");
            std::fs::write(&empty, "").unwrap();
            std::fs::write(out.join("empty-table.idx"), "").unwrap();
            empty
        }
    };
    println!("cargo:rustc-env=VELTO_TOKENWISE_TABLE_PATH={}", table.display());
}
