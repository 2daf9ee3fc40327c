//! The structs of the per-use crates and the output each macro gives for them, written out.
//!
//! Six shapes cycle through the items: a `str` newtype, a generic slice with a marker field, a
//! borrowed view with lifetimes and a where clause, a `repr(C)` array with `#[trivial]` fields and a
//! const parameter, a `String` newtype with unit and marker fields and a `const fn` cast, and a
//! reference newtype with an `unsafe fn` cast. Every struct derives both `Velto` and `VeltoCustom`
//! and has one cast function, so a crate of `n` items holds `n` uses of each macro.

use std::fmt::Write as _;

pub struct Field {
    docs: Option<&'static str>,
    marked: bool,
    text: String,
}

pub struct CastFn {
    /// Impl block header the declaration stands in, or none for a free function.
    container: Option<String>,
    /// Attributes written after `#[velto_custom]`.
    attrs: Vec<&'static str>,
    vis: &'static str,
    quals: &'static str,
    name: String,
    generics: &'static str,
    arg: &'static str,
    from: String,
    to: String,
    where_clause: &'static str,
}

pub struct Item {
    docs: Vec<&'static str>,
    repr: &'static str,
    vis: &'static str,
    name: String,
    params: &'static str,
    where_clause: &'static str,
    tuple: bool,
    fields: Vec<Field>,
    impl_generics: &'static str,
    type_generics: &'static str,
    field_ty: String,
    trivial: Vec<String>,
    cast: CastFn,
}

fn field(docs: Option<&'static str>, marked: bool, text: &str) -> Field {
    Field {
        docs,
        marked,
        text: text.to_string(),
    }
}

pub fn item(i: usize) -> Item {
    let name = format!("S{i}");
    match i % 6 {
        0 => Item {
            docs: vec!["/// A name, borrowed as `str`."],
            repr: "#[repr(transparent)]",
            vis: "pub",
            params: "",
            where_clause: "",
            tuple: true,
            fields: vec![field(None, false, "str")],
            impl_generics: "",
            type_generics: "",
            field_ty: "str".into(),
            trivial: vec![],
            cast: CastFn {
                container: Some(format!("impl {name}")),
                attrs: vec!["/// Views a string as a name."],
                vis: "pub",
                quals: "",
                name: format!("from_str_{i}"),
                generics: "",
                arg: "s",
                from: "&str".into(),
                to: format!("&{name}"),
                where_clause: "",
            },
            name,
        },
        1 => Item {
            docs: vec!["/// A run of items."],
            repr: "#[repr(transparent)]",
            vis: "pub",
            params: "<T>",
            where_clause: "",
            tuple: true,
            fields: vec![
                field(None, false, "PhantomData<fn() -> T>"),
                field(None, false, "[T]"),
            ],
            impl_generics: "<T>",
            type_generics: "<T>",
            field_ty: "[T]".into(),
            trivial: vec!["PhantomData<fn() -> T>".into()],
            cast: CastFn {
                container: Some(format!("impl<T> {name}<T>")),
                attrs: vec![],
                vis: "pub",
                quals: "",
                name: format!("from_slice_{i}"),
                generics: "",
                arg: "items",
                from: "&mut [T]".into(),
                to: format!("&mut {name}<T>"),
                where_clause: "",
            },
            name,
        },
        2 => Item {
            docs: vec![
                "/// A borrowed view of items that can be printed.",
                "///",
                "/// Checked on creation.",
            ],
            repr: "#[repr(transparent)]",
            vis: "pub",
            params: "<'a, T: Clone + 'a>",
            where_clause: "where\n    T: core::fmt::Debug,",
            tuple: false,
            fields: vec![
                field(None, false, "marker: PhantomData<&'a T>"),
                field(Some("/// The items."), false, "pub items: [T]"),
            ],
            impl_generics: "<'a, T: Clone + 'a>",
            type_generics: "<'a, T>",
            field_ty: "[T]".into(),
            trivial: vec!["PhantomData<&'a T>".into()],
            cast: CastFn {
                container: Some(format!(
                    "impl<'a, T: Clone + 'a> {name}<'a, T>\nwhere\n    T: core::fmt::Debug,"
                )),
                attrs: vec!["/// Views checked items."],
                vis: "pub",
                quals: "",
                name: format!("from_items_{i}"),
                generics: "",
                arg: "items",
                from: "&[T]".into(),
                to: format!("&{name}<'a, T>"),
                where_clause: "",
            },
            name,
        },
        3 => Item {
            docs: vec!["/// A tagged array."],
            repr: "#[repr(C)]",
            vis: "pub(crate)",
            params: "<T: Copy, const N: usize>",
            where_clause: "",
            tuple: false,
            fields: vec![
                field(None, true, "tag: Tag"),
                field(Some("/// The values."), false, "value: [T; N]"),
                field(None, true, "pin: PhantomPinned"),
            ],
            impl_generics: "<T: Copy, const N: usize>",
            type_generics: "<T, N>",
            field_ty: "[T; N]".into(),
            trivial: vec!["Tag".into(), "PhantomPinned".into()],
            cast: CastFn {
                container: None,
                attrs: vec![],
                vis: "pub(crate)",
                quals: "",
                name: format!("from_array_{i}"),
                generics: "<T: Copy, const N: usize>",
                arg: "value",
                from: "&mut [T; N]".into(),
                to: format!("&mut {name}<T, N>"),
                where_clause: "where\n    T: Default",
            },
            name,
        },
        4 => Item {
            docs: vec!["/// An owned label."],
            repr: "#[repr(transparent)]",
            vis: "pub",
            params: "",
            where_clause: "",
            tuple: false,
            fields: vec![
                field(None, false, "inner: String"),
                field(None, false, "unit: ()"),
                field(None, false, "marker: core::marker::PhantomData<*const u8>"),
            ],
            impl_generics: "",
            type_generics: "",
            field_ty: "String".into(),
            trivial: vec!["()".into(), "core::marker::PhantomData<*const u8>".into()],
            cast: CastFn {
                container: Some(format!("impl {name}")),
                attrs: vec!["#[inline(always)]"],
                vis: "pub",
                quals: "const",
                name: format!("from_string_{i}"),
                generics: "",
                arg: "inner",
                from: "&String".into(),
                to: format!("&{name}"),
                where_clause: "",
            },
            name,
        },
        _ => Item {
            docs: vec![],
            repr: "#[repr(transparent)]",
            vis: "pub",
            params: "<'a>",
            where_clause: "",
            tuple: true,
            fields: vec![field(None, false, "&'a str")],
            impl_generics: "<'a>",
            type_generics: "<'a>",
            field_ty: "&'a str".into(),
            trivial: vec![],
            cast: CastFn {
                container: Some(format!("impl<'a> {name}<'a>")),
                attrs: vec![
                    "/// # Safety",
                    "/// None needed; marked to show the unsafe form.",
                ],
                vis: "pub",
                quals: "unsafe",
                name: format!("from_ref_{i}"),
                generics: "<'b>",
                arg: "r",
                from: "&'b &'a str".into(),
                to: format!("&'b {name}<'a>"),
                where_clause: "",
            },
            name,
        },
    }
}

