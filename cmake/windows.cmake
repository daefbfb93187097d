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
  src/host/input_decoder.cpp
  src/host/key_decoder.cpp
  src/host/launch_plan.cpp
  src/host/screen_layout.cpp
  src/host/win/console_keys.cpp
  src/host/win/console_terminal.cpp
  src/host/win/process_environment.cpp
  src/host/win/program_host.cpp
  src/host/win/system_clock.cpp
  src/host/win/win_crash.cpp
  src/host/win/win_file_system.cpp
  src/host/win/win_launcher.cpp
  src/host/win/win_printer.cpp
  src/host/win/win_state_folder.cpp
  src/host/win/win_text.cpp)
target_include_directories(host PUBLIC ${AERO_WIN_HOST_ROOT})
target_link_libraries(host PUBLIC store seams pc PRIVATE advapi32 winspool gdi32 shell32)

# The program: the same files as on Linux (src/host/host_adapters.h picks the adapters).
add_executable(aeroscribble src/main.cpp src/command_line.cpp src/memo_tools.cpp
  src/memo_names.cpp src/history_command.cpp)
target_link_libraries(aeroscribble PRIVATE shell host)
set_property(SOURCE src/command_line.cpp APPEND PROPERTY COMPILE_DEFINITIONS
  AERO_VERSION="${PROJECT_VERSION}")

# ---- The package: aeroscribble-VERSION-win64.zip (cpack --preset windows) ---------------------
# The program, stripped; the demo data in demo\ beside it (where --demo finds it), its images
# made by make_help under wine; the licence, a README for Windows and the manual page as text,
# made here on the build machine, each with Windows line ends.
# make_help was defined before this file set -static for the targets after it.
target_link_options(make_help PRIVATE -static)
set(AERO_WINE_RUN sh ${PROJECT_SOURCE_DIR}/cmake/wine-run.sh ${PROJECT_BINARY_DIR}/wine-prefix)
foreach(pair IN LISTS AERO_DEMO_FILES)
  string(REPLACE "|" ";" pair ${pair})
  list(GET pair 0 source)
  list(GET pair 1 image)
  add_custom_command(OUTPUT ${AERO_DEMO_DIR}/${image}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${AERO_DEMO_DIR}
    COMMAND ${AERO_WINE_RUN} $<TARGET_FILE:make_help> ${source} ${AERO_DEMO_DIR}/${image}
    DEPENDS make_help ${source}
    COMMENT "Writing demo/${image}"
    VERBATIM)
  list(APPEND AERO_DEMO_OUTPUTS ${AERO_DEMO_DIR}/${image})
endforeach()
find_program(AERO_MANDOC mandoc REQUIRED)
set(AERO_PACKAGE_TEXTS ${PROJECT_BINARY_DIR}/package-texts)
add_custom_command(
  OUTPUT ${AERO_PACKAGE_TEXTS}/aeroscribble.txt ${AERO_PACKAGE_TEXTS}/README.txt
         ${AERO_PACKAGE_TEXTS}/LICENSE.txt
  COMMAND ${CMAKE_COMMAND} -E make_directory ${AERO_PACKAGE_TEXTS}
  COMMAND sh -c "'${AERO_MANDOC}' -Tutf8 -Owidth=78 \"$1\" | col -bx | sed 's/$/\r/' >\"$2\""
          sh ${PROJECT_SOURCE_DIR}/doc/aeroscribble.1 ${AERO_PACKAGE_TEXTS}/aeroscribble.txt
  COMMAND sh -c "sed 's/$/\r/' \"$1\" >\"$2\"" sh ${PROJECT_SOURCE_DIR}/doc/README.windows
          ${AERO_PACKAGE_TEXTS}/README.txt
  COMMAND sh -c "sed 's/$/\r/' \"$1\" >\"$2\"" sh ${PROJECT_SOURCE_DIR}/doc/copyright
          ${AERO_PACKAGE_TEXTS}/LICENSE.txt
  DEPENDS ${PROJECT_SOURCE_DIR}/doc/aeroscribble.1 ${PROJECT_SOURCE_DIR}/doc/README.windows
          ${PROJECT_SOURCE_DIR}/doc/copyright
  COMMENT "Writing the package's texts"
  VERBATIM)
add_custom_target(package_files ALL
  DEPENDS ${AERO_DEMO_OUTPUTS} ${AERO_PACKAGE_TEXTS}/aeroscribble.txt)

