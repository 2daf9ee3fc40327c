//! What only the MSVC targets need: the Visual C++ tools that the Visual Studio installer lists,
//! and the archiver beside them.

use crate::compiler::on_path;
use crate::text::*;

/// The Visual Studio installer's `vswhere.exe`, which lists the installations of Visual C++. It
/// exists only on a Windows host; elsewhere a compiler for an MSVC target comes from `CXX` or
/// `PATH`, so this is compiled for Windows hosts alone.
#[cfg(windows)]
pub mod vswhere {
    use super::*;
    use std::fs;
    use std::mem::ManuallyDrop;

    /// Runs a command to its end: `Ok` of how it ended (empty when it succeeded), its standard
    /// error and its output, or `Err` of why it could not be run.
    fn output(words: &[Text]) -> Result<[Text; 3], Text> {
        let o = match command(words).output() {
            Ok(o) => ManuallyDrop::new(o),
            Err(e) => return Err(failed(e)),
        };
        let status = if o.status.success() {
            ""
        } else {
            shown(&o.status)
        };
        Ok([status, lossy(&o.stderr), lossy(&o.stdout)])
    }

    /// The names of the entries of `dir` that are UTF-8; none when it cannot be read. The walk
    /// over the sources reads its directories itself, since a shared listing would be compiled on
    /// every host for this module's sake.
    fn dir_names(dir: Text) -> Words {
        let entries = list();
        let mut read = match fs::read_dir(dir) {
            Ok(read) => ManuallyDrop::new(read),
            Err(e) => {
                dropped(e);
                return entries;
            }
        };
        for entry in &mut *read {
            let entry = match entry {
                Ok(entry) => ManuallyDrop::new(entry),
                Err(e) => {
                    dropped(e);
                    continue;
                }
            };
            if let Ok(name) = entry.file_name().into_string() {
                entries.push(name.leak());
            }
        }
        entries
    }

    /// What the lookup of the compiler tries, for the hint when it finds none.
    pub const TRIED: &str = "`cl.exe` on PATH, then the Visual C++ tools that vswhere.exe lists";

    /// The Visual C++ tools' name for the architecture of a target triple.
    fn vc_arch(triple: Text) -> Text {
        let first = match find(triple.as_bytes(), b"-", 0) {
            Some(dash) => &triple[..dash],
            None => triple,
        };
        if first == "aarch64" || first == "arm64ec" {
            "arm64"
        } else if first == "i586" || first == "i686" {
            "x86"
        } else {
            "x64"
        }
    }

    /// The `bin\Host<host>\<target>` directory of the newest Visual C++ tools over every
    /// installation that the Visual Studio installer's `vswhere.exe` reports, or nothing.
    pub fn vc_tools() -> Text {
        let mut base = var("ProgramFiles(x86)");
        if base.is_empty() {
            base = var("ProgramFiles");
        }
        if base.is_empty() {
            return "";
        }
        let vswhere = join(
            join(join(base, "Microsoft Visual Studio"), "Installer"),
            "vswhere.exe",
        );
        let asked = [
            vswhere,
            "-products",
            "*",
            "-property",
            "installationPath",
            "-utf8",
        ];
        let Ok([_, _, listed]) = output(&asked) else {
            return "";
        };
        // Host tools of the machine's own kind first, else x64 ones (Windows on Arm runs them).
        let hosts: &[Text] = &[cat(&["Host", vc_arch(var("HOST"))]), "Hostx64"];
        let target = vc_arch(var("TARGET"));
        let mut best = "";
        let mut best_version = "";
        let mut start = 0;
        while start < listed.len() {
            let end = line_end(listed, start);
            let install = trimmed(&listed[start..end]);
            start = end + 1;
            if install.is_empty() {
                continue;
            }
            let tools = join(join(join(install, "VC"), "Tools"), "MSVC");
            for version in dir_names(tools) {
                for host in hosts {
                    let dir = join(join(join(join(tools, version), "bin"), host), target);
                    if is_file(join(dir, "cl.exe")) {
                        if best.is_empty() || newer(version, best_version) {
                            best = dir;
                            best_version = version;
                        }
                        break;
                    }
                }
            }
        }
        best
    }

    /// Whether the version `a` is newer than `b`: their numbers between dots compared in turn, a
    /// part that is no number counting as 0, and a longer version newer than its own prefix.
    fn newer(a: Text, b: Text) -> bool {
        let (mut i, mut j) = (0, 0);
        while i <= a.len() && j <= b.len() {
            let a_end = match find(a.as_bytes(), b".", i) {
                Some(dot) => dot,
                None => a.len(),
            };
            let b_end = match find(b.as_bytes(), b".", j) {
                Some(dot) => dot,
                None => b.len(),
            };
            let x = number(&a[i..a_end]);
            let y = number(&b[j..b_end]);
            if x != y {
                return x > y;
            }
            i = a_end + 1;
            j = b_end + 1;
        }
        i <= a.len()
    }
}

/// A host without `vswhere.exe`: only `PATH` is searched for `cl.exe`.
#[cfg(not(windows))]
pub mod vswhere {
    pub const TRIED: &str = "`cl.exe` on PATH";

    pub fn vc_tools() -> super::Text {
        ""
    }
}

/// The archiver when no variable names one: `ar`, or for an MSVC target `lib.exe` on `PATH`, else
/// the one beside the Visual C++ tools that the compiler came from (`tools_dir`).
pub fn default_archiver(msvc_target: bool, tools_dir: Text) -> Words {
    if !msvc_target {
        return named("ar");
    }
    if !on_path("lib.exe") && !tools_dir.is_empty() {
        return named(join(tools_dir, "lib.exe"));
    }
    named("lib.exe")
}
