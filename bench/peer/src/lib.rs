//! The three velto macros written the usual way, on syn, quote and proc-macro2, as the benchmark's
//! peer. For valid input they emit the same tokens as velto; the checks follow velto's rules closely
//! enough that the peer does the same kind of work, though its error wording may differ.

use proc_macro::TokenStream;
use proc_macro2::{Delimiter, Group, Span, TokenStream as TokenStream2};
use quote::{quote, quote_spanned, ToTokens};
use syn::parse::{Parse, ParseStream};
use syn::punctuated::Punctuated;
use syn::{
    parse_macro_input, Attribute, Data, DeriveInput, Error, Field, FnArg, Meta, NestedMeta, Pat,
    Result, ReturnType, Signature, Token, Type, Visibility,
};

#[proc_macro_derive(Velto, attributes(trivial))]
pub fn derive_velto(input: TokenStream) -> TokenStream {
    let input = parse_macro_input!(input as DeriveInput);
    expand_velto(&input)
        .unwrap_or_else(|e| e.to_compile_error())
        .into()
}

#[proc_macro_derive(VeltoCustom, attributes(trivial))]
pub fn derive_velto_custom(input: TokenStream) -> TokenStream {
    let input = parse_macro_input!(input as DeriveInput);
    expand_velto_custom(&input)
        .unwrap_or_else(|e| e.to_compile_error())
        .into()
}

#[proc_macro_attribute]
pub fn velto_custom(args: TokenStream, item: TokenStream) -> TokenStream {
    let item = TokenStream2::from(item);
    match expand_function(args.into(), item.clone()) {
        Ok(tokens) => tokens.into(),
        Err(e) => {
            let mut tokens = e.to_compile_error();
            tokens.extend(item);
            tokens.into()
        }
    }
}

fn add(errors: &mut Option<Error>, e: Error) {
    match errors {
        Some(all) => all.combine(e),
        None => *errors = Some(e),
    }
}

fn check_repr(input: &DeriveInput) -> Result<()> {
    let mut accepted = false;
    let mut errors = None;
    for attr in input.attrs.iter().filter(|a| a.path.is_ident("repr")) {
        match attr.parse_meta() {
            Ok(Meta::List(list)) => {
                for item in &list.nested {
                    match item {
                        NestedMeta::Meta(Meta::Path(p))
                            if p.is_ident("transparent") || p.is_ident("C") =>
                        {
                            accepted = true
                        }
                        NestedMeta::Meta(Meta::Path(p)) if p.is_ident("packed") => {}
                        NestedMeta::Meta(m) if m.path().is_ident("align") => add(
                            &mut errors,
                            Error::new_spanned(
                                item,
                                "aligned repr on struct that implements Velto is not supported",
                            ),
                        ),
                        _ => add(
                            &mut errors,
                            Error::new_spanned(
                                item,
                                "unrecognized repr on struct that implements Velto",
                            ),
                        ),
                    }
                }
            }
            Ok(Meta::Path(p)) => add(
                &mut errors,
                Error::new_spanned(
                    p,
                    "expected attribute arguments in parentheses: #[repr(...)]",
                ),
            ),
            Ok(Meta::NameValue(nv)) => add(
                &mut errors,
                Error::new_spanned(nv.eq_token, "expected parentheses: #[repr(...)]"),
            ),
            Err(e) => add(&mut errors, e),
        }
    }
    if !accepted {
        let mut first = Error::new(
            Span::call_site(),
            "Velto trait requires #[repr(transparent)]",
        );
        if let Some(rest) = errors {
            first.combine(rest);
        }
        errors = Some(first);
    }
    errors.map_or(Ok(()), Err)
}

fn fields(input: &DeriveInput) -> Result<&Punctuated<Field, Token![,]>> {
    match &input.data {
        Data::Struct(s) => match &s.fields {
            syn::Fields::Named(f) => Ok(&f.named),
            syn::Fields::Unnamed(f) => Ok(&f.unnamed),
            syn::Fields::Unit => Err(Error::new(
                Span::call_site(),
                "Velto does not support unit structs",
            )),
        },
        Data::Enum(_) => Err(Error::new(
            Span::call_site(),
            "Velto does not support enums",
        )),
        Data::Union(_) => Err(Error::new(
            Span::call_site(),
            "Velto does not support unions",
        )),
    }
}

fn explicit_trivial(field: &Field) -> Result<bool> {
    match field.attrs.iter().find(|a| a.path.is_ident("trivial")) {
        None => Ok(false),
        Some(a) if a.tokens.is_empty() => Ok(true),
        Some(a) => Err(Error::new_spanned(
            &a.tokens,
            "unexpected token in attribute",
        )),
    }
}

fn implicit_trivial(ty: &Type) -> bool {
    match ty {
        Type::Path(p) => p
            .path
            .segments
            .last()
            .is_some_and(|s| s.ident == "PhantomData" || s.ident == "PhantomPinned"),
        Type::Tuple(t) => t.elems.is_empty(),
        _ => false,
    }
}

