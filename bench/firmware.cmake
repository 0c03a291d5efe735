# A full firmware update against the simulator, beside the protocol's own floor.
wirak_add_bench(bench_firmware ${CMAKE_CURRENT_LIST_DIR}/firmware_bench.cpp LIBS wirak_core wirak_sim)
