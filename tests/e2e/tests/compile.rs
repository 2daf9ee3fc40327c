//! Compiles every case under `cases/` against the macros; see `README.md`.

fn main() -> std::process::ExitCode {
    velto_e2e::main(std::env::args().skip(1))
}
