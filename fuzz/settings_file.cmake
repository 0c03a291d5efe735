wirak_add_fuzzer(fuzz_settings_file ${CMAKE_CURRENT_LIST_DIR}/settings_file_fuzz.cpp LIBS wirak_settings)
