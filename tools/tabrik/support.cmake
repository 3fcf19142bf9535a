# The tool's own mechanisms over the platform, apart from its commands: character sets, file
# names, safe replacement of outputs, line ends, diagnoses and the console.
add_library(tabrik_tool_support STATIC
            ${CMAKE_CURRENT_LIST_DIR}/backwards.cpp
            ${CMAKE_CURRENT_LIST_DIR}/charset.cpp
            ${CMAKE_CURRENT_LIST_DIR}/console.cpp
            ${CMAKE_CURRENT_LIST_DIR}/diagnosis.cpp
            ${CMAKE_CURRENT_LIST_DIR}/file_names.cpp
            ${CMAKE_CURRENT_LIST_DIR}/line_ends.cpp
            ${CMAKE_CURRENT_LIST_DIR}/output_file.cpp
            ${Tabrik_SOURCE_DIR}/host/src/kolvex_link.cpp)
target_include_directories(tabrik_tool_support PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(tabrik_tool_support PUBLIC tabrik_host)
if(NOT WIN32)
  # Files of 2 GiB and more through the C library's calls.
  target_compile_definitions(tabrik_tool_support PRIVATE _FILE_OFFSET_BITS=64)
endif()
if(WIN32)
  # CommandLineToArgvW
  target_link_libraries(tabrik_tool_support PUBLIC shell32)
endif()
