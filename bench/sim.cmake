# The unit simulator: turnaround over the pty, processor time on a quiet line,
# and the receiver's throughput.
wirak_add_bench(bench_sim ${CMAKE_CURRENT_LIST_DIR}/sim_bench.cpp LIBS wirak_sim wirak_sim_client)
