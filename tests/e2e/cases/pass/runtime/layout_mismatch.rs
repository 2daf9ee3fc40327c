//@ run-fail
// The runtime check behind the derive's debug assertion names the struct and both layouts, and
// blames the caller's line.
use velto::__private::assert_layout;

fn main() {
    assert_layout::<u32, u16>("Half", Some(|| 2), Some(|| 2), Some(|| 2), Some(|| 2));
    assert_layout::<[u32; 2], u32>("Wide", Some(|| 8), Some(|| 4), Some(|| 4), Some(|| 4));
}
