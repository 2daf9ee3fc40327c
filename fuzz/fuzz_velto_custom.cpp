// Fuzz target of the entry function velto_velto_custom.
#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velto::fuzz::run(velto::fuzz::Entry::VeltoCustom, data, size);
  return 0;
}