/// The single non-trivial field's type and the trivial fields' types, in declaration order.
fn classify(list: &Punctuated<Field, Token![,]>) -> Result<(&Type, Vec<&Type>)> {
    let mut explicit = false;
    for field in list {
        if explicit_trivial(field)? {
            explicit = true;
            break;
        }
    }
    let mut only = None;
    let mut trivial = Vec::new();
    let mut several = false;
    for field in list {
        let is_trivial = if explicit {
            explicit_trivial(field)?
        } else {
            implicit_trivial(&field.ty)
        };
        if is_trivial {
            trivial.push(&field.ty);
        } else if only.is_some() {
            several = true;
            break;
        } else {
            only = Some(&field.ty);
        }
    }
    match only {
        Some(ty) if !several => Ok((ty, trivial)),
        _ => Err(Error::new(
            Span::call_site(),
            "Velto requires a struct with a single field",
        )),
    }
}

fn trivial_block(trivial: &[&Type]) -> TokenStream2 {
    if trivial.is_empty() {
        return TokenStream2::new();
    }
    quote! {
        if false {
            #( ::velto::__private::assert_trivial::<#trivial>(); )*
        }
    }
}

/// The closure that pins the struct's fields: every name in a pattern, the field cast from
/// compared, and the trivial fields' types handed on to `check_trivials`.
fn pins(list: &Punctuated<Field, Token![,]>, field_ty: &Type, custom: bool) -> TokenStream2 {
    let named = list.iter().next().is_some_and(|f| f.ident.is_some());
    let pattern = if named {
        let names = list.iter().map(|f| &f.ident);
        quote! { { #(#names: _,)* } }
    } else {
        let ignored = list.iter().map(|_| quote!(_));
        quote! { ( #(#ignored,)* ) }
    };
    let member = |i: usize, f: &Field| match &f.ident {
        Some(name) => quote!(#name),
        None => {
            let index = syn::Index::from(i);
            quote!(#index)
        }
    };
    let mut cast_from = TokenStream2::new();
    let mut trivial = Vec::new();
    for (i, f) in list.iter().enumerate() {
        let m = member(i, f);
        let ty = &f.ty;
        if std::ptr::eq(&f.ty, field_ty) && custom {
            cast_from = quote! { ::velto::__private::custom_field::<Self, #ty>(&mut &raw mut _self.#m); };
        } else if std::ptr::eq(&f.ty, field_ty) {
            cast_from = quote! { let _: &mut *mut Self::From = &mut &raw mut _self.#m; };
        } else {
            trivial.push(quote! { ::velto::__private::trivial_field::<#ty>(&mut &raw mut _self.#m) });
        }
    }
    let types = if trivial.is_empty() {
        TokenStream2::new()
    } else {
        trivial
            .into_iter()
            .rev()
            .fold(quote!(()), |rest, t| quote! { (#t, #rest) })
    };
    quote! { ::velto::__private::check_trivials(|_self: &mut Self| { let Self #pattern = _self; #cast_from #types }); }
}

fn expand_velto(input: &DeriveInput) -> Result<TokenStream2> {
    check_repr(input)?;
    let name = &input.ident;
    let name_string = name.to_string();
    let (impl_generics, type_generics, where_clause) = input.generics.split_for_impl();
    let list = fields(input)?;
    let (field_ty, trivial) = classify(list)?;
    let asserts = trivial_block(&trivial);
    let pins = pins(list, field_ty, false);
    let layout = quote! {
        #[cfg(debug_assertions)]
        {
            #[allow(unused_imports)]
            use ::velto::__private::LayoutUnsized;
            ::velto::__private::assert_layout::<Self, Self::From>(
                #name_string,
                ::velto::__private::Layout::<Self>::SIZE,
                ::velto::__private::Layout::<Self::From>::SIZE,
                ::velto::__private::Layout::<Self>::ALIGN,
                ::velto::__private::Layout::<Self::From>::ALIGN,
            );
        }
    };
    let same_layout = quote! {
        {
            #[allow(unused_imports)]
            use ::velto::__private::SameLayoutUnsized;
            let () = const {
                ::velto::__private::assert_fits(::velto::__private::SameLayout::<Self, Self::From>::REFERENCE);
                #pins
            };
        }
    };
    Ok(quote! {
        impl #impl_generics ::velto::Velto for #name #type_generics #where_clause {
            type From = #field_ty;

            #[inline]
            fn velto(_from: &Self::From) -> &Self {
                #asserts
                #layout
                #same_layout
                unsafe {
                    &*(_from as *const Self::From as *const Self)
                }
            }

            #[inline]
            fn velto_mut(_from: &mut Self::From) -> &mut Self {
                #layout
                if false {
                    let _ = <Self as ::velto::Velto>::velto(_from);
                }
                unsafe {
                    &mut *(_from as *mut Self::From as *mut Self)
                }
            }
        }
    })
}

fn expand_velto_custom(input: &DeriveInput) -> Result<TokenStream2> {
    check_repr(input)?;
    let name = &input.ident;
    let vis = &input.vis;
    let (impl_generics, type_generics, where_clause) = input.generics.split_for_impl();
    let list = fields(input)?;
    let (field_ty, trivial) = classify(list)?;
    let pins = pins(list, field_ty, true);
    let cast_from_member = list
        .iter()
        .enumerate()
        .find(|(_, f)| std::ptr::eq(&f.ty, field_ty))
        .map(|(i, f)| match &f.ident {
            Some(name) => quote!(#name),
            None => {
                let index = syn::Index::from(i);
                quote!(#index)
            }
        });
    let static_assert = quote! {
        const __static_assert: () = {
            #( ::velto::__private::check_trivial::<#trivial>(); )*
            #[allow(unused_imports)]
            use ::velto::__private::CustomLayoutUnsized;
            ::velto::__private::assert_fits(::velto::__private::CustomLayout::<Self, #field_ty>::REFERENCE);
            #pins
        };
        const __exact_layout: ::core::option::Option<bool> = {
            let () = <Self as ::velto::__private::VeltoCustom<#field_ty>>::__static_assert;
            #[allow(unused_imports)]
            use ::velto::__private::CustomLayoutUnsized;
            ::velto::__private::CustomLayout::<Self, #field_ty>::EXACT
        };
        fn __pin_field(_self: &mut Self, _pin: ::velto::__private::PinFn<#field_ty>) {
            _pin(&mut &raw mut _self.#cast_from_member);
        }
    };
    Ok(quote! {
        const _: () = {
            #[non_exhaustive]
            #vis struct VeltoCurrentCrate {}

            unsafe impl #impl_generics ::velto::__private::VeltoCustom<#field_ty> for #name #type_generics #where_clause {
                type CurrentCrate = VeltoCurrentCrate;
                #static_assert
            }
            impl #impl_generics ::velto::__private::OneVeltoCustom for #name #type_generics #where_clause {}
        };
    })
}

/// A cast-function declaration: a signature ended by `;` instead of a body.
struct Declaration {
    attrs: Vec<Attribute>,
    vis: Visibility,
    sig: Signature,
    semi: Token![;],
}

impl Parse for Declaration {
    fn parse(input: ParseStream) -> Result<Self> {
        Ok(Declaration {
            attrs: input.call(Attribute::parse_outer)?,
            vis: input.parse()?,
            sig: input.parse()?,
            semi: input.parse()?,
        })
    }
}

fn expand_function(args: TokenStream2, item: TokenStream2) -> Result<TokenStream2> {
    if let Some(surplus) = args.into_iter().next() {
        return Err(Error::new_spanned(surplus, "unexpected token"));
    }
    let Declaration {
        attrs,
        vis,
        sig,
        semi,
    } = syn::parse2(item)?;
    let Signature {
        constness,
        asyncness,
        unsafety,
        abi,
        fn_token,
        ident,
        generics,
        paren_token,
        inputs,
        variadic,
        output,
    } = &sig;
    if let Some(v) = variadic {
        return Err(Error::new_spanned(v, "expected a single argument"));
    }
    let mut args = inputs.iter();
    let (arg_name, colon, from_ty) = match (args.next(), args.next()) {
        (Some(FnArg::Typed(arg)), None) => match &*arg.pat {
            Pat::Ident(p) if p.by_ref.is_none() && p.mutability.is_none() && p.subpat.is_none() => {
                (&p.ident, &arg.colon_token, &*arg.ty)
            }
            other => return Err(Error::new_spanned(other, "expected an argument name")),
        },
        _ => return Err(Error::new(Span::call_site(), "expected a single argument")),
    };
    let (arrow, to_ty) = match output {
        ReturnType::Type(arrow, ty) => (arrow, &**ty),
        ReturnType::Default => return Err(Error::new(Span::call_site(), "expected a return type")),
    };

    let mut params = Group::new(Delimiter::Parenthesis, quote!(#arg_name #colon #from_ty));
    params.set_span(paren_token.span);
    let inline = if attrs.iter().any(|a| a.path.is_ident("inline")) {
        None
    } else {
        Some(quote!(#[inline]))
    };
    let allow_unused_unsafe = unsafety.map(|_| quote!(#[allow(unused_unsafe)]));
    let unsafe_kw = quote!(unsafe);
    let where_clause = &generics.where_clause;
    let s = semi.spans[0];
    let body = quote_spanned! {s=>
        {
            let _ = || {
                ::velto::__private::velto_custom::<#from_ty, #to_ty>(#arg_name);
            };
            let _ = ::velto::__private::CurrentCrate::<#from_ty, #to_ty> {};
            #allow_unused_unsafe
            #[allow(clippy::transmute_ptr_to_ptr)]
            #unsafe_kw {
                ::velto::__private::transmute::<#from_ty, #to_ty>(#arg_name)
            }
        }
    };
    let mut out = TokenStream2::new();
    for attr in &attrs {
        attr.to_tokens(&mut out);
    }
    out.extend(quote! {
        #inline
        #vis #constness #asyncness #unsafety #abi #fn_token #ident #generics #params #arrow #to_ty #where_clause #body
    });
    Ok(out)
}
