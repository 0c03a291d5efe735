# The exports: a criteria record as a COMTRADE pair (from the unit's words, and
# from a criteria file's values with the counts recovered), the event list as a
# CSV table, and a settings comparison.
wirak_add_bench(bench_exports ${CMAKE_CURRENT_LIST_DIR}/exports_bench.cpp LIBS wirak_registers)
