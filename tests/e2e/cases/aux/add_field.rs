//@ proc-macro
//! `#[add_field]`: inserts `pad: [u64; 2],` as the first field of a struct with named fields, as
//! an attribute macro written after a derive may change the struct that the derive has read.
use proc_macro::{Delimiter, Group, TokenStream, TokenTree};

#[proc_macro_attribute]
pub fn add_field(_args: TokenStream, item: TokenStream) -> TokenStream {
    item.into_iter()
        .map(|tree| match tree {
            TokenTree::Group(g) if g.delimiter() == Delimiter::Brace => {
                let mut body: TokenStream = "pad: [u64; 2],".parse().unwrap();
                body.extend(g.stream());
                TokenTree::Group(Group::new(Delimiter::Brace, body))
            }
            other => other,
        })
        .collect()
}
