# The serial port over a pseudo-terminal: how long an answer takes from the line
# to the synchroniser, and a queued frame from the writer's list to the line.
wirak_add_bench(bench_link_port ${CMAKE_CURRENT_LIST_DIR}/link_port_bench.cpp LIBS wirak_link ZLIB::ZLIB)
