//! A command-line program with the usual derives (clap, serde, thiserror), and one newtype that
//! derives `Velto` when the `with-velto` or `with-peer` feature brings a macro for it.

use clap::Parser;
use serde::{Deserialize, Serialize};

#[cfg(feature = "with-peer")]
extern crate peer_runtime as velto;
#[cfg(feature = "with-velto")]
use velto::Velto;
#[cfg(feature = "with-peer")]
use velto_peer::Velto;

#[derive(Parser, Debug)]
struct Args {
    /// How many times to say it.
    #[arg(long, default_value_t = 1)]
    count: u32,
    /// Whom to greet.
    name: Option<String>,
}

#[derive(Serialize, Deserialize, Debug, Clone, PartialEq)]
struct Entry {
    id: u64,
    label: String,
    tags: Vec<String>,
}

#[derive(thiserror::Error, Debug)]
enum AppError {
    #[error("no name given")]
    Missing,
    #[error("count {count} out of range")]
    Range { count: u32 },
}

#[cfg(any(feature = "with-velto", feature = "with-peer"))]
#[derive(Velto)]
#[repr(transparent)]
struct Label(str);

#[cfg(any(feature = "with-velto", feature = "with-peer"))]
fn label(text: &str) -> &str {
    use velto::Velto as _;
    &Label::velto(text).0
}

#[cfg(not(any(feature = "with-velto", feature = "with-peer")))]
fn label(text: &str) -> &str {
    text
}

fn main() -> Result<(), AppError> {
    let args = Args::parse();
    if args.count == 0 || args.count > 10 {
        return Err(AppError::Range { count: args.count });
    }
    let name = args.name.ok_or(AppError::Missing)?;
    let entry = Entry { id: 1, label: label(&name).to_string(), tags: Vec::new() };
    for _ in 0..args.count {
        println!("{entry:?}");
    }
    Ok(())
}
