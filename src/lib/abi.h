// The contract lives at the root of the sources; this name stays for the tools that include it.
#ifndef VELTO_LIB_ABI_FORWARD_H
#define VELTO_LIB_ABI_FORWARD_H

#include "../abi.h"

#endif
