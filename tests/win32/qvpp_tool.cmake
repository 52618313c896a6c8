# qvpp.exe under wine: a file run (CR LF on disk), the same text on standard
# output, an -I directory, and a failure told with its QvnErr.dll text.
#   cmake -DWINE=... -DQVPP=qvpp.exe -DWORK=dir -P qvpp_tool.cmake
cmake_minimum_required(VERSION 3.20)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/sub)
file(WRITE ${WORK}/t.prg "#define X 42\r\n#include \"d.ch\"\r\n? X, Y\r\n")
file(WRITE ${WORK}/sub/d.ch "#define Y 'y'\n")

# Texts are compared as hex: reading a file as text folds its CR LF.
function(run)
  execute_process(COMMAND ${WINE} ${QVPP} ${ARGN} WORKING_DIRECTORY ${WORK}
                  OUTPUT_FILE ${WORK}/stdout.bin ERROR_VARIABLE err RESULT_VARIABLE rc)
  file(READ ${WORK}/stdout.bin out HEX)
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
  set(rc "${rc}" PARENT_SCOPE)
endfunction()

set(want "\r\n#line 1 \"sub\\d.ch\"@\"d.ch\" \r\n#line 2 \"t.prg\" \r\n? 42, 'y'\r\n")
string(HEX "${want}" want)
run(-I sub t.prg)
file(READ ${WORK}/t.ppo disk HEX)
if(NOT rc EQUAL 0 OR NOT disk STREQUAL want)
  message(FATAL_ERROR "file run: status ${rc}, output [${disk}], wanted [${want}]; ${err}")
endif()
run(-I sub -o - t.prg)
if(NOT rc EQUAL 0 OR NOT out STREQUAL want)
  message(FATAL_ERROR "standard output: status ${rc}, [${out}]; ${err}")
endif()
run(missing.prg)
if(NOT rc EQUAL 1 OR NOT err MATCHES "missing\\.prg: 4014 [A-Za-z]")
  message(FATAL_ERROR "missing source: status ${rc}, [${err}]")
endif()
