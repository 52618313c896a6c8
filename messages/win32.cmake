# QvnErr.dll: a resource-only DLL whose message table (language 1) holds every
# text of messages.def. Hosts load it; the library only looks it up by name.
set(qvnerr_dir ${CMAKE_CURRENT_BINARY_DIR}/qvnerr)
set(qvnerr_mc ${qvnerr_dir}/qvnerr_messages.mc)
set(qvnerr_bin ${qvnerr_dir}/MSG00409.bin)
set(qvnerr_rc ${qvnerr_dir}/qvnerr.rc)
set(qvnerr_res ${qvnerr_dir}/qvnerr.res.o)
set(qvnerr_dll ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/QvnErr.dll)
set(qvnerr_script ${PROJECT_SOURCE_DIR}/cmake/messages_to_mc.cmake)
find_program(QVPP_WINDMC NAMES ${CMAKE_MC_COMPILER} i686-w64-mingw32-windmc windmc REQUIRED)
find_program(QVPP_WINDRES NAMES ${CMAKE_RC_COMPILER} i686-w64-mingw32-windres windres REQUIRED)

add_custom_command(
  OUTPUT ${qvnerr_mc} ${qvnerr_rc}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${qvnerr_dir}
  COMMAND ${CMAKE_COMMAND} -DDEF=${CMAKE_CURRENT_SOURCE_DIR}/messages.def -DMC=${qvnerr_mc}
          -DRC=${qvnerr_rc} -DBIN=${qvnerr_bin} -P ${qvnerr_script}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/messages.def ${qvnerr_script}
  COMMENT "Generating the message resource source from messages.def")
add_custom_command(
  OUTPUT ${qvnerr_bin}
  COMMAND ${QVPP_WINDMC} -A -h ${qvnerr_dir} -r ${qvnerr_dir} ${qvnerr_mc}
  DEPENDS ${qvnerr_mc}
  COMMENT "Compiling the message table")
add_custom_command(
  OUTPUT ${qvnerr_res}
  COMMAND ${QVPP_WINDRES} -O coff -i ${qvnerr_rc} -o ${qvnerr_res}
  DEPENDS ${qvnerr_rc} ${qvnerr_bin}
  COMMENT "Compiling the message resource")
add_custom_command(
  OUTPUT ${qvnerr_dll}
  COMMAND ${CMAKE_C_COMPILER} -shared -nostdlib -s -Wl,--entry=0 -o ${qvnerr_dll} ${qvnerr_res}
  DEPENDS ${qvnerr_res}
  COMMENT "Linking QvnErr.dll")
add_custom_target(qvnerr ALL DEPENDS ${qvnerr_dll})
set_property(TARGET qvnerr PROPERTY QVPP_DLL ${qvnerr_dll})
