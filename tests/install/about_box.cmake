# "O programie" on the main panel of `wirak --headless`: the version, the
# licence, the folder of the support log and the preferences file of this run.
# cmake -DWIRAK=<program> -DDIR=<scratch folder> -DVERSION=<project version> -P about_box.cmake
file(REMOVE_RECURSE ${DIR})
file(MAKE_DIRECTORY ${DIR}/ports)
file(WRITE ${DIR}/input "press Wrakl_v01.about\nwait idle\n")
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env XDG_CONFIG_HOME=${DIR}/config WIRAK_PORT_DIR=${DIR}/ports
          XDG_STATE_HOME=${DIR}/state XDG_RUNTIME_DIR=${DIR} QT_QPA_PLATFORM=offscreen
          ${WIRAK} --headless --port 97
  INPUT_FILE ${DIR}/input OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE result TIMEOUT 120)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "wirak: ${result}\n${out}\n${err}")
endif()
foreach(part "popup message \"O programie\"" "Wersja: ${VERSION}" "Licencja: GPL-3.0-or-later"
        "Dziennik dla serwisu: ${DIR}/state/wirak\\n" "Ustawienia programu: ${DIR}/config/wirak/wirak.conf")
  string(FIND "${out}" "${part}" at)
  if(at LESS 0)
    message(FATAL_ERROR "no \"${part}\" in\n${out}")
  endif()
endforeach()
# The log of the run: its start with the version, the box, its end.
file(READ ${DIR}/state/wirak/wirak.log log)
foreach(part "start: wirak ${VERSION}" "box \"O programie\"" " end\n")
  string(FIND "${log}" "${part}" at)
  if(at LESS 0)
    message(FATAL_ERROR "no \"${part}\" in the log\n${log}")
  endif()
endforeach()
file(REMOVE_RECURSE ${DIR})
