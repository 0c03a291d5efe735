wirak_add_bench(bench_shell ${CMAKE_CURRENT_LIST_DIR}/shell_bench.cpp LIBS wirak_core wirak_sim)
