// Fuzz target of the entry function velto_derive_velto_custom.
#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velto::fuzz::run(velto::fuzz::Entry::DeriveVeltoCustom, data, size);
  return 0;
}
