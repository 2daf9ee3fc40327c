# Runs velto_corpus over the fixture and compares its report with fixture.expected: the items it
# finds, the failures it reports and where, the lexer's refusals, the summary and the exit status.
execute_process(COMMAND ${CORPUS} fixture WORKING_DIRECTORY ${DIR} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
file(READ ${DIR}/fixture.expected expected)
if(NOT rc EQUAL 1)
  message(FATAL_ERROR "velto_corpus exited with ${rc}, expected 1 (items failed)\n${out}")
endif()
if(NOT out STREQUAL expected)
  message(FATAL_ERROR "velto_corpus report differs from fixture.expected:\n${out}")
endif()
