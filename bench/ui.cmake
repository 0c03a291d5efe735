# The user-interface run-time: a hundred thousand coloured list rows appended
# and scrolled through, and four traces of 160 points plotted ten times a
# second, in the model alone and drawn by the Qt frontend (offscreen).
wirak_add_bench(bench_ui_model ${CMAKE_CURRENT_LIST_DIR}/ui_model_bench.cpp LIBS wirak_core)
if(TARGET wirak_qt)
  wirak_add_bench(bench_ui ${CMAKE_CURRENT_LIST_DIR}/ui_bench.cpp LIBS wirak_gallery)
endif()
