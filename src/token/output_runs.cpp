// The one definition of the fixed runs' entries, which output_runs.h declares.
#include "token/output_runs.h"

namespace velto::runs {

#define VELTO_RUNS_TABLE_ENTRIES
#include "token/output_runs_table.h"
#undef VELTO_RUNS_TABLE_ENTRIES

} // namespace velto::runs
