wirak_add_fuzzer(fuzz_synchroniser ${CMAKE_CURRENT_LIST_DIR}/synchroniser_fuzz.cpp LIBS wirak_link)
