wirak_add_bench(bench_engine ${CMAKE_CURRENT_LIST_DIR}/engine_bench.cpp
                ${CMAKE_SOURCE_DIR}/tests/engine/pty_peer.cpp LIBS wirak_trace ZLIB::ZLIB)
target_include_directories(bench_engine PRIVATE ${CMAKE_SOURCE_DIR}/tests)
