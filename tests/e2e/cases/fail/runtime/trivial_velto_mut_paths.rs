//@ release
//@ aux: velto_mut_lib.rs
// A program that reaches a `Velto` cast only through `velto_mut`, and that in every way it can
// be handed on: `velto_mut` mentions `velto`, whose inline constant holds the trivial-field
// checks, and the compiler evaluates it wherever `velto_mut` is compiled. Each path casts to its
// own instantiation, with a trivial field that raises the alignment (`[T; 0]` is `Trivial` for
// every `T`, so no `unsafe` is needed), so that each one must report its own error.
use velto::Velto;
use velto_mut_lib::{cast_mut, W};

#[derive(Velto)]
#[repr(C)]
pub struct Local<T: velto::Trivial> {
    #[trivial]
    tag: T,
    value: u32,
}

// A function pointer in a constant.
const IN_CONST: fn(&mut u32) -> &mut Local<[u16; 0]> = Local::velto_mut;
// A function pointer in a static.
static IN_STATIC: fn(&mut u32) -> &mut Local<[u32; 0]> = Local::velto_mut;

// A trait object's method.
trait Cast {
    fn cast(&self, value: &mut u32) -> u32;
}
impl Cast for () {
    fn cast(&self, value: &mut u32) -> u32 {
        Local::<[u64; 0]>::velto_mut(value).value
    }
}

// Generic code over the trait.
fn generic<T: Velto<From = u32> + ?Sized>(value: &mut u32) -> &mut T {
    T::velto_mut(value)
}

// A wrapper that is never inlined.
#[inline(never)]
fn not_inlined(value: &mut u32) -> &mut Local<[f64; 0]> {
    Local::velto_mut(value)
}

fn main() {
    let mut value = 1;
    IN_CONST(&mut value);
    IN_STATIC(&mut value);
    let object: &dyn Cast = &();
    object.cast(&mut value);
    generic::<Local<[u128; 0]>>(&mut value);
    // A function item passed to an iterator adapter.
    let mut values = [1u32];
    let _: Vec<&mut Local<[char; 0]>> = values.iter_mut().map(Local::velto_mut).collect();
    not_inlined(&mut value);
    // Called on another thread, through a closure.
    std::thread::spawn(|| Local::<[i16; 0]>::velto_mut(&mut 2).value).join().unwrap();
    // A struct of another crate: directly, and through that crate's generic function.
    W::<[i32; 0]>::velto_mut(&mut value);
    cast_mut::<[i64; 0]>(&mut value);
}
