# Turns the message table (messages/messages.def) into the source of the
# Windows message resource:
#   cmake -DDEF=messages.def -DMC=qvnerr.mc -DRC=qvnerr.rc -DBIN=<windmc's .bin> -P messages_to_mc.cmake
# MC is compiled by windmc into BIN; RC files BIN as the message table in
# language 1, which windmc itself cannot name (it only knows real locales).
cmake_minimum_required(VERSION 3.20)

foreach(var DEF MC RC BIN)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "messages_to_mc: -D${var}=... is required")
  endif()
endforeach()

file(STRINGS "${DEF}" lines REGEX "^QVPP_MESSAGE\\(")

set(body "")
set(facilities "System=0x0")
set(seen_numbers "")
set(severity_names Success Informational Warning Error)
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^QVPP_MESSAGE\\(([A-Za-z0-9_]+), *(0[xX][0-9A-Fa-f]+), *\"(.*)\"\\) *$")
    message(FATAL_ERROR "messages_to_mc: cannot read: ${line}")
  endif()
  set(name "${CMAKE_MATCH_1}")
  set(number "${CMAKE_MATCH_2}")
  set(text "${CMAKE_MATCH_3}")

  # C escapes: only \\ and \" are expected in the table.
  string(ASCII 1 mark)
  string(REPLACE "\\\\" "${mark}" text "${text}")
  string(REPLACE "\\\"" "\"" text "${text}")
  if(text MATCHES "\\\\")
    message(FATAL_ERROR "messages_to_mc: ${name}: unsupported escape in its text")
  endif()
  string(REPLACE "${mark}" "\\" text "${text}")
  if(text STREQUAL "" OR text STREQUAL ".")
    message(FATAL_ERROR "messages_to_mc: ${name}: a text must not be empty or a lone '.'")
  endif()
  # In a message text only %1..%9 are inserts; every other % is literal.
  string(REGEX REPLACE "%([^1-9]|$)" "%%\\1" text "${text}")

  math(EXPR value "${number}")
  if(value IN_LIST seen_numbers)
    message(FATAL_ERROR "messages_to_mc: ${name}: number ${number} given twice")
  endif()
  list(APPEND seen_numbers ${value})
  math(EXPR severity "(${value} >> 30) & 3")
  math(EXPR flags "(${value} >> 28) & 3")
  math(EXPR facility "(${value} >> 16) & 0xFFF" OUTPUT_FORMAT HEXADECIMAL)
  math(EXPR code "${value} & 0xFFFF" OUTPUT_FORMAT HEXADECIMAL)
  if(NOT flags EQUAL 0)
    message(FATAL_ERROR "messages_to_mc: ${name}: customer/reserved bits are not supported")
  endif()
  list(GET severity_names ${severity} severity_name)
  if(facility STREQUAL "0x0")
    set(facility_name System)
  else()
    set(facility_name "Facility${facility}")
    if(NOT facilities MATCHES "${facility_name}=")
      string(APPEND facilities " ${facility_name}=${facility}")
    endif()
  endif()

  string(APPEND body "MessageId=${code}\nSeverity=${severity_name}\nFacility=${facility_name}\n"
                     "SymbolicName=${name}\nLanguage=Table\n${text}\n.\n\n")
endforeach()

if(body STREQUAL "")
  message(FATAL_ERROR "messages_to_mc: no messages in ${DEF}")
endif()

get_filename_component(bin_name "${BIN}" NAME_WE)
string(REGEX REPLACE "^.*MSG([0-9A-Fa-f]+)$" "\\1" bin_language "${bin_name}")
file(WRITE "${MC}.tmp"
     "; Generated from messages.def; do not edit.\n"
     "MessageIdTypedef=DWORD\n"
     "SeverityNames=(Success=0x0 Informational=0x1 Warning=0x2 Error=0x3)\n"
     "FacilityNames=(${facilities})\n"
     "LanguageNames=(Table=0x${bin_language}:${bin_name})\n\n"
     "${body}")
file(WRITE "${RC}.tmp"
     "// Generated from messages.def; do not edit.\n"
     "LANGUAGE 1, 0\n"
     "1 MESSAGETABLE \"${BIN}\"\n")
# Rewrite only on change, so that an unchanged table rebuilds nothing.
file(COPY_FILE "${MC}.tmp" "${MC}" ONLY_IF_DIFFERENT)
file(COPY_FILE "${RC}.tmp" "${RC}" ONLY_IF_DIFFERENT)
file(REMOVE "${MC}.tmp" "${RC}.tmp")