/// Marks text whose tokens the macros take from their input, so they keep its spans (`lex`
/// passes the marks on to the tokenwise macros).
pub const INPUT_START: char = '\u{1}';
pub const INPUT_END: char = '\u{2}';

fn input(text: &str) -> String {
    if text.is_empty() {
        return String::new();
    }
    format!("{INPUT_START}{text}{INPUT_END}")
}

fn unmarked(text: &str) -> String {
    text.replace([INPUT_START, INPUT_END], "")
}

fn words(parts: &[&str]) -> String {
    parts
        .iter()
        .filter(|p| !p.is_empty())
        .copied()
        .collect::<Vec<_>>()
        .join(" ")
}

impl Item {
    /// The struct as written; with the macros it carries the derives and the `#[trivial]` marks.
    pub fn struct_source(&self, macros: bool) -> String {
        let mut s = String::new();
        for d in &self.docs {
            let _ = writeln!(s, "{d}");
        }
        if macros {
            s.push_str("#[derive(Velto, VeltoCustom)]\n");
        }
        let _ = writeln!(s, "{}", self.repr);
        let _ = write!(s, "{} struct {}{}", self.vis, self.name, self.params);
        let mut body = String::new();
        for f in &self.fields {
            if let Some(d) = f.docs {
                let _ = writeln!(body, "    {d}");
            }
            if macros && f.marked {
                body.push_str("    #[trivial]\n");
            }
            let _ = writeln!(body, "    {},", f.text);
        }
        if self.tuple {
            let _ = write!(s, "(\n{body})");
            if !self.where_clause.is_empty() {
                let _ = write!(s, "\n{}", self.where_clause);
            }
            s.push_str(";\n");
        } else {
            if !self.where_clause.is_empty() {
                let _ = write!(s, "\n{}\n", self.where_clause);
            } else {
                s.push(' ');
            }
            let _ = writeln!(s, "{{\n{body}}}");
        }
        s
    }

    fn header(&self, trait_path: &str) -> String {
        let where_clause = self
            .where_clause
            .split_whitespace()
            .collect::<Vec<_>>()
            .join(" ");
        let head = format!(
            "impl{} {trait_path} for {}{}",
            input(self.impl_generics),
            input(&self.name),
            input(self.type_generics)
        );
        words(&[&head, &input(&where_clause)])
    }

