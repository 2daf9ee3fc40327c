//! A framework whose macros write the derives for its users, passing `$crate` as the crate path.
pub use velto;

#[macro_export]
macro_rules! newtype {
    ($vis:vis struct $name:ident($field:ty);) => {
        #[derive($crate::velto::Velto)]
        #[velto(crate = $crate::velto)]
        #[repr(transparent)]
        $vis struct $name(pub $field);
    };
}

#[macro_export]
macro_rules! checked {
    ($vis:vis struct $name:ident($field:ty); fn $cast:ident) => {
        #[derive($crate::velto::VeltoCustom)]
        #[velto(crate = $crate::velto)]
        #[repr(transparent)]
        $vis struct $name(pub $field);

        impl $name {
            #[$crate::velto::velto_custom(crate = $crate::velto)]
            $vis fn $cast(from: &$field) -> &$name;
        }
    };
}
