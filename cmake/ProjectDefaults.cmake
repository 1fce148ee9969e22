# Shared build settings and the small helpers every folder uses.

# ccache shares objects between clones of one commit in different folders:
# paths below the source root are hashed relative to it, the working folder is
# left out of the hash, and precompiled headers (included with -include) are
# allowed. ccache's check against headers changed while a compilation runs
# stays on: it costs no hits (a header written before the compilation started
# passes it), and without it an object compiled from a header's old text was
# stored under its new text, and then handed to every clone holding the new.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(launcher ${CMAKE_COMMAND} -E env
    CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=true
    CCACHE_SLOPPINESS=pch_defines,time_macros
    ${CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
endif()

# __FILE__ names sources relative to the root (GoogleTest records it in every
# test), so the same source compiles to the same object in any clone. ccache
# hands the compiler paths below the root relative to the build folder
# ("../support/..."), so that prefix is mapped as well.
add_compile_options(-fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=)
file(RELATIVE_PATH root_from_build ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR})
string(REGEX REPLACE "/$" "" root_from_build "${root_from_build}")
if(CCACHE_PROGRAM AND root_from_build)
  add_compile_options(-fmacro-prefix-map=${root_from_build}/=)
endif()

# Qt's keyword macros (slots, signals, emit, foreach) would capture ordinary
# names in every unit that sees a Qt header; Q_SLOTS and friends remain.
add_compile_definitions(QT_NO_KEYWORDS)

# Unity builds compile a target's sources in batches, which roughly halves the
# cost of a clean build. Sources must therefore never define one name twice in
# anonymous namespaces of one target; a file that must stay apart sets the
# SKIP_UNITY_BUILD_INCLUSION property with a comment saying why.
#
# The batches are written by kw_write_unity_sources once all targets exist,
# not by CMake: CMake's unity sources include every file by its absolute path,
# so each clone writes different ones and ccache has to preprocess every batch
# again instead of finding it directly. Ours hold the same text in every clone.
option(WITH_UNITY_BUILD "Compile each target's sources in batches" ON)
if(WITH_UNITY_BUILD)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE 8)
  cmake_language(DEFER CALL kw_write_unity_sources)
endif()

# The CI build type: optimised like RelWithDebInfo, without debug information,
# which costs a third of the compile time and is not needed to run the suite.
# project() has already made empty cache entries for the flags of a build type
# it does not know, so a plain cached default would never take: an empty entry
# is overwritten, one the user set is kept.
foreach(language C CXX)
  if("${CMAKE_${language}_FLAGS_CI}" STREQUAL "")
    set(CMAKE_${language}_FLAGS_CI "-O2 -DNDEBUG" CACHE STRING "${language} flags of the CI build type" FORCE)
  endif()
endforeach()
if(CMAKE_BUILD_TYPE)
  string(TOUPPER "${CMAKE_BUILD_TYPE}" build_type)
  message(STATUS "C++ flags of the ${CMAKE_BUILD_TYPE} build: ${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${build_type}}")
endif()

# The linker: mold where installed (tools/packages.txt lists it), else lld,
# else the compiler's default. GNU ld spends up to 8 CPU seconds on each of
# the two hundred test programs, which link large static libraries; mold
# takes an eighth of that. mold links in a child process and returns early by
# default; --no-fork keeps the work in the process the build waits for, so a
# build ends when its links have ended and the build's CPU time
# (tools/build-cost) counts them. The checks are cached: a build folder
# configured before mold was installed keeps its linker until configured anew.
option(WITH_FAST_LINKER "Link with mold or lld when one is installed" ON)
if(WITH_FAST_LINKER)
  include(CheckLinkerFlag)
  check_linker_flag(CXX "-fuse-ld=mold;LINKER:--no-fork" KW_LINKER_MOLD)
  if(KW_LINKER_MOLD)
    add_link_options(-fuse-ld=mold LINKER:--no-fork)
  else()
    check_linker_flag(CXX -fuse-ld=lld KW_LINKER_LLD)
    if(KW_LINKER_LLD)
      add_link_options(-fuse-ld=lld)
    endif()
  endif()
