//@ edition: 2015
// The edition header reaches the compiler: `async` is an identifier only in 2015, where the
// runtime crate still needs `extern crate`.
extern crate velto;

fn _bound<T: velto::Velto>() {}

fn main() {
    let async = 1;
    assert_eq!(async, 1);
}
