# The open oscillograph's cost to the desktop and to the headless program side by
# side, each a process of its own against its own simulator (a plain program,
# not a Google Benchmark one; it runs the built wirak and wirak-sim beside it).
if(TARGET wirak_qt)
  add_executable(bench_oscillograph_cost ${CMAKE_CURRENT_LIST_DIR}/oscillograph_cost_bench.cpp)
  target_link_libraries(bench_oscillograph_cost PRIVATE wirak_core wirak_qt)
  target_include_directories(bench_oscillograph_cost PRIVATE ${wirak_bench_include_dir})
  wirak_target_options(bench_oscillograph_cost)
  if(TARGET wirak AND TARGET wirak-sim)
    add_dependencies(bench_oscillograph_cost wirak wirak-sim)
  endif()
endif()
