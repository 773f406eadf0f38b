# Warnings, sanitizers and the helpers that every folder uses to declare
# tests, fuzz targets and benchmarks.

set(SUITE_WARNINGS -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Wcast-align -Wunused
    -Woverloaded-virtual -Wformat=2 -Wimplicit-fallthrough)
if(ESEQ_WERROR)
  list(APPEND SUITE_WARNINGS -Werror)
endif()
add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:${SUITE_WARNINGS}>")

if(ESEQ_SANITIZE OR ESEQ_FUZZ)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=address,undefined)
endif()
if(ESEQ_FUZZ)
  # Optimised as libFuzzer advises: several times the executions of -O0 in
  # the same time, and the sanitizers see the same faults.
  add_compile_options(-fsanitize=fuzzer-no-link -O1)
  set(ESEQ_TESTS OFF)
endif()

if(WIN32)
  # Statically linked, so the .exe files run on any Windows without DLLs.
  add_link_options(-static -static-libgcc -static-libstdc++)
  add_compile_definitions(WINVER=0x0601 _WIN32_WINNT=0x0601 _WIN32_IE=0x0600 NOMINMAX)
endif()

if(ESEQ_TESTS)
  if(WIN32)
    # Debian's googletest package ships sources; build them with the cross compiler.
    set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  else()
    find_package(GTest REQUIRED)
  endif()
endif()

if(ESEQ_BENCH)
  find_package(benchmark REQUIRED)
endif()

# suite_test(NAME SOURCES ... LIBS ... [LABELS ...])
# A GoogleTest program, run by ctest natively or under Wine in the windows build.
function(suite_test name)
  if(NOT ESEQ_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "ESEQ_SOURCE_DIR=${PROJECT_SOURCE_DIR};ESEQ_BINARY_DIR=${PROJECT_BINARY_DIR}"
    LABELS "${T_LABELS}")
endfunction()

# suite_fuzz(NAME SOURCES ... LIBS ...): a libFuzzer target, only in the fuzz build.
function(suite_fuzz name)
  if(NOT ESEQ_FUZZ)
    return()
  endif()
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_property(GLOBAL APPEND PROPERTY SUITE_FUZZ_TARGETS ${name})
endfunction()

# suite_bench(NAME SOURCES ... LIBS ...): a Google Benchmark program.
function(suite_bench name)
  if(NOT ESEQ_BENCH)
    return()
  endif()
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark_main)
endfunction()

# suite_art(TARGET SOURCE OUTPUT): makes OUTPUT (.ico, .cur or .bmp) from the
# text pixel map SOURCE at build time, for the .rc files of TARGET.
find_package(Python3 COMPONENTS Interpreter)
function(suite_art target source output)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${output})
  add_custom_command(OUTPUT ${out}
    COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/art/mkart.py
            ${CMAKE_CURRENT_SOURCE_DIR}/${source} ${out}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${source} ${PROJECT_SOURCE_DIR}/art/mkart.py
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR})
  # windres looks for the files named in the .rc in the include path.
  set_property(TARGET ${target} APPEND PROPERTY ART_DIRS ${CMAKE_CURRENT_BINARY_DIR})
endfunction()

# suite_windows_program(PROG EXE name MAIN file SOURCES ... RC file ICON pixmap
#                       [WINDOW_TESTS ...] [E2E_TESTS ...] [TEST_LIBS ...])
# The windows build of a program: PROG_win (its window code over PROG_core),
# PROG_res (the .rc and the icon made from the text pixel map ICON, as an
# object library, so that the tests carry the same menus, dialogs and strings
# as the program), the WIN32 program EXE, and, when test sources are given,
# PROG_window_tests (the windows created in-process) and PROG_e2e_tests (the
# real program started; built after it). The GUI tests of one program run one
# at a time, and a box left waiting fails them instead of stalling the run.
function(suite_windows_program prog)
  cmake_parse_arguments(P "" "EXE;MAIN;RC;ICON" "SOURCES;WINDOW_TESTS;E2E_TESTS;TEST_LIBS" ${ARGN})
  enable_language(RC)
  get_filename_component(win_dir ${P_RC} DIRECTORY)
  set(win_dir ${CMAKE_CURRENT_SOURCE_DIR}/${win_dir})

  add_library(${prog}_win STATIC ${P_SOURCES})
  target_include_directories(${prog}_win PUBLIC ${win_dir})
  target_link_libraries(${prog}_win PUBLIC ${prog}_core winshared)

  add_library(${prog}_res OBJECT ${P_RC})
  # The help text is compiled in as a resource, which the preprocessor's
  # dependency file does not name.
  set_property(SOURCE ${P_RC} APPEND PROPERTY OBJECT_DEPENDS ${win_dir}/help.txt)
  target_include_directories(${prog}_res PRIVATE ${win_dir})
  suite_art(${prog}_res ${P_ICON} ${prog}.ico)

  add_executable(${P_EXE} WIN32 ${P_MAIN})
  target_link_libraries(${P_EXE} PRIVATE ${prog}_win ${prog}_res)

  set(tests)
  if(P_WINDOW_TESTS)
    suite_test(${prog}_window_tests SOURCES ${P_WINDOW_TESTS}
      LIBS ${prog}_win ${prog}_res ${P_TEST_LIBS} LABELS gui)
    list(APPEND tests ${prog}_window_tests)
  endif()
  if(P_E2E_TESTS)
    suite_test(${prog}_e2e_tests SOURCES ${P_E2E_TESTS}
      LIBS ${prog}_win ${P_TEST_LIBS} LABELS gui)
    list(APPEND tests ${prog}_e2e_tests)
    if(TARGET ${prog}_e2e_tests)
      add_dependencies(${prog}_e2e_tests ${P_EXE})
    endif()
  endif()
  if(tests AND ESEQ_TESTS)
    set_tests_properties(${tests} PROPERTIES RESOURCE_LOCK ${prog}_gui TIMEOUT 300)
  endif()
endfunction()

# suite_layout_test(PROG SOURCES ... LIBS ...): PROG_layout_tests, which open
# each window and dialog of a program and check its layout, run twice under
# Wine: at 96 and at 144 DPI, each in a prefix of its own (the DPI is the
# prefix's setting, read when Wine starts).
function(suite_layout_test prog)
  if(NOT ESEQ_TESTS)
    return()
  endif()
  cmake_parse_arguments(L "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${prog}_layout_tests ${L_SOURCES})
  target_link_libraries(${prog}_layout_tests PRIVATE ${L_LIBS} GTest::gtest_main)
  foreach(dpi 96 144)
    add_test(NAME ${prog}_layout_${dpi}dpi COMMAND ${prog}_layout_tests --gtest_brief=1)
    set_tests_properties(${prog}_layout_${dpi}dpi PROPERTIES
      ENVIRONMENT "ESEQ_SOURCE_DIR=${PROJECT_SOURCE_DIR};ESEQ_BINARY_DIR=${PROJECT_BINARY_DIR};WINEPREFIX=${PROJECT_BINARY_DIR}/wineprefix-${dpi}dpi;ESEQ_WINE_DPI=${dpi};ESEQ_EXPECT_DPI=${dpi}"
      LABELS gui RESOURCE_LOCK ${prog}_gui TIMEOUT 300)
  endforeach()
endfunction()
