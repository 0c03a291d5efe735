wirak_add_bench(bench_link ${CMAKE_CURRENT_LIST_DIR}/link_bench.cpp LIBS wirak_link ZLIB::ZLIB)
