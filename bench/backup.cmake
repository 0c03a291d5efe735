wirak_add_bench(bench_backup ${CMAKE_CURRENT_LIST_DIR}/backup_bench.cpp LIBS wirak_core wirak_sim)