    fn trivial_block(&self, indent: &str) -> String {
        if self.trivial.is_empty() {
            return String::new();
        }
        let mut s = format!("{indent}if false {{\n");
        for t in &self.trivial {
            let _ = writeln!(
                s,
                "{indent}    ::velto::__private::assert_trivial::<{}>();",
                input(t)
            );
        }
        let _ = writeln!(s, "{indent}}}");
        s
    }

    /// The closure both derives write that pins the fields: every name in a pattern, the field
    /// cast from compared (with the trait impl's type, in `custom_field` for `VeltoCustom`), and
    /// the trivial fields' types handed on to `check_trivials`.
    fn pins(&self, indent: &str, custom: bool) -> String {
        let fields: Vec<(String, &str)> = self
            .fields
            .iter()
            .enumerate()
            .map(|(i, f)| match self.tuple {
                true => (i.to_string(), f.text.as_str()),
                false => {
                    let text = f.text.strip_prefix("pub ").unwrap_or(&f.text);
                    let (name, ty) = text.split_once(": ").expect("a named field");
                    (input(name), ty)
                }
            })
            .collect();
        let pattern = fields
            .iter()
            .map(|(name, _)| {
                if self.tuple {
                    "_,".into()
                } else {
                    format!("{name}: _,")
                }
            })
            .collect::<Vec<_>>()
            .join(" ");
        let pattern = if self.tuple {
            format!("({pattern})")
        } else {
            format!("{{ {pattern} }}")
        };
        let mut s = format!(
            "{indent}::velto::__private::check_trivials(|_self: &mut Self| {{
{indent}    let Self {pattern} = _self;
"
        );
        let mut trivial = Vec::new();
        for (name, ty) in &fields {
            if *ty != self.field_ty {
                trivial.push(format!(
                    "::velto::__private::trivial_field::<{}>(&mut &raw mut _self.{name})",
                    input(ty)
                ));
            } else if custom {
                let _ = writeln!(
                    s,
                    "{indent}    ::velto::__private::custom_field::<Self, {}>(&mut &raw mut _self.{name});",
                    input(ty)
                );
            } else {
                let _ = writeln!(
                    s,
                    "{indent}    let _: &mut *mut Self::From = &mut &raw mut _self.{name};"
                );
            }
        }
        if !trivial.is_empty() {
            let types = trivial
                .iter()
                .rev()
                .fold("()".to_string(), |rest, t| format!("({t}, {rest})"));
            let _ = writeln!(s, "{indent}    {types}");
        }
        let _ = writeln!(s, "{indent}}});");
        s
    }

    /// The field cast from, as `_self.<member>` names it: its index or its marked name.
    fn cast_from_member(&self) -> String {
        for (i, f) in self.fields.iter().enumerate() {
            if self.tuple && f.text == self.field_ty {
                return i.to_string();
            }
            let text = f.text.strip_prefix("pub ").unwrap_or(&f.text);
            if let Some((name, ty)) = text.split_once(": ") {
                if ty == self.field_ty {
                    return input(name);
                }
            }
        }
        unreachable!("every shape has the field it casts from")
    }

    /// What `#[derive(Velto)]` emits, with the tokens taken from the input marked.
    pub fn velto_output_marked(&self) -> String {
        let layout = format!(
            "        #[cfg(debug_assertions)]
        {{
            #[allow(unused_imports)]
            use ::velto::__private::LayoutUnsized;
            ::velto::__private::assert_layout::<Self, Self::From>(
                \"{}\",
                ::velto::__private::Layout::<Self>::SIZE,
                ::velto::__private::Layout::<Self::From>::SIZE,
                ::velto::__private::Layout::<Self>::ALIGN,
                ::velto::__private::Layout::<Self::From>::ALIGN,
            );
        }}
",
            self.name
        );
        let same_layout = format!(
            "        {{
            #[allow(unused_imports)]
            use ::velto::__private::SameLayoutUnsized;
            let () = const {{
                ::velto::__private::assert_fits(::velto::__private::SameLayout::<Self, Self::From>::REFERENCE);
{}            }};
        }}
",
            self.pins("                ", false)
        );
        format!(
            "{} {{
    type From = {};

    #[inline]
    fn velto(_from: &Self::From) -> &Self {{
{}{layout}{same_layout}        unsafe {{
            & *(_from as *const Self::From as *const Self)
        }}
    }}

    #[inline]
    fn velto_mut(_from: &mut Self::From) -> &mut Self {{
{layout}        if false {{
            let _ = <Self as ::velto::Velto>::velto(_from);
        }}
        unsafe {{
            &mut *(_from as *mut Self::From as *mut Self)
        }}
    }}
}}
",
            self.header("::velto::Velto"),
            input(&self.field_ty),
            self.trivial_block("        "),
        )
    }

    /// What `#[derive(VeltoCustom)]` emits, marked.
    pub fn velto_custom_output_marked(&self) -> String {
        let mut assert = String::from("        const __static_assert: () = {\n");
        for t in &self.trivial {
            let _ = writeln!(
                assert,
                "            ::velto::__private::check_trivial::<{}>();",
                input(t)
            );
        }
        let _ = write!(
            assert,
            "            #[allow(unused_imports)]
            use ::velto::__private::CustomLayoutUnsized;
            ::velto::__private::assert_fits(::velto::__private::CustomLayout::<Self, {ty}>::REFERENCE);
{pins}        }};
        const __exact_layout: ::core::option::Option<bool> = {{
            let () = <Self as ::velto::__private::VeltoCustom<{ty}>>::__static_assert;
            #[allow(unused_imports)]
            use ::velto::__private::CustomLayoutUnsized;
            ::velto::__private::CustomLayout::<Self, {ty}>::EXACT
        }};
        fn __pin_field(_self: &mut Self, _pin: ::velto::__private::PinFn<{ty}>) {{
            _pin(&mut &raw mut _self.{member});
        }}
