# The Intel HEX reader fed arbitrary file contents, seeded from fuzz/seeds/fuzz_hex_reader.
wirak_add_fuzzer(fuzz_hex_reader ${CMAKE_CURRENT_LIST_DIR}/hex_reader_fuzz.cpp LIBS wirak_firmware)
