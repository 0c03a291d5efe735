wirak_add_fuzzer(fuzz_telnet_decoder ${CMAKE_CURRENT_LIST_DIR}/telnet_decoder_fuzz.cpp LIBS wirak_link)
