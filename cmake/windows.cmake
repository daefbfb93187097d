# The Windows build, included from CMakeLists.txt once the layers above the seams are
# defined: the Windows adapters beside the POSIX ones, and the unit tests that test no POSIX
# adapter, run under wine. Configure it with `cmake --preset windows` (a mingw-w64 cross
# build, cmake/windows-toolchain.cmake).

# The C++ runtime and winpthread are linked in, so the programs need no DLL beside them.
add_link_options(-static)
# Unicode Windows API by default, and no min/max macros over std::min and std::max.
add_compile_definitions(UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN _WIN32_WINNT=0x0A00)

# The adapters' folder as an include root: the Windows adapters in src/host/win/ and the parts
# of src/host that no system call reaches (the hand-over rule, the key tables). Only the
# headers of src/host/win/ are compiled on their own here; most of src/host is POSIX.
set(AERO_WIN_HOST_ROOT ${PROJECT_BINARY_DIR}/include/host)
file(MAKE_DIRECTORY ${AERO_WIN_HOST_ROOT})
file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/host ${AERO_WIN_HOST_ROOT}/host SYMBOLIC)
file(GLOB AERO_WIN_HOST_HEADERS CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}/src
     ${PROJECT_SOURCE_DIR}/src/host/win/*.h)
set(AERO_WIN_HOST_CHECK "")
foreach(header IN LISTS AERO_WIN_HOST_HEADERS)
  string(APPEND AERO_WIN_HOST_CHECK "#include \"${header}\"\n")
endforeach()
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/header_checks/host.cpp
     CONTENT "${AERO_WIN_HOST_CHECK}")

add_library(host STATIC
  ${PROJECT_BINARY_DIR}/header_checks/host.cpp
  src/host/key_decoder.cpp
  src/host/launch_plan.cpp
  src/host/screen_layout.cpp
  src/host/win/console_keys.cpp
  src/host/win/console_terminal.cpp
  src/host/win/process_environment.cpp
  src/host/win/system_clock.cpp
  src/host/win/win_file_system.cpp
  src/host/win/win_launcher.cpp
  src/host/win/win_state_folder.cpp
  src/host/win/win_text.cpp)
target_include_directories(host PUBLIC ${AERO_WIN_HOST_ROOT})
target_link_libraries(host PUBLIC store seams pc advapi32)

if(AERO_TESTS)
  enable_testing()
  include(GoogleTest)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

  # Every test program starts under wine through cmake/wine-run.sh: the build's own wine
  # prefix, made at the first start, and a wine server kept up between the programs.
  set(CMAKE_CROSSCOMPILING_EMULATOR
      sh ${PROJECT_SOURCE_DIR}/cmake/wine-run.sh ${PROJECT_BINARY_DIR}/wine-prefix)

  # The unit tests that reach no POSIX adapter (the rest need the rig's machine, which stands
  # on the POSIX file system), those of the rules above the adapters (tests/store/), and the
  # tests of the Windows adapters.
  file(GLOB AERO_WIN_TEST_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/host/win/*.cpp
       ${PROJECT_SOURCE_DIR}/tests/store/*.cpp)
  add_executable(unit_tests
    tests/host/cp437_test.cpp
    tests/host/key_decoder_test.cpp
    tests/host/launch_plan_test.cpp
    tests/host/screen_layout_test.cpp
    tests/services/printer_service_test.cpp
    tests/services/strings_test.cpp
    ${AERO_WIN_TEST_SOURCES})
  target_include_directories(unit_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(unit_tests PRIVATE shell host gtest_main shell32)
  gtest_discover_tests(unit_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
                       PROPERTIES TIMEOUT 120)

  # TEST-ONLY program (not part of the product): the console terminal under wine in a tmux
  # pane, drawn and read as a user's console would be.
  add_executable(console_demo tests/host/win/demo/console_demo.cpp)
  target_link_libraries(console_demo PRIVATE host)
  add_test(NAME console_in_tmux
    COMMAND sh ${PROJECT_SOURCE_DIR}/tests/host/win/console_in_tmux.sh
            ${PROJECT_SOURCE_DIR}/cmake/wine-run.sh ${PROJECT_BINARY_DIR}/wine-prefix
            $<TARGET_FILE:console_demo>)
  set_tests_properties(console_in_tmux PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 180)
endif()
