# The event register with a hundred thousand events read: showing them in the
# list, saving the list to an event file, and (with the Qt frontend, offscreen)
# the list drawn, scrolled and following new events.
wirak_add_bench(bench_events ${CMAKE_CURRENT_LIST_DIR}/events_bench.cpp LIBS wirak_registers)
if(TARGET wirak_qt)
  wirak_add_bench(bench_events_qt ${CMAKE_CURRENT_LIST_DIR}/events_qt_bench.cpp
    LIBS wirak_registers wirak_qt)
endif()