",
            ty = input(&self.field_ty),
            pins = self.pins("            ", true),
            member = self.cast_from_member(),
        );
        format!(
            "const _: () = {{
    #[non_exhaustive]
    {} struct VeltoCurrentCrate {{}}

    unsafe {} {{
        type CurrentCrate = VeltoCurrentCrate;
{assert}    }}
    {} {{}}
}};
",
            input(self.vis),
            self.header(&format!(
                "::velto::__private::VeltoCustom<{}>",
                input(&self.field_ty)
            )),
            self.header("::velto::__private::OneVeltoCustom"),
        )
    }

    fn signature(&self) -> String {
        let c = &self.cast;
        let head = format!(
            "fn {}{}({}: {}) -> {}",
            c.name, c.generics, c.arg, c.from, c.to
        );
        words(&[c.vis, c.quals, &head, c.where_clause])
    }

    /// The cast function's declaration as written, under `#[velto_custom]`.
    pub fn cast_source(&self) -> String {
        let mut s = String::from("#[velto_custom]\n");
        for a in &self.cast.attrs {
            let _ = writeln!(s, "{a}");
        }
        let _ = writeln!(s, "{};", self.signature());
        s
    }

    /// What `#[velto_custom]` emits for the declaration, marked: all but `#[inline]`, the
    /// unused-unsafe allowance and the final `unsafe` carry spans of the declaration (its own, or
    /// its `;`'s).
    pub fn cast_output_marked(&self) -> String {
        let c = &self.cast;
        let mut s = String::new();
        for a in &c.attrs {
            let _ = writeln!(s, "{}", input(a));
        }
        if !c.attrs.iter().any(|a| a.starts_with("#[inline")) {
            s.push_str("#[inline]\n");
        }
        let allow_unsafe = if c.quals.contains("unsafe") {
            "    #[allow(unused_unsafe)]\n"
        } else {
            ""
        };
        let (from, to, arg) = (&c.from, &c.to, c.arg);
        let head = format!(
            "{} {{
    let _ = || {{
        ::velto::__private::velto_custom::<{from}, {to}>({arg});
    }};
    let _ = ::velto::__private::CurrentCrate::<{from}, {to}> {{}};
",
            self.signature()
        );
        let lint = "    #[allow(clippy::transmute_ptr_to_ptr)]\n    ";
        let tail = format!(
            " {{
        ::velto::__private::transmute::<{from}, {to}>({arg})
    }}
}}
"
        );
        let _ = write!(
            s,
            "{}{allow_unsafe}{}unsafe{}",
            input(&head),
            input(lint),
            input(&tail)
        );
        s
    }

    pub fn velto_output(&self) -> String {
        unmarked(&self.velto_output_marked())
    }

    pub fn velto_custom_output(&self) -> String {
        unmarked(&self.velto_custom_output_marked())
    }

    pub fn cast_output(&self) -> String {
        unmarked(&self.cast_output_marked())
    }

    /// The cast function in its place: `body` is its declaration or its expansion.
    pub fn place_cast(&self, body: &str) -> String {
        match &self.cast.container {
            None => body.to_string(),
            Some(header) => {
                let inner: String = body.lines().map(|l| format!("    {l}\n")).collect();
                format!("{header} {{\n{inner}}}\n")
            }
        }
    }
}
