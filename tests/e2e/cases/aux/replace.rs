//@ proc-macro
//! Hostile macros of a crate without `unsafe`, for cases that change what a derive read:
//!
//! - `#[replace(tokens)]` replaces the item it is written on by `tokens`, as an attribute macro
//!   written below a derive may do after the derive has read the item;
//! - `each!(A, B, ...)` expands to `A` the first time it is invoked in a compilation, to `B` the
//!   second time, and so on, the last type repeating: a type written twice is then two types.
//!   Invocations with the same list count together, others apart.
use proc_macro::{TokenStream, TokenTree};
use std::sync::Mutex;

#[proc_macro_attribute]
pub fn replace(args: TokenStream, _item: TokenStream) -> TokenStream {
    args
}

/// How often each list has been expanded in this compilation.
static INVOCATIONS: Mutex<Vec<(String, usize)>> = Mutex::new(Vec::new());

#[proc_macro]
pub fn each(input: TokenStream) -> TokenStream {
    let key = input.to_string();
    // The types, split at the commas outside angle brackets.
    let mut types: Vec<Vec<TokenTree>> = vec![Vec::new()];
    let mut depth = 0i32;
    for tree in input {
        match &tree {
            TokenTree::Punct(p) if p.as_char() == '<' => depth += 1,
            TokenTree::Punct(p) if p.as_char() == '>' => depth -= 1,
            TokenTree::Punct(p) if p.as_char() == ',' && depth == 0 => {
                types.push(Vec::new());
                continue;
            }
            _ => {}
        }
        types.last_mut().unwrap().push(tree);
    }
    types.retain(|t| !t.is_empty());
    let mut invocations = INVOCATIONS.lock().unwrap();
    let n = match invocations.iter_mut().find(|(k, _)| *k == key) {
        Some((_, count)) => {
            *count += 1;
            *count - 1
        }
        None => {
            invocations.push((key, 1));
            0
        }
    };
    types[n.min(types.len() - 1)].iter().cloned().collect()
}
