# Runs lookup_host in prepared folders, one process per case. Each case has a program folder
# (the host, TABRIK.ZOV and on Linux the stand-in, and KOLVEX.DLL only where the case says) and a
# current folder holding a planted KOLVEX.DLL; a planted library that is loaded leaves
# KOLVEX-RAN.txt beside itself.
set(failures "")

# The path as the program under test is given it: Wine maps drive Z: to the root.
function(native_path path out)
  if(WINDOWS)
    string(REPLACE "/" "\\" path "Z:${path}")
  endif()
  set(${out} "${path}" PARENT_SCOPE)
endfunction()

# run_case(NAME name MODE mode [BESIDE library] [OWN library] [SEARCH])
# SEARCH also names the current folder and a second planted folder in the search path: PATH on
# Windows; on Linux LD_LIBRARY_PATH, with the empty and "." entries that mean the current folder.
function(run_case)
  cmake_parse_arguments(CASE "SEARCH" "NAME;MODE;BESIDE;OWN" "" ${ARGN})
  set(root ${SCRATCH}/${CASE_NAME})
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root}/program ${root}/current ${root}/onpath ${root}/hostlib)
  file(COPY ${HOST} ${MODULE} DESTINATION ${root}/program)
  if(STANDIN)
    file(COPY ${STANDIN} DESTINATION ${root}/program)
  endif()
  if(CASE_BESIDE)
    file(COPY ${CASE_BESIDE} DESTINATION ${root}/program)
  endif()
  file(COPY ${PLANTED} DESTINATION ${root}/current)
  file(COPY ${PLANTED} DESTINATION ${root}/onpath)
  get_filename_component(host_name ${HOST} NAME)
  set(arguments missing.csv ${CASE_MODE})
  if(CASE_OWN)
    file(COPY ${CASE_OWN} DESTINATION ${root}/hostlib)
    get_filename_component(own_name ${CASE_OWN} NAME)
    native_path(${root}/hostlib/${own_name} own)
    list(APPEND arguments ${own})
  endif()
  set(variable "")
  if(CASE_SEARCH)
    if(WINDOWS)
      native_path(${root}/current current)
      native_path(${root}/onpath onpath)
      set(variable WINEPATH)
      set(before "$ENV{WINEPATH}")
      set(ENV{WINEPATH} ".;${current};${onpath}")
    else()
      set(variable LD_LIBRARY_PATH)
      set(before "$ENV{LD_LIBRARY_PATH}")
      set(ENV{LD_LIBRARY_PATH} ":.:${root}/current:${root}/onpath:")
    endif()
  endif()
  execute_process(COMMAND ${EMULATOR} ${root}/program/${host_name} ${arguments}
                  WORKING_DIRECTORY ${root}/current
                  RESULT_VARIABLE exit OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(variable)
    set(ENV{${variable}} "${before}")
  endif()
  set(problems "")
  if(NOT exit STREQUAL "0")
    string(APPEND problems "  exit ${exit}: ${err}\n")
  endif()
  foreach(planted IN ITEMS current onpath)
    if(EXISTS ${root}/${planted}/KOLVEX-RAN.txt)
      string(APPEND problems "  the KOLVEX.DLL planted in ${planted}/ was loaded\n")
    endif()
  endforeach()
  if(problems)
    set(failures "${failures}${CASE_NAME}:\n${problems}" PARENT_SCOPE)
  else()
    message(STATUS "${CASE_NAME}: passed")
  endif()
endfunction()

# No KOLVEX.DLL loaded or beside the program: the planted ones are never run, the reports are
# dropped and the calls still return file not found.
run_case(NAME planted_in_current_folder MODE none)
run_case(NAME planted_on_search_path MODE none SEARCH)
# The host's own library, loaded from a folder of its own, receives every report.
run_case(NAME host_loaded_its_own MODE own OWN ${KOLVEX} SEARCH)
# One beside the program is found, and receives every report.
run_case(NAME beside_the_program MODE beside BESIDE ${KOLVEX} SEARCH)

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
