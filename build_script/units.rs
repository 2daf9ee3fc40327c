//! The core's sources, and the unity translation units they are compiled in.

use crate::text::*;
use std::fs;
use std::mem::ManuallyDrop;

/// Adds the `.cpp` sources under `dir` to `sources`, with their sizes, largest first and equal
/// sizes by path, so that the units do not depend on the order in which directories are listed.
pub fn core_files(dir: Text, sources: &mut Vec<Text>, sizes: &mut Vec<usize>) {
    let mut read = match fs::read_dir(dir) {
        Ok(read) => ManuallyDrop::new(read),
        Err(e) => fail(cat(&["reading ", dir, ": ", failed(e)])),
    };
    for entry in &mut *read {
        let entry = match entry {
            Ok(entry) => ManuallyDrop::new(entry),
            Err(e) => {
                dropped(e);
                continue;
            }
        };
        let name = match entry.file_name().into_string() {
            Ok(name) => name.leak(),
            Err(name) => fail(cat(&[
                "a file under ",
                dir,
                " has a name that is not UTF-8: ",
                &name.to_string_lossy(),
            ])),
        };
        let path = join(dir, name);
        let meta = match fs::metadata(path) {
            Ok(meta) => meta,
            Err(e) => {
                dropped(e);
                continue;
            }
        };
        if meta.is_dir() {
            core_files(path, sources, sizes);
            continue;
        }
        if path.ends_with(".cpp") {
            // Sorted by hand as it comes: the standard sort's generic code would be a large share
            // of what this script takes to compile.
            let size = meta.len() as usize;
            let mut at = sources.len();
            sources.push(path);
            sizes.push(size);
            while at > 0
                && (sizes[at - 1] < size || (sizes[at - 1] == size && sources[at - 1] > path))
            {
                sources.swap(at - 1, at);
                sizes.swap(at - 1, at);
                at -= 1;
            }
        }
    }
}

/// Each translation unit costs a compiler start and the parsing of the shared headers, so the
/// sources are compiled in a few unity units, one per job slot free (`run::free_slots`), balanced
/// by size.
pub fn unity_units(sources: &[Text], sizes: &[usize], jobs: usize, out: Text) -> Words {
    let mut count = if jobs < sources.len() {
        jobs
    } else {
        sources.len()
    };
    if count == 0 {
        count = 1;
    }
    let loads = list();
    let texts = list();
    for _ in 0..count {
        loads.push(0);
        texts.push("");
    }
    // In the order of `sources`, largest first, each to the lightest unit so far.
    for k in 0..sources.len() {
        let mut lightest = 0;
        for g in 1..count {
            if loads[g] < loads[lightest] {
                lightest = g;
            }
        }
        loads[lightest] += sizes[k];
        texts[lightest] = cat(&[texts[lightest], "#include \"", sources[k], "\"\n"]);
    }
    let units = list();
    for k in 0..count {
        let unit = join(out, cat(&["velto_core_", decimal(k), ".cpp"]));
        // Rewriting an unchanged unit would only make the compiler's output look stale.
        let unchanged = match read(unit) {
            Some(old) => old == texts[k],
            None => false,
        };
        if !unchanged {
            write(unit, texts[k]);
        }
        units.push(unit);
    }
    units
}
