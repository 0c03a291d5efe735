# Criteria files: a record written as its text table and read back, and a record
# plotted on the criteria panel's graphs (in the model).
wirak_add_bench(bench_criteria ${CMAKE_CURRENT_LIST_DIR}/criteria_bench.cpp LIBS wirak_registers)
