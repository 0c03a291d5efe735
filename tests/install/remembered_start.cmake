# `wirak --headless` started without --port and --unit shows the port and unit
# the preferences remember, with --port and --unit the ones given; without
# --lang it speaks the remembered language, with --lang the one given; and it
# never writes the preferences.
# cmake -DWIRAK=<program> -DDIR=<scratch folder> -P remembered_start.cmake
file(REMOVE_RECURSE ${DIR})
file(MAKE_DIRECTORY ${DIR}/ports ${DIR}/config/wirak)
set(prefs ${DIR}/config/wirak/wirak.conf)
set(remembered "[program]\nport=97\nunit=12\nlanguage=en\n")
file(WRITE ${prefs} "${remembered}")
file(WRITE ${DIR}/input "read Wrakl_v01.port\nread Wrakl_v01.unit\nread Wrakl_v01.exit\n")

function(run expected_port expected_unit expected_exit)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env XDG_CONFIG_HOME=${DIR}/config WIRAK_PORT_DIR=${DIR}/ports
            XDG_STATE_HOME=${DIR}/state XDG_RUNTIME_DIR=${DIR} QT_QPA_PLATFORM=offscreen LANGUAGE=pl
            ${WIRAK} --headless ${ARGN}
    INPUT_FILE ${DIR}/input OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE result
    TIMEOUT 120)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "wirak ${ARGN}: ${result}\n${out}\n${err}")
  endif()
  foreach(line "value Wrakl_v01.port ${expected_port}\n" "value Wrakl_v01.unit ${expected_unit}\n"
               "value Wrakl_v01.exit \"${expected_exit}\"\n")
    string(FIND "${out}" "${line}" at)
    if(at LESS 0)
      message(FATAL_ERROR "wirak ${ARGN}: no \"${line}\" in\n${out}")
    endif()
  endforeach()
endfunction()

run(97 12 Exit)
run(3 4 Koniec --port 3 --unit 4 --lang pl)
file(READ ${prefs} after)
if(NOT after STREQUAL remembered)
  message(FATAL_ERROR "the headless program wrote the preferences:\n${after}")
endif()
file(REMOVE_RECURSE ${DIR})