endif()

set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)

add_library(kw_warnings INTERFACE)
target_compile_options(kw_warnings INTERFACE -Wall -Wextra)

if(WITH_SANITIZERS)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # Leaks inside system libraries are not ours to mend: the tests read them
  # from one suppressions file.
  set(KW_SANITIZER_ENVIRONMENT
      "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tools/sanitizers/lsan.supp:print_suppressions=0"
      "UBSAN_OPTIONS=print_stacktrace=1")
endif()

# Every test runs with these, so that a test run leaves the temporary folder
# as it found it: Qt keeps its runtime folder (/tmp/runtime-<user> without
# XDG_RUNTIME_DIR) in the build instead, and a Java machine, which the
# programs never destroy, writes no performance data file into /tmp.
set(KW_TEST_RUNTIME_DIR ${PROJECT_BINARY_DIR}/tests/runtime)
file(MAKE_DIRECTORY ${KW_TEST_RUNTIME_DIR})
file(CHMOD ${KW_TEST_RUNTIME_DIR} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
set(KW_TEST_ENVIRONMENT "XDG_RUNTIME_DIR=${KW_TEST_RUNTIME_DIR}" "JAVA_TOOL_OPTIONS=-XX:-UsePerfData")

# Fuzz builds instrument every library for libFuzzer's coverage and check
# with the address and undefined-behaviour sanitizers.
if(WITH_FUZZERS)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "WITH_FUZZERS needs clang (CC=clang CXX=clang++)")
  endif()
  # Undefined behaviour stops the run, so the fuzzer counts it as a crash.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# kw_add_subdirectories(dir...): adds each listed folder, so a subsystem joins
# the build by creating its folder. A listed folder that exists without a
# CMakeLists.txt stops the configure step instead of dropping out silently.
function(kw_add_subdirectories)
  foreach(dir IN LISTS ARGN)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    elseif(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${dir})
      message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}/${dir} is listed as a part of the build but has no CMakeLists.txt")
    endif()
  endforeach()
endfunction()

# kw_add_all_subdirectories(): adds every direct sub-folder that holds a CMakeLists.txt.
function(kw_add_all_subdirectories)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# kw_library_soname(out_var library): the name the linker would record for a
# shared library (libodbc.so.2 for .../libodbc.so -> libodbc.so.2.0.0), for
# a library the code opens when first needed instead of linking it.
function(kw_library_soname out_var library)
  get_filename_component(real ${library} REALPATH)
  get_filename_component(name ${real} NAME)
  string(REGEX REPLACE "^(.*[.]so[.][0-9]+).*$" "\\1" soname ${name})
  set(${out_var} ${soname} PARENT_SCOPE)
endfunction()

# kw_library(name SOURCES ... [PUBLIC_DEPS ...] [PRIVATE_DEPS ...])
# A static library whose headers are included from the repository root
# ("support/tool/tool.h").
function(kw_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE kw_warnings ${ARG_PRIVATE_DEPS})
endfunction()

