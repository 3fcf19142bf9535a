# The compiled libraries of the tool, as imported targets for both builds:
#   tabrik::uchardet   guessing a file's character set
#   tabrik::utf8proc   the widths of characters in a terminal
# Linux links Debian's i386 static libraries, so that the tool carries them wherever its package
# is unpacked. Windows links the same versions cross-built from their Debian sources by
# scripts/windows-libs.sh into TABRIK_WINDOWS_LIBS.
if(WIN32)
  set(TABRIK_WINDOWS_LIBS "${PROJECT_SOURCE_DIR}/build/windows-libs" CACHE PATH
      "where scripts/windows-libs.sh installed the cross-built libraries")
  set(library_root ${TABRIK_WINDOWS_LIBS})
else()
  set(library_root /usr)
  set(library_folder /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE})
endif()

function(tabrik_static_library name archive header)
  if(WIN32)
    set(archive_path ${library_root}/lib/${archive})
    set(remedy "run scripts/windows-libs.sh")
  else()
    set(archive_path ${library_folder}/${archive})
    set(remedy "run scripts/install-deps.sh")
  endif()
  if(NOT EXISTS ${archive_path} OR NOT EXISTS ${library_root}/include/${header})
    message(FATAL_ERROR "${archive_path} or ${library_root}/include/${header} is missing: ${remedy}")
  endif()
  add_library(tabrik::${name} STATIC IMPORTED GLOBAL)
  # Only the library's own header folder: the cross build must not see the build machine's
  # C headers in /usr/include.
  get_filename_component(header_folder ${header} DIRECTORY)
  set(include_folder ${CMAKE_BINARY_DIR}/library-include/${name})
  file(MAKE_DIRECTORY ${include_folder})
  if(header_folder)
    file(CREATE_LINK ${library_root}/include/${header_folder} ${include_folder}/${header_folder} SYMBOLIC)
  else()
    file(CREATE_LINK ${library_root}/include/${header} ${include_folder}/${header} SYMBOLIC)
  endif()
  set_target_properties(tabrik::${name} PROPERTIES IMPORTED_LOCATION ${archive_path}
                        INTERFACE_SYSTEM_INCLUDE_DIRECTORIES ${include_folder}
                        INTERFACE_INCLUDE_DIRECTORIES ${include_folder})
endfunction()

tabrik_static_library(uchardet libuchardet.a uchardet/uchardet.h)
tabrik_static_library(utf8proc libutf8proc.a utf8proc.h)
# The header declares its functions for a DLL unless told that the library is linked statically.
set_property(TARGET tabrik::utf8proc PROPERTY INTERFACE_COMPILE_DEFINITIONS UTF8PROC_STATIC)