install(TARGETS aeroscribble RUNTIME DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/data/demo/XRPARM.OVL ${AERO_DEMO_OUTPUTS} DESTINATION demo)
install(FILES ${AERO_PACKAGE_TEXTS}/README.txt ${AERO_PACKAGE_TEXTS}/LICENSE.txt
              ${AERO_PACKAGE_TEXTS}/aeroscribble.txt
        DESTINATION .)
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME aeroscribble)
set(CPACK_PACKAGE_VENDOR "AeroScribble developers")
set(CPACK_PACKAGE_FILE_NAME aeroscribble-${PROJECT_VERSION}-win64)
set(CPACK_STRIP_FILES ON)
include(CPack)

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

  # The test rig on the Windows file system: without the POSIX fault calls and the terminfo
  # keys, and with the paste decoding its key scripts use, which reaches no system call.
  file(GLOB AERO_WIN_RIG_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/rig/*.cpp)
  list(REMOVE_ITEM AERO_WIN_RIG_SOURCES ${PROJECT_SOURCE_DIR}/tests/rig/faulty_system_calls.cpp
       ${PROJECT_SOURCE_DIR}/tests/rig/terminfo_keys.cpp)
  add_library(test_rig STATIC ${AERO_WIN_RIG_SOURCES} src/host/input_decoder.cpp)
  target_include_directories(test_rig PUBLIC ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(test_rig PUBLIC shell host gtest)

  # One test program: the tests of the services, widgets and screens (but those of a POSIX
  # adapter, HACKING.md says which), those of the rules above the adapters (tests/store/), the
  # unit tests of src/host that reach no POSIX adapter, and the tests of the Windows adapters.
  file(GLOB AERO_WIN_TEST_SOURCES CONFIGURE_DEPENDS
       ${PROJECT_SOURCE_DIR}/tests/services/*.cpp ${PROJECT_SOURCE_DIR}/tests/widgets/*.cpp
       ${PROJECT_SOURCE_DIR}/tests/screens/*.cpp ${PROJECT_SOURCE_DIR}/tests/host/win/*.cpp
       ${PROJECT_SOURCE_DIR}/tests/store/*.cpp)
  add_executable(unit_tests
    tests/host/civil_time_test.cpp
    tests/host/cp437_test.cpp
    tests/host/key_decoder_test.cpp
    tests/host/launch_plan_test.cpp
    tests/host/screen_layout_test.cpp
    ${AERO_WIN_TEST_SOURCES}
    tools/help_image.cpp)
  # The help images' tool is tested here as on Linux (its library is made after this file).
  target_include_directories(unit_tests PRIVATE ${PROJECT_SOURCE_DIR}/tools)
  target_link_libraries(unit_tests PRIVATE test_rig gtest_main shell32)
  target_compile_definitions(unit_tests PRIVATE AERO_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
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

  # The Linux program the Windows one is compared with (the Linux build's, in build/, by
  # default; the comparisons are skipped or left out without it).
  set(AERO_LINUX_PROGRAM ${PROJECT_SOURCE_DIR}/build/aeroscribble
      CACHE FILEPATH "The Linux program the Windows one is compared with")

  # aeroscribble.exe under wine in a tmux pane: the golden screens, the keys, a memo typed and
  # saved as the Linux program saves it.
  add_test(NAME program_in_tmux
    COMMAND sh ${PROJECT_SOURCE_DIR}/tests/host/win/program_in_tmux.sh
            ${PROJECT_SOURCE_DIR}/cmake/wine-run.sh ${PROJECT_BINARY_DIR}/wine-prefix
            $<TARGET_FILE:aeroscribble> ${PROJECT_SOURCE_DIR}/tests/screens/golden
            ${AERO_LINUX_PROGRAM})
  set_tests_properties(program_in_tmux PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)

  # A memo printed from the memo pad to the default Windows printer, a private cupsd's queue
  # that wine lists as a printer (skipped without cupsd); in a wine prefix of its own, whose
  # registry takes the printer in.
  add_test(NAME prints_in_tmux
    COMMAND sh ${PROJECT_SOURCE_DIR}/tests/host/win/prints_in_tmux.sh
            ${PROJECT_SOURCE_DIR}/cmake/wine-run.sh ${PROJECT_BINARY_DIR}/wine-prefix-print
            $<TARGET_FILE:aeroscribble> ${PROJECT_SOURCE_DIR}/tests/cups/cupsd_fixture.sh)
  set_tests_properties(prints_in_tmux PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)

  # The command-line forms give the bytes the Linux program gives, on its demo data (skipped
  # without it).
  add_test(NAME command_line_same_bytes_as_linux
    COMMAND sh ${PROJECT_SOURCE_DIR}/tests/host/win/same_bytes_as_linux.sh
            ${PROJECT_SOURCE_DIR}/cmake/wine-run.sh ${PROJECT_BINARY_DIR}/wine-prefix
            $<TARGET_FILE:aeroscribble> ${AERO_LINUX_PROGRAM})
  set_tests_properties(command_line_same_bytes_as_linux PROPERTIES SKIP_RETURN_CODE 77
                       TIMEOUT 300)

  # The package made and its contents listed; the program in it runs on its demo data.
  add_test(NAME package_zip
    COMMAND sh ${PROJECT_SOURCE_DIR}/tests/package/windows_zip_test.sh ${PROJECT_BINARY_DIR}
            ${CMAKE_CPACK_COMMAND} ${PROJECT_SOURCE_DIR}/cmake/wine-run.sh
            ${PROJECT_BINARY_DIR}/wine-prefix aeroscribble-${PROJECT_VERSION}-win64)
  set_tests_properties(package_zip PROPERTIES TIMEOUT 300)
endif()
