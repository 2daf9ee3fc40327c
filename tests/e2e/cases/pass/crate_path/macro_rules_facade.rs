//@ aux: facade_macros.rs
//@ velto-extern: none
// A `macro_rules!` facade passes `$crate::velto`: its user names neither velto nor the path.
facade_macros::newtype! {
    pub struct Celsius(f32);
}

facade_macros::checked! {
    pub struct Port(u16); fn from_raw
}

fn main() {
    use facade_macros::velto::Velto;
    assert_eq!(Celsius::velto(&21.5).0, 21.5);
    assert_eq!(Port::from_raw(&8080).0, 8080);
}
