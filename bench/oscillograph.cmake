# The live oscillograph at its 0.1 s poll drawing four channels: processor time
# without a screen, and drawn by the Qt frontend with the time of one redraw.
wirak_add_bench(bench_oscillograph ${CMAKE_CURRENT_LIST_DIR}/oscillograph_bench.cpp
  LIBS wirak_core wirak_sim)
if(TARGET wirak_qt)
  wirak_add_bench(bench_oscillograph_qt ${CMAKE_CURRENT_LIST_DIR}/oscillograph_qt_bench.cpp
    LIBS wirak_core wirak_qt wirak_sim)
endif()
