# Helpers shared by every folder of the tree.

set_property(GLOBAL PROPERTY KORB_QTFREE_LIBS "")
set_property(GLOBAL PROPERTY KORB_QT_LIBS "")

# With KORB_QT_LIBS_ONLY a Qt library is built only when a target of the build needs it.
function(_korb_qt_library_only_on_demand target)
  get_target_property(type ${target} TYPE)
  if(KORB_QT_LIBS_ONLY AND NOT type STREQUAL "INTERFACE_LIBRARY")
    set_target_properties(${target} PROPERTIES EXCLUDE_FROM_ALL ON)
  endif()
endfunction()

# Precompiled headers (GCC): the Qt and standard headers that the GUI units and the GUI tests
# share are compiled once for each optimisation level and reused by every such target. GCC takes
# a precompiled header only where the flags and the macros it reads match; the Qt headers in it
# read none of the macros that differ between targets. Off for other compilers.
option(KORB_PCH "Precompile the Qt headers shared by the GUI units and GUI tests (GCC)" ON)
function(korb_precompiled_qt_headers)
  if(NOT KORB_PCH OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    return()
  endif()
  foreach(kind lib test)
    set(host korb_pch_${kind})
    add_library(${host} STATIC ${PROJECT_SOURCE_DIR}/cmake/pch_host.cpp)
    target_link_libraries(${host} PRIVATE Qt6::Core Qt6::Gui Qt6::Widgets)
    set_target_properties(${host} PROPERTIES AUTOMOC OFF EXCLUDE_FROM_ALL ON)
  endforeach()
  target_precompile_headers(korb_pch_lib PRIVATE ${PROJECT_SOURCE_DIR}/cmake/precompiled_qt.h)
  target_precompile_headers(korb_pch_test PRIVATE ${PROJECT_SOURCE_DIR}/cmake/precompiled_qt_tests.h)
  target_compile_options(korb_pch_test PRIVATE ${KORB_TEST_OPT_FLAG})
endfunction()

# Unity builds (every library): a library's units are compiled in batches of eight, so the Qt and
# project headers they share are parsed once a batch. Names private to a unit must then be unique
# within its library. Off for a build that compiles units one by one (a tool reading them).
option(KORB_UNITY "Compile each library's units in batches" ON)
function(_korb_unity target)
  if(KORB_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  endif()
endfunction()

# _korb_use_pch(<target> lib|test): reuse the precompiled Qt headers of that kind, where built.
# A test's moc file is empty (its test class is moc'ed into its own source), and loading the
# headers would cost more than compiling it.
function(_korb_use_pch target kind)
  if(TARGET korb_pch_${kind})
    target_precompile_headers(${target} REUSE_FROM korb_pch_${kind})
    if(kind STREQUAL "test")
      set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/mocs_compilation.cpp
                                  PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
  endif()
endfunction()

# korb_library(<name> [QT] [GLOB] [SOURCES file...] [DEPS lib...])
#   A static library korb_<name>. Its sources are <name>.cpp and <name>_*.cpp in the current
#   folder (a unit split past ~1,500 lines keeps its name as prefix), with GLOB every .cpp of
#   the folder, or the SOURCES given (files of the current folder). A unit whose sources do not exist yet is an interface library, so dependants
#   configure while it is being written. QT libraries are skipped when KORB_WITH_QT is off.
function(korb_library name)
  cmake_parse_arguments(L "QT;GLOB" "" "DEPS;SOURCES" ${ARGN})
  if(L_QT AND NOT KORB_WITH_QT)
    return()
  endif()
  if(L_SOURCES)
    list(TRANSFORM L_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
    set(srcs ${L_SOURCES})
  elseif(L_GLOB)
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  else()
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp
                                     ${CMAKE_CURRENT_SOURCE_DIR}/${name}_*.cpp)
  endif()
  # Remember which sources a library of this folder owns, so the folder's GUI library
  # (korb_gui_library) takes only the rest.
  set_property(DIRECTORY APPEND PROPERTY KORB_CLAIMED_SOURCES ${srcs})
  if(srcs)
    add_library(korb_${name} STATIC ${srcs})
    _korb_unity(korb_${name})
    if(NOT L_QT)
      set_target_properties(korb_${name} PROPERTIES AUTOMOC OFF)  # no Qt, nothing to moc
    endif()
    target_include_directories(korb_${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(korb_${name} PUBLIC ${L_DEPS})
  else()
    add_library(korb_${name} INTERFACE)
    target_include_directories(korb_${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(korb_${name} INTERFACE ${L_DEPS})
  endif()
  if(L_QT)
    if(srcs AND "Qt6::Widgets" IN_LIST L_DEPS)
      _korb_use_pch(korb_${name} lib)
    endif()
    _korb_qt_library_only_on_demand(korb_${name})
    set_property(GLOBAL APPEND PROPERTY KORB_QT_LIBS korb_${name})
  else()
    set_property(GLOBAL APPEND PROPERTY KORB_QTFREE_LIBS korb_${name})
  endif()
endfunction()

# korb_gui_library(<name> [DEPS lib...])
#   The GUI library of a folder: every .cpp of the folder that no korb_library of the same
#   folder declared before it (call it last in the folder's CMakeLists.txt). Skipped without Qt.
#   GUI libraries of one subsystem never link a higher one: the shell reaches screens and
#   import/export dialogs through registries that app/ fills at start-up.
function(korb_gui_library name)
  cmake_parse_arguments(L "" "" "DEPS" ${ARGN})
  if(NOT KORB_WITH_QT)
    return()
  endif()
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  get_property(claimed DIRECTORY PROPERTY KORB_CLAIMED_SOURCES)
  if(claimed)
    list(REMOVE_ITEM srcs ${claimed})
  endif()
  file(GLOB qrcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  if(srcs)
    add_library(korb_${name} STATIC ${srcs} ${qrcs})
    _korb_unity(korb_${name})
    target_include_directories(korb_${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(korb_${name} PUBLIC ${L_DEPS} Qt6::Core Qt6::Gui Qt6::Widgets)
    _korb_use_pch(korb_${name} lib)
  else()
    add_library(korb_${name} INTERFACE)
    target_include_directories(korb_${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(korb_${name} INTERFACE ${L_DEPS} Qt6::Core Qt6::Gui Qt6::Widgets)
  endif()
  _korb_qt_library_only_on_demand(korb_${name})
  set_property(GLOBAL APPEND PROPERTY KORB_QT_LIBS korb_${name})
endfunction()

# korb_qtfree links every Qt-free library; korb_all every library (fuzz targets and benchmarks).
function(korb_finish_libraries)
  get_property(qtfree GLOBAL PROPERTY KORB_QTFREE_LIBS)
  get_property(qt GLOBAL PROPERTY KORB_QT_LIBS)
  add_library(korb_qtfree INTERFACE)
  target_link_libraries(korb_qtfree INTERFACE ${qtfree})
  add_library(korb_all INTERFACE)
  target_link_libraries(korb_all INTERFACE ${qtfree} ${qt})
endfunction()

set(KORB_TEST_DATA_DIR ${PROJECT_SOURCE_DIR}/tests/data)

# One test program: sources (default: every .cpp of the current folder), libraries, the test
# data paths, and one ctest entry with its labels and environment.
function(_korb_test_program target default_label frameworks environment)
  cmake_parse_arguments(T "" "" "LIBS;LABELS;SOURCES;WRAPPER" ${ARGN})
  if(NOT T_SOURCES)
    file(GLOB T_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  if(NOT T_LABELS)
    set(T_LABELS ${default_label})
  endif()
  add_executable(${target} ${T_SOURCES})
  target_compile_options(${target} PRIVATE ${KORB_TEST_OPT_FLAG})
  target_link_libraries(${target} PRIVATE ${T_LIBS} ${frameworks})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${target} PRIVATE KORB_TEST_DATA="${KORB_TEST_DATA_DIR}"
                                               KORB_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  add_test(NAME ${target} COMMAND ${T_WRAPPER} $<TARGET_FILE:${target}>)
  set_tests_properties(${target} PROPERTIES LABELS "${T_LABELS}" ENVIRONMENT "${environment}")
endfunction()

# korb_gtest(<target> [LIBS lib...] [LABELS label...] [SOURCES file...])
#   A GoogleTest executable, run by ctest as one test. Label "unit" unless told otherwise.
function(korb_gtest target)
  find_package(GTest REQUIRED)
  _korb_test_program(${target} unit "GTest::gtest;GTest::gmock;GTest::gtest_main"
                     "LC_ALL=C.UTF-8;TZ=UTC" ${ARGN})
  set_target_properties(${target} PROPERTIES AUTOMOC OFF)
endfunction()

# Qt Test's own watchdog ends a test program whose test function runs past
# QTEST_FUNCTION_TIMEOUT (5 minutes by default). On a loaded machine Qt 6.4's watchdog timed more
# than one function: test_indexcancel, whose whole run then took five and a half minutes, was
# ended with "Test function timed out" three seconds into a function. ctest's timeout is the one
# measure of a hang; the watchdog is set past it.
set(KORB_QTEST_WATCHDOG "QTEST_FUNCTION_TIMEOUT=3600000")

# korb_qttest(<target> [LIBS lib...] [LABELS label...] [SOURCES file...])
#   A Qt Test executable run offscreen with an isolated settings folder. Skipped without Qt
#   and with KORB_QT_LIBS_ONLY.
function(korb_qttest target)
  if(NOT KORB_WITH_QT OR KORB_QT_LIBS_ONLY)
    return()
  endif()
  set(cfg ${CMAKE_CURRENT_BINARY_DIR}/${target}.config)
  _korb_test_program(${target} gui "Qt6::Test;Qt6::Widgets"
                     "QT_QPA_PLATFORM=offscreen;XDG_CONFIG_HOME=${cfg};LC_ALL=C.UTF-8;TZ=UTC;${KORB_QTEST_WATCHDOG}" ${ARGN})
  _korb_use_pch(${target} test)
endfunction()

# korb_xtest(<target> [LIBS lib...] [LABELS label...] [SOURCES file...])
#   A Qt Test executable run on a private X display with a window manager (tests/run-under-wm),
#   for window activation, stacking and layout metrics that the offscreen platform does not show.
#   Labels "gui" and "x11" unless told otherwise. Skipped without Qt and with KORB_QT_LIBS_ONLY.
function(korb_xtest target)
  if(NOT KORB_WITH_QT OR KORB_QT_LIBS_ONLY)
    return()
  endif()
  cmake_parse_arguments(X "" "" "LABELS" ${ARGN})
  if(NOT X_LABELS)
    set(X_LABELS gui x11)
  endif()
  set(cfg ${CMAKE_CURRENT_BINARY_DIR}/${target}.config)
  _korb_test_program(${target} gui "Qt6::Test;Qt6::Widgets"
                     "XDG_CONFIG_HOME=${cfg};LC_ALL=C.UTF-8;TZ=UTC;${KORB_QTEST_WATCHDOG}" LABELS ${X_LABELS}
                     WRAPPER ${PROJECT_SOURCE_DIR}/tests/run-under-wm ${X_UNPARSED_ARGUMENTS})
  _korb_use_pch(${target} test)
endfunction()

# korb_pytest(<name> <script> [LABELS ...] [ARGS ...]): a check written in Python against
# /usr/bin/python3 (Debian's xlrd, olefile, ...).
function(korb_pytest name script)
  cmake_parse_arguments(T "" "" "LABELS;ARGS" ${ARGN})
  if(NOT T_LABELS)
    set(T_LABELS io)
  endif()
  add_test(NAME ${name} COMMAND /usr/bin/python3 ${script} ${T_ARGS})
  set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}"
    ENVIRONMENT "KORB_BUILD_DIR=${PROJECT_BINARY_DIR};KORB_TEST_DATA=${KORB_TEST_DATA_DIR};LC_ALL=C.UTF-8")
endfunction()
