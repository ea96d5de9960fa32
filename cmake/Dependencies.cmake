# Third-party libraries, all from Debian 12 packages (scripts/setup.sh installs them).
find_package(Qt6 6.4 REQUIRED COMPONENTS Core)
find_package(muparser REQUIRED)
find_package(asmjit REQUIRED)
find_package(Snappy REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(MUPARSERX REQUIRED IMPORTED_TARGET muparserx)
if(QUINDARA_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(QUINDARA_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()

# Folders (relative to the source root) to leave out of a build, e.g. one being reworked.
set(QUINDARA_SKIP_FOLDERS "" CACHE STRING "Source folders to leave out of the build")

# Adds every immediate sub-folder of the current source folder that holds a CMakeLists.txt,
# so subsystems can be added without touching their parent's list.
macro(quindara_add_subfolders)
  file(GLOB _quindara_children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT _quindara_children)
  foreach(_child IN LISTS _quindara_children)
    file(RELATIVE_PATH _relative ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/${_child})
    if(_relative IN_LIST QUINDARA_SKIP_FOLDERS)
      continue()
    endif()
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${_child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_child}/CMakeLists.txt)
      add_subdirectory(${_child})
    endif()
  endforeach()
endmacro()
