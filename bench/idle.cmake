# The whole idle program against the simulator: processor time and wake-ups per
# second from /proc (a plain program, not a Google Benchmark one; it runs the
# built wirak and wirak-sim beside it).
add_executable(bench_idle ${CMAKE_CURRENT_LIST_DIR}/idle_bench.cpp)
target_include_directories(bench_idle PRIVATE ${wirak_bench_include_dir})
wirak_target_options(bench_idle)
if(TARGET wirak AND TARGET wirak-sim)
  add_dependencies(bench_idle wirak wirak-sim)
endif()
