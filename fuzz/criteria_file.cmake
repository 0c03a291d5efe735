# The criteria file reader fed arbitrary text, in both layouts.
wirak_add_fuzzer(fuzz_criteria_file ${CMAKE_CURRENT_LIST_DIR}/criteria_file_fuzz.cpp
  LIBS wirak_registers)
