# The user-interface run-time: a hundred thousand coloured list rows appended
# and scrolled through, and four traces of 160 points plotted ten times a
# second, in the model alone and drawn by the Qt frontend (offscreen).
wirak_add_bench(bench_runtime_model ${CMAKE_CURRENT_LIST_DIR}/runtime_model_bench.cpp LIBS wirak_runtime)
if(TARGET wirak_qt)
  wirak_add_bench(bench_qt_drawing ${CMAKE_CURRENT_LIST_DIR}/qt_drawing_bench.cpp LIBS wirak_gallery)
endif()
