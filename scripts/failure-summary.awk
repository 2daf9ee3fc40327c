# The part of a failed stage's log worth reading, in at most `budget` lines (default 100): the
# names of the failing tests, then each one's own output, then the path of the whole log.
#
#   awk -v path=PATH [-v budget=N] -f scripts/failure-summary.awk PATH
#
# A test's own output is what its runner prints for it: after a ctest result line marked `***`
# (ctest --output-on-failure), or under a `---- name ----` heading (the Rust test harness and the
# end-to-end harness). A log with neither, such as a build that stopped, shows its compiler
# errors (`error...` up to the next blank line) or, without those either, its first and last lines.
# The result lines of passing tests never show. Plain POSIX awk: mawk, gawk and BSD awk run it.

function ctest_result(line) { return line ~ /^ *[0-9]+\/[0-9]+ +Test +#[0-9]+: / }
function ctest_boundary(line) {
  return ctest_result(line) || line ~ /^ *Start +[0-9]+: / || line ~ /^[0-9]+% tests passed/ ||
    line ~ /^The following tests FAILED:/ || line ~ /^Errors while running CTest/
}
function heading(line) { return line ~ /^---- .+ ----$/ }
function heading_boundary(line) {
  return heading(line) || line ~ /^failures:$/ || line ~ /^successes:$/ || line ~ /^test result: / ||
    line ~ /^[0-9]+ passed, [0-9]+ failed/ || line ~ /^after checking the diffs/ || line ~ /^error: test failed, to rerun/ ||
    line ~ /^ *Running / || line ~ /^ *Doc-tests /
}

# Records the block of lines first..last under `name`, its trailing blank lines dropped.
function add_block(name, first, last) {
  while (last > first && lines[last] ~ /^[ \t]*$/) last--
  blocks++
  block_name[blocks] = name
  block_first[blocks] = first
  block_last[blocks] = last
}

function emit(text) {
  print "    | " text
  shown++
}

# Prints block k in at most `room` lines: its start, and its last lines when it is longer.
function emit_block(k, room, first, last, size, head, tail, i) {
  first = block_first[k]
  last = block_last[k]
  size = last - first + 1
  if (size <= room) {
    for (i = first; i <= last; i++) emit(lines[i])
    return
  }
  tail = room >= 12 ? 3 : 1
  head = room - tail - 1
  for (i = first; i < first + head; i++) emit(lines[i])
  emit("... (" (size - head - tail) " lines left out) ...")
  for (i = last - tail + 1; i <= last; i++) emit(lines[i])
}

{ lines[NR] = $0 }

END {
  if (budget == "") budget = 100
  n = NR
  blocks = 0
  for (i = 1; i <= n; i++) {
    line = lines[i]
    if (ctest_result(line) && line ~ /\*\*\*[A-Za-z][A-Za-z: ]* +[0-9.]+ sec$/) {
      name = line
      sub(/^ *[0-9]+\/[0-9]+ +Test +#[0-9]+: /, "", name)
      sub(/ +\.* *\*\*\*[A-Za-z][A-Za-z: ]* +[0-9.]+ sec$/, "", name)
      for (j = i + 1; j <= n && !ctest_boundary(lines[j]); j++) {}
      add_block(name, i, j - 1)
      i = j - 1
    } else if (heading(line)) {
      name = line
      sub(/^---- /, "", name)
      sub(/ ----$/, "", name)
      sub(/ std(out|err)$/, "", name)
      for (j = i + 1; j <= n && !heading_boundary(lines[j]); j++) {}
      add_block(name, i, j - 1)
      i = j - 1
    } else if (line ~ /^error: test failed, to rerun pass/) {
      reruns[++nreruns] = line
    }
  }
  what = "failing tests"
  if (blocks == 0) {
    # No test runner's report: the compiler's errors, or else the ends of the log.
    what = "errors"
    for (i = 1; i <= n; i++) {
      if (lines[i] !~ /^error(\[[A-Z0-9]+\])?: /) continue
      for (j = i + 1; j <= n && lines[j] !~ /^[ \t]*$/ && lines[j] !~ /^(error|warning)(\[[A-Z0-9]+\])?: /; j++) {}
      name = lines[i]
      sub(/^error(\[[A-Z0-9]+\])?: /, "", name)
      if (length(name) > 60) name = substr(name, 1, 57) "..."
      add_block(name, i, j - 1)
      i = j - 1
    }
  }

  shown = 0
  if (blocks == 0) {
    room = budget - 1
    if (n <= room) {
      for (i = 1; i <= n; i++) emit(lines[i])
    } else {
      head = int(room / 3)
      for (i = 1; i <= head; i++) emit(lines[i])
      emit("... (" (n - room + 1) " lines left out) ...")
      for (i = n - (room - head - 1) + 1; i <= n; i++) emit(lines[i])
    }
  } else {
    names = ""
    for (k = 1; k <= blocks; k++) {
      if (length(names) > 240) {
        names = names ", and " (blocks - k + 1) " more"
        break
      }
      names = names (k > 1 ? ", " : "") block_name[k]
    }
    print "    " what " (" blocks "): " names
    shown++
    # What is left after the names, the rerun hints and the log line, shared among the blocks.
    left = budget - shown - nreruns - 1
    for (k = 1; k <= blocks; k++) {
      if (left < 4) {
        print "    ... the output of " (blocks - k + 1) " more is in the log"
        shown++
        break
      }
      room = int(left / (blocks - k + 1))
      if (room < 4) room = 4
      before = shown
      emit_block(k, room)
      left -= shown - before
    }
    for (r = 1; r <= nreruns; r++) emit(reruns[r])
  }
  print "    full log (" n " lines): " path
}
