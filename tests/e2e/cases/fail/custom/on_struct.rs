// The declaration parser takes only a function; the struct is still emitted after the error, so
// `S` resolves below and the error is the only one.
#[velto::velto_custom]
struct S;

fn main() {
    let _s = S;
}