# kw_program(name SOURCES ... [DEPS ...])
function(kw_program name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE kw_warnings ${ARG_DEPS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
endfunction()

# Precompiled headers of the test programs: GoogleTest and the standard
# headers, compiled once with the flags of the programs without Qt and once
# with those of the programs using Qt (Qt's targets compile with -fPIC, so
# they cannot share the first). Qt's own headers stay out, as GoogleMock does:
# every compilation loads the whole precompiled header, and Qt's module
# headers tripled its size, so that loading them cost each compilation more
# than parsing the few Qt headers a test includes itself. A third of the
# compilations that link Qt include none of its headers.
# kw_test only records its targets; kw_assign_test_pchs, called once all
# targets exist, gives each the header that fits it.
set(KW_TEST_PCH_HEADERS
  <gtest/gtest.h>
  <algorithm> <cstdint> <cstring> <filesystem> <fstream> <functional> <map>
  <memory> <sstream> <string> <string_view> <vector>)

# The Qt libraries target links, directly or through others, sorted, in out_var.
function(kw_linked_qt_modules target out_var)
  set(pending ${target})
  set(seen "")
  set(modules "")
  while(pending)
    list(POP_FRONT pending current)
    if(current IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${current})
    if(current MATCHES "^Qt6::")
      list(APPEND modules ${current})
    endif()
    if(TARGET ${current})
      # Only the program's own links and what libraries pass on to their users
      # bring a module's headers and macros into its compilation; a library's
      # private Qt link does not, and a header built with it would not match.
      if(current STREQUAL target)
        get_target_property(links ${current} LINK_LIBRARIES)
        if(links)
          list(APPEND pending ${links})
        endif()
      endif()
      get_target_property(interface_links ${current} INTERFACE_LINK_LIBRARIES)
      if(interface_links)
        list(APPEND pending ${interface_links})
      endif()
    endif()
  endwhile()
  list(SORT modules)
  set(${out_var} ${modules} PARENT_SCOPE)
endfunction()

# The optimisation of the test programs' own sources in the CI build. Nearly
# all of a cold build is spent compiling the tests, and most of that in the
# optimiser on their many small functions (each assertion, each test case's
# class); the code under test lives in the libraries, which keep the build
# type's -O2, so the suite runs as fast and tests the same code. -Og still
# optimises, so the tests' own loops do not crawl, and defines __OPTIMIZE__
# like -O2, so headers take the same paths.
set(KW_TEST_OPTIMISATION_CI "-Og" CACHE STRING
  "Optimisation of the test programs' own sources in the CI build; empty keeps the build type's")
add_library(kw_test_flags INTERFACE)
target_compile_options(kw_test_flags INTERFACE $<$<CONFIG:CI>:${KW_TEST_OPTIMISATION_CI}>)

# A program that only carries a precompiled header for the tests to reuse; an
# executable, so the header is compiled with the tests' own flags.
function(kw_add_pch_holder name)
  add_executable(${name} ${PROJECT_SOURCE_DIR}/tests/common/pch_anchor.cpp)
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_link_libraries(${name} PRIVATE kw_warnings kw_test_flags GTest::gmock GTest::gtest ${ARGN})
endfunction()

function(kw_assign_test_pchs)
  get_property(tests GLOBAL PROPERTY KW_TEST_TARGETS)
  if(WITH_GUI)
    # Qt's targets must be visible here to follow the tests' links through them.
    find_package(Qt6 QUIET OPTIONAL_COMPONENTS Core Gui Widgets Test Network Sql PrintSupport)
  endif()
  foreach(test IN LISTS tests)
    # The header holds no Qt header, so the macros each Qt library defines
    # (its name, the test library's build folder) do not matter to it; what
    # does is the -fPIC that Qt demands of every program using it, which a
    # header compiled with -fPIE does not match.
    kw_linked_qt_modules(${test} modules)
    if(modules)
      set(holder kw_qt_test_pch)
      if(NOT TARGET ${holder})
        kw_add_pch_holder(${holder} Qt6::Core)
        target_precompile_headers(${holder} PRIVATE ${KW_TEST_PCH_HEADERS})
      endif()
    else()
      set(holder kw_test_pch)
      if(NOT TARGET ${holder})
        kw_add_pch_holder(${holder})
        target_precompile_headers(${holder} PRIVATE ${KW_TEST_PCH_HEADERS})
      endif()
    endif()
    set_target_properties(${test} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    target_precompile_headers(${test} REUSE_FROM ${holder})
  endforeach()
endfunction()

# kw_test(name SOURCES ... DEPS ... [LABELS unit|integration|gui] [ENVIRONMENT ...])
# One executable per tested library; each GoogleTest case becomes a CTest test.
function(kw_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LABELS;ENVIRONMENT" ${ARGN})
  if(NOT ARG_LABELS)
    set(ARG_LABELS unit)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE kw_warnings kw_test_flags ${ARG_DEPS} GTest::gmock GTest::gtest_main)
  set_property(GLOBAL APPEND PROPERTY KW_TEST_TARGETS ${name})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests)
  # No folder is compiled in: tests find the sources through the build folder's
  # CMakeCache.txt (tests/common/test_paths.h), so clones in other folders share ccache.
  set(properties LABELS "${ARG_LABELS}")
  set(environment ${KW_TEST_ENVIRONMENT} ${ARG_ENVIRONMENT} ${KW_SANITIZER_ENVIRONMENT})
  if(environment)
    # Several variables are one property value, but the value passes through
    # list expansions (ours, the test discovery's arguments, its generated
    # script and its per-test command) before ctest reads it, each using up
    # part of the escaping of ";": unescaped, every variable after the first became a
    # property name of its own and was lost (the sanitizers' options, a
    # second variable of a test's own).
    string(REPLACE ";" "\\\\\\\\\\\\\\\\;" environment "${environment}")
    list(APPEND properties ENVIRONMENT "${environment}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
endfunction()

# kw_fuzzer(name SOURCES ... DEPS ...): a libFuzzer target reading from memory.
# Its seeds lie in corpus/<name>/ beside its CMakeLists.txt and the inputs
# that once crashed it in crashes/<name>/. In a fuzz build it becomes the
# fuzzer; in the ordinary build a unit test that replays both folders, so a
# regression fails the suite.
function(kw_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name})
  set(crashes ${CMAKE_CURRENT_SOURCE_DIR}/crashes/${name})
  if(WITH_FUZZERS)
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE kw_warnings ${ARG_DEPS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz)
  elseif(WITH_TESTS)
    add_executable(${name} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/tests/common/fuzz_replay_main.cpp)
    target_link_libraries(${name} PRIVATE kw_warnings ${ARG_DEPS})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/replay)
    add_test(NAME ${name}.replay COMMAND ${name} ${corpus} ${crashes})
    set(environment ${KW_TEST_ENVIRONMENT} ${KW_SANITIZER_ENVIRONMENT})
    set_tests_properties(${name}.replay PROPERTIES LABELS unit TIMEOUT 60 ENVIRONMENT "${environment}")
  endif()
endfunction()

# The targets defined in dir and in the folders below it, in out_var.
function(kw_targets_below dir out_var)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(children DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(child IN LISTS children)
    kw_targets_below(${child} below)
    list(APPEND targets ${below})
  endforeach()
  set(${out_var} ${targets} PARENT_SCOPE)
endfunction()

# The language (C or CXX) in which source of target joins a batch, or nothing
# where it compiles on its own: the sources CMake's unity build leaves out.
function(kw_unity_language target source out_var)
  set(${out_var} "" PARENT_SCOPE)
  foreach(property SKIP_UNITY_BUILD_INCLUSION HEADER_FILE_ONLY)
    get_source_file_property(value ${source} TARGET_DIRECTORY ${target} ${property})
    if(value)
      return()
    endif()
  endforeach()
  # A file with flags of its own cannot share a compilation.
  foreach(property COMPILE_OPTIONS COMPILE_DEFINITIONS COMPILE_FLAGS INCLUDE_DIRECTORIES)
    get_source_file_property(value ${source} TARGET_DIRECTORY ${target} ${property})
    if(NOT value STREQUAL "NOTFOUND")
      return()
    endif()
  endforeach()
  get_source_file_property(language ${source} TARGET_DIRECTORY ${target} LANGUAGE)
  if(NOT language)
    get_filename_component(extension ${source} LAST_EXT)
    if(extension STREQUAL ".c")
      set(language C)
    elseif(extension MATCHES "^[.](cpp|cc|cxx|c[+][+]|C)$")
      set(language CXX)
    endif()
  endif()
  if(language MATCHES "^(C|CXX)$")
    set(${out_var} ${language} PARENT_SCOPE)
  endif()
endfunction()

# How a unity source in folder includes file: a file of the source tree by its
# path from the root, found through the root include folder (the same text in
# every clone, and __FILE__ as for a file compiled alone); a file generated in
# the build tree by its path from folder; any other by its absolute path.
function(kw_unity_include_name folder file out_var)
  cmake_path(IS_PREFIX PROJECT_BINARY_DIR ${file} NORMALIZE in_build)
  cmake_path(IS_PREFIX PROJECT_SOURCE_DIR ${file} NORMALIZE in_source)
  if(in_build)
    file(RELATIVE_PATH name ${folder} ${file})
  elseif(in_source)
    file(RELATIVE_PATH name ${PROJECT_SOURCE_DIR} ${file})
  else()
    set(name ${file})
  endif()
  set(${out_var} ${name} PARENT_SCOPE)
endfunction()

# Replaces the sources of target that CMake's unity build would batch by unity
# sources of our own with the same batches, and the objects keep CMake's order
# (the last C++ batch first, down to the first C batch, then the files compiled
# alone), so programs link as before: static constructors, GoogleTest's test
# order among them, run in link order. A target whose sources are not plain
# files keeps CMake's unity build.
function(kw_write_target_unity_sources target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(unique_id ${target} UNITY_BUILD_UNIQUE_ID)
  if(NOT sources OR "${sources}" MATCHES [[\$<]] OR unique_id)
    return()
  endif()
  get_target_property(source_dir ${target} SOURCE_DIR)
  get_target_property(binary_dir ${target} BINARY_DIR)
  get_target_property(batch_size ${target} UNITY_BUILD_BATCH_SIZE)
  get_target_property(before ${target} UNITY_BUILD_CODE_BEFORE_INCLUDE)
  get_target_property(after ${target} UNITY_BUILD_CODE_AFTER_INCLUDE)
  set(folder ${binary_dir}/unity/${target})
  set(alone "")
  set(batched_C "")
  set(batched_CXX "")
  foreach(source IN LISTS sources)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} NORMALIZE OUTPUT_VARIABLE file)
    kw_unity_language(${target} ${file} language)
    if(language)
      list(APPEND batched_${language} ${file})
    else()
      list(APPEND alone ${source})
    endif()
  endforeach()

  set(unity_sources "")
  foreach(language C CXX)
    list(REMOVE_DUPLICATES batched_${language})
    if(language STREQUAL "C")
      set(suffix c.c)
    else()
      set(suffix cxx.cxx)
    endif()
    set(batch 0)
    set(text "")
    set(count 0)
    foreach(file IN LISTS batched_${language})
      # A file generated at build time stays a source of the target, so its
      # rule still runs first, but it is compiled only inside its batch.
      get_source_file_property(generated ${file} TARGET_DIRECTORY ${target} GENERATED)
      if(generated)
        set_source_files_properties(${file} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
        list(APPEND alone ${file})
      endif()
      kw_unity_include_name(${folder} ${file} name)
      if(before)
        string(APPEND text "${before}\n")
      endif()
      string(APPEND text "#include \"${name}\"\n")
      if(after)
        string(APPEND text "${after}\n")
      endif()
      string(APPEND text "\n")
      math(EXPR count "${count} + 1")
      if(count EQUAL batch_size)
        kw_write_unity_source(${folder}/unity_${batch}_${suffix} "${text}")
        list(PREPEND unity_sources ${folder}/unity_${batch}_${suffix})
        math(EXPR batch "${batch} + 1")
        set(text "")
        set(count 0)
      endif()
    endforeach()
    if(count GREATER 0)
      kw_write_unity_source(${folder}/unity_${batch}_${suffix} "${text}")
      list(PREPEND unity_sources ${folder}/unity_${batch}_${suffix})
    endif()
  endforeach()

  set_property(TARGET ${target} PROPERTY SOURCES ${unity_sources} ${alone})
  set_property(TARGET ${target} PROPERTY UNITY_BUILD OFF)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
endfunction()

# Writes a unity source only when its text changed, so configuring again
# recompiles nothing.
function(kw_write_unity_source path text)
  file(CONFIGURE OUTPUT ${path} CONTENT "/* generated by kw_write_unity_sources */\n\n${text}" @ONLY)
endfunction()

function(kw_write_unity_sources)
  kw_targets_below(${PROJECT_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(unity ${target} UNITY_BUILD)
    get_target_property(mode ${target} UNITY_BUILD_MODE)
    if(unity AND (NOT mode OR mode STREQUAL "BATCH")
       AND type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      kw_write_target_unity_sources(${target})
    endif()
  endforeach()
endfunction()
