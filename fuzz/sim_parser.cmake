# The unit simulator's request receiver, and the unit behind it, fed arbitrary bytes.
wirak_add_fuzzer(fuzz_sim_parser ${CMAKE_CURRENT_LIST_DIR}/sim_parser_fuzz.cpp LIBS wirak_sim)
