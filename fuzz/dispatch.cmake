# Answers with a valid CRC of every response code, fuzzed payloads and lengths,
# through the synchroniser and the dispatcher into every handler.
wirak_add_fuzzer(fuzz_dispatch ${CMAKE_CURRENT_LIST_DIR}/dispatch_fuzz.cpp LIBS wirak_core)
# fuzz/fuzz_dispatch.options: the program's lists, plots and records grow from
# answer to answer by design, so a leak check after every input would spend most
# of the time scanning them (leaks are the address-sanitizer test run's business);
# inputs are kept to a couple of thousand bytes, a few dozen answers.
