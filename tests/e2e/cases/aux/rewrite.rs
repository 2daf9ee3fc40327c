//@ proc-macro
//! `#[rewrite(mode = "...")]`: changes the struct it is written on, as an attribute macro written
//! below a derive may change the item that the derive has already read. No `unsafe` anywhere.
//!
//! - `retype = "N: Type"`: field N (counted from 0) gets the type `Type`;
//! - `append = "field"`: `field` (`name: Type` or `Type`) becomes the last field;
//! - `remove = "N"`: field N is dropped;
//! - `rename = "N: name"`: field N gets the name `name`;
//! - `cfg = "N"`: field N gets `#[cfg(any())]`, which removes it;
//! - `reorder = ""`: the fields in reverse order;
//! - `repr = "items"`: every `#[repr(...)]` of the struct becomes `#[repr(items)]`.
use proc_macro::{Delimiter, Group, Spacing, TokenStream, TokenTree};

#[proc_macro_attribute]
pub fn rewrite(args: TokenStream, item: TokenStream) -> TokenStream {
    let args: Vec<TokenTree> = args.into_iter().collect();
    let (mode, value) = match &args[..] {
        [TokenTree::Ident(mode), TokenTree::Punct(eq), TokenTree::Literal(value)] if eq.as_char() == '=' => {
            let text = value.to_string();
            (mode.to_string(), text[1..text.len() - 1].to_string())
        }
        _ => panic!("expected `mode = \"...\"`"),
    };
    let mut trees: Vec<TokenTree> = item.into_iter().collect();
    if mode == "repr" {
        return rewrite_repr(trees, &value);
    }
    // The fields: the last brace group, or the parenthesis group after the name.
    let body = trees
        .iter()
        .rposition(|t| matches!(t, TokenTree::Group(g) if g.delimiter() != Delimiter::Bracket))
        .expect("a struct with fields");
    let TokenTree::Group(group) = &trees[body] else { unreachable!() };
    let delimiter = group.delimiter();
    let mut fields = split_fields(group.stream());
    let (index, rest) = match value.split_once(':') {
        Some((n, rest)) if matches!(mode.as_str(), "retype" | "rename") => (n.trim().parse::<usize>().ok(), rest.trim()),
        _ => (value.trim().parse::<usize>().ok(), ""),
    };
    match mode.as_str() {
        "retype" => {
            let field = &mut fields[index.expect("a field index")];
            let at = type_start(field, delimiter == Delimiter::Brace);
            field.truncate(at);
            field.extend(parse(rest));
        }
        "rename" => {
            let field = &mut fields[index.expect("a field index")];
            let at = type_start(field, true) - 2; // the name, before its `:`
            field[at] = parse(rest).remove(0);
        }
        "append" => fields.push(parse(&value)),
        "remove" => {
            fields.remove(index.expect("a field index"));
        }
        "cfg" => {
            let field = &mut fields[index.expect("a field index")];
            let mut marked = parse("#[cfg(any())]");
            marked.append(field);
            *field = marked;
        }
        "reorder" => fields.reverse(),
        _ => panic!("unknown mode `{mode}`"),
    }
    let mut stream = Vec::new();
    for field in fields {
        stream.extend(field);
        stream.extend(parse(","));
    }
    trees[body] = TokenTree::Group(Group::new(delimiter, stream.into_iter().collect()));
    trees.into_iter().collect()
}

fn parse(text: &str) -> Vec<TokenTree> {
    text.parse::<TokenStream>().expect("valid tokens").into_iter().collect()
}

fn is_punct(tree: &TokenTree, c: char) -> bool {
    matches!(tree, TokenTree::Punct(p) if p.as_char() == c)
}

/// The fields' tokens, split at the commas outside angle brackets.
fn split_fields(stream: TokenStream) -> Vec<Vec<TokenTree>> {
    let mut fields = vec![Vec::new()];
    let mut depth = 0i32;
    let mut after_minus = false;
    for tree in stream {
        match &tree {
            TokenTree::Punct(p) if p.as_char() == '<' => depth += 1,
            TokenTree::Punct(p) if p.as_char() == '>' && !after_minus => depth -= 1,
            TokenTree::Punct(p) if p.as_char() == ',' && depth == 0 => {
                fields.push(Vec::new());
                continue;
            }
            _ => {}
        }
        after_minus = matches!(&tree, TokenTree::Punct(p) if p.as_char() == '-' && p.spacing() == Spacing::Joint);
        fields.last_mut().unwrap().push(tree);
    }
    fields.retain(|f| !f.is_empty());
    fields
}

/// Where the field's type starts: after its attributes, its visibility and, when named, its name
/// and `:`.
fn type_start(field: &[TokenTree], named: bool) -> usize {
    let mut at = 0;
    while is_punct(&field[at], '#') {
        at += 2;
    }
    if matches!(&field[at], TokenTree::Ident(i) if i.to_string() == "pub") {
        at += 1;
        if matches!(&field[at], TokenTree::Group(g) if g.delimiter() == Delimiter::Parenthesis) {
            at += 1;
        }
    }
    if named {
        at += 2;
    }
    at
}

fn rewrite_repr(trees: Vec<TokenTree>, items: &str) -> TokenStream {
    let repr: TokenStream = format!("repr({items})").parse().unwrap();
    trees
        .into_iter()
        .map(|tree| match tree {
            TokenTree::Group(g)
                if g.delimiter() == Delimiter::Bracket
                    && g.stream().into_iter().next().is_some_and(|t| t.to_string() == "repr") =>
            {
                TokenTree::Group(Group::new(Delimiter::Bracket, repr.clone()))
            }
            other => other,
        })
        .collect()
}
