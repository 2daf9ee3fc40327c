# Runs velto_corpus over the fixture and compares its report with fixture.expected: the items it
# finds, the failures it reports and where, the lexer's refusals, the summary and the exit status.
# With VELTO_BLESS set (and not 0) in the environment, a differing report is written to
# fixture.expected instead; the exit status is checked all the same.
execute_process(COMMAND ${CORPUS} fixture WORKING_DIRECTORY ${DIR} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
file(READ ${DIR}/fixture.expected expected)
if(NOT rc EQUAL 1)
  message(FATAL_ERROR "velto_corpus exited with ${rc}, expected 1 (items failed)\n${out}")
endif()
if(NOT out STREQUAL expected)
  if(DEFINED ENV{VELTO_BLESS} AND NOT "$ENV{VELTO_BLESS}" STREQUAL "" AND NOT "$ENV{VELTO_BLESS}" STREQUAL "0")
    file(WRITE ${DIR}/fixture.expected "${out}")
    message(STATUS "wrote the new report to fixture.expected")
  else()
    message(FATAL_ERROR "velto_corpus report differs from fixture.expected (VELTO_BLESS=1 rewrites it):\n${out}")
  endif()
endif()
