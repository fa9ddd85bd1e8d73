# The version header, generated from the project's version: the one place the
# library, its headers and the packages take the version from.
set(VELA_GENERATED_INCLUDE_DIR ${PROJECT_BINARY_DIR}/include)
configure_file(${CMAKE_CURRENT_LIST_DIR}/velaecr_version.h.in
               ${VELA_GENERATED_INCLUDE_DIR}/velaecr_version.h @ONLY)
