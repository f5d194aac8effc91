# Installs the build into a fresh prefix and checks what lands there: the three programs, which
# run, and their man pages, which groff renders without a warning and which name every option
# that the program's own usage text lists.
#   cmake -DBUILD_DIR=build -DPREFIX=DIR -DGROFF=/usr/bin/groff -P install_check.cmake

function(fail)
  string(JOIN "" text ${ARGN})
  message(FATAL_ERROR "${text}")
endfunction()

if(NOT GROFF)
  fail("groff is missing (scripts/setup.sh installs groff-base)")
endif()

file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  fail("cmake --install failed (${rc}): ${err}")
endif()

set(programs quendar quendar-sim mkofp)
set(expected)
foreach(p ${programs})
  list(APPEND expected "bin/${p}" "share/man/man1/${p}.1")
endforeach()
file(GLOB_RECURSE got RELATIVE "${PREFIX}" "${PREFIX}/*")
list(SORT got)
list(SORT expected)
if(NOT got STREQUAL expected)
  fail("installed: ${got}\nexpected: ${expected}")
endif()

# Each program's usage text, the way it prints it, and the status that goes with it.
set(quendar_args -h)
set(quendar_status 0)
set(quendar-sim_args --help)
set(quendar-sim_status 0)
set(mkofp_args)
set(mkofp_status 2)
# An option in the usage text: "-b#", "-h " or "--verify" for quendar, "--link" for quendar-sim,
# "-n" or "--help" for mkofp (its image and section arguments are not options).
set(quendar_option "\n +(-[a-z?]|--[a-z-]+)")
set(quendar-sim_option "\n +(--[a-z-]+)")
set(mkofp_option "\n +(-[a-z]|--[a-z-]+)")

foreach(p ${programs})
  execute_process(COMMAND "${PREFIX}/bin/${p}" ${${p}_args} RESULT_VARIABLE rc
                  OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL ${${p}_status})
    fail("installed ${p} ${${p}_args} gave ${rc}, not ${${p}_status}: ${err}")
  endif()
  set(usage "\n${out}${err}")

  set(page "${PREFIX}/share/man/man1/${p}.1")
  execute_process(COMMAND "${GROFF}" -man -ww -z -Tutf8 "${page}" RESULT_VARIABLE rc
                  OUTPUT_QUIET ERROR_VARIABLE warnings)
  if(NOT rc EQUAL 0 OR NOT warnings STREQUAL "")
    fail("groff on ${p}.1 (${rc}):\n${warnings}")
  endif()

  # The option's own item: the line after a .TP names it.
  file(READ "${page}" roff)
  string(REGEX MATCHALL "\n\\.TP[^\n]*\n[^\n]*" items "${roff}")
  string(JOIN "\n" items ${items})
  string(APPEND items "\n")
  string(REGEX MATCHALL "${${p}_option}" options "${usage}")
  if(NOT options)
    fail("no option found in the usage text of ${p}:${usage}")
  endif()
  foreach(o ${options})
    string(STRIP "${o}" o)
    string(REPLACE "-" "\\-" escaped "${o}")
    # The whole option: followed by a blank, a quote or the line's end, so --pace is not
    # taken for --paced.
    set(found FALSE)
    foreach(after " " "\"" "\n")
      string(FIND "${items}" "${escaped}${after}" at)
      if(at GREATER_EQUAL 0)
        set(found TRUE)
      endif()
    endforeach()
    if(NOT found)
      fail("${p}.1 has no item for ${o}, which `${p} ${${p}_args}` lists")
    endif()
  endforeach()
endforeach()
