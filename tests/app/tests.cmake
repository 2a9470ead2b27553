# The desktop check: the real executable under a private X server (a free display).
# Skipped (77) when no X server can start or the executable is not built.
add_test(NAME quorva_desktop_check
         COMMAND ${QUORVA_ON_TEST_DESKTOP} ${CMAKE_CURRENT_SOURCE_DIR}/app/desktop/check_desktop.sh $<TARGET_FILE:quorva>)
set_tests_properties(quorva_desktop_check PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 900 ${QUORVA_LONG_DESKTOP_TEST_XCB})

# The real guide pipeline runs in the generation tests, over recording
# folders made with the generation tests' builder.
target_link_libraries(${target} PRIVATE quorva_generation)
# The tray fallback tests watch signals (QSignalSpy).
find_package(Qt6 REQUIRED COMPONENTS Test)
target_link_libraries(${target} PRIVATE Qt6::Test)

# Pin a Guide on the test display: its own program, with real windows (xcb),
# over the capture tests' small Qt window and, when installed, Chromium.
find_package(Qt6 REQUIRED COMPONENTS Network)
add_executable(quorva_pins_desktop_tests ${CMAKE_CURRENT_SOURCE_DIR}/app/pins/PinFlowDesktopTest.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/app/pins/XGrabProbe.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/app/pins/PinWindowsDesktopTest.cpp
  # The application's watcher of the application in front (it joins only the executable otherwise).
  ${PROJECT_SOURCE_DIR}/src/app/wiring/ActiveWindowWatcher.cpp)
target_link_libraries(quorva_pins_desktop_tests PRIVATE quorva_app quorva_test_support Qt6::Network GTest::gtest GTest::gmock)
target_compile_options(quorva_pins_desktop_tests PRIVATE -O0)
quorva_test_precompiled_headers(quorva_pins_desktop_tests)
target_compile_definitions(quorva_pins_desktop_tests PRIVATE
  QUORVA_INPUT_TEST_WINDOW="$<TARGET_FILE:quorva_input_test_window>"
  QUORVA_MANAGED_TEST_WINDOW="$<TARGET_FILE:quorva_managed_test_window>"
  QUORVA_PIN_SCREENSHOTS="${CMAKE_CURRENT_BINARY_DIR}")
# An ordinary (managed) application window to bring forward during a pick.
add_executable(quorva_managed_test_window ${CMAKE_CURRENT_SOURCE_DIR}/app/pins/ManagedTestWindow.cpp)
target_link_libraries(quorva_managed_test_window PRIVATE Qt6::Widgets)
add_dependencies(quorva_pins_desktop_tests quorva_input_test_window quorva_managed_test_window)
set_target_properties(quorva_pins_desktop_tests PROPERTIES CROSSCOMPILING_EMULATOR ${QUORVA_ON_TEST_DESKTOP})
# Each test is one of the run's, on whichever desktop is free (one entry for
# them all held one desktop for nearly two minutes).
gtest_discover_tests(quorva_pins_desktop_tests
  PROPERTIES ${QUORVA_DESKTOP_TEST_XCB}
  DISCOVERY_TIMEOUT 60)

# The whole road with third-party applications (FeatherPad; mousepad's menus; GTK's widget
# factory; GNOME's calculator; Qt 6's configuration tool closed by its OK
# button; an order form on a local page in Firefox ESR and in Chromium; a
# sign-in form, a two-page sign-in and a sign-in followed by the next page on local pages in Chromium; a terminal prompt that
# does not echo, in a VTE terminal and in xterm; typing in a small xterm shown in its window; sudo's password prompt in
# QTerminal and Konsole, on the accessibility bus and off it, and an ssh-like
# "Password:" prompt in a VTE terminal and in xterm; a passphrase typed while
# another client holds the keyboard; an accessibility bus that stops
# answering, or is switched off before the application starts): the real
# executable, its recording shortcut, record picker and tray menu, driven
# with xdotool on the test display; the guide is checked step by step.
add_executable(quorva_road_desktop_tests ${CMAKE_CURRENT_SOURCE_DIR}/app/road/ThirdPartyRoadDesktopTest.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/app/road/ChromiumRoadDesktopTest.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/app/road/BrowserFormRoadDesktopTest.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/app/road/KilledRecordingRoadDesktopTest.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/app/road/PrivateFilesRoadDesktopTest.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/app/road/FullDiskRoadDesktopTest.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/app/road/FaultInjectionRoadDesktopTest.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/app/road/SilentPromptRoadDesktopTest.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/app/road/OneCoreRoadDesktopTest.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/app/road/CommandsRoadDesktopTest.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/app/road/TerminalSecretsRoadDesktopTest.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/app/road/SignInNextPageRoadDesktopTest.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/app/road/OffBusTerminalRoadDesktopTest.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/app/road/MenuWalkRoadDesktopTest.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/app/road/AccessibleScreen.cpp)
# (The text recogniser finds on the screen what describes itself nowhere else.)
target_link_libraries(quorva_road_desktop_tests PRIVATE quorva_platform quorva_generation quorva_document quorva_test_support Qt6::Gui
  GTest::gtest)
target_compile_options(quorva_road_desktop_tests PRIVATE -O0)
quorva_test_precompiled_headers(quorva_road_desktop_tests)
quorva_batch_tests(quorva_road_desktop_tests)
target_compile_definitions(quorva_road_desktop_tests PRIVATE
  QUORVA_EXECUTABLE="$<TARGET_FILE:quorva>"
  QUORVA_ROAD_TEST_WINDOW="$<TARGET_FILE:quorva_road_test_window>"
  QUORVA_FAKE_FILE_MANAGER="$<TARGET_FILE:quorva_fake_file_manager>"
  QUORVA_ROAD_SCREENSHOTS="${CMAKE_CURRENT_BINARY_DIR}")
# A button that changes the screen and a plain-text editor to paste into.
add_executable(quorva_road_test_window ${CMAKE_CURRENT_SOURCE_DIR}/app/road/RoadTestWindow.cpp)
target_link_libraries(quorva_road_test_window PRIVATE Qt6::Widgets)
# A file manager on the session bus that notes what it is asked to show.
add_executable(quorva_fake_file_manager ${CMAKE_CURRENT_SOURCE_DIR}/app/road/FakeFileManager.cpp)
set_target_properties(quorva_fake_file_manager PROPERTIES AUTOMOC ON)
target_link_libraries(quorva_fake_file_manager PRIVATE Qt6::Core Qt6::DBus)
add_dependencies(quorva_road_desktop_tests quorva quorva_road_test_window quorva_fake_file_manager)
set_target_properties(quorva_road_desktop_tests PROPERTIES CROSSCOMPILING_EMULATOR ${QUORVA_ON_TEST_DESKTOP})
gtest_discover_tests(quorva_road_desktop_tests
  PROPERTIES ${QUORVA_LONG_DESKTOP_TEST_XCB} TIMEOUT 600
  DISCOVERY_TIMEOUT 60)

# The fields the page inspector reads from a real page in Chromium and from
# the tab bar of a small Qt window.
target_sources(quorva_pins_desktop_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/app/pins/PageFieldsDesktopTest.cpp)
add_executable(quorva_tabs_test_window ${CMAKE_CURRENT_SOURCE_DIR}/app/pins/TabsTestWindow.cpp)
target_link_libraries(quorva_tabs_test_window PRIVATE Qt6::Widgets)
target_compile_definitions(quorva_pins_desktop_tests PRIVATE
  QUORVA_TABS_TEST_WINDOW="$<TARGET_FILE:quorva_tabs_test_window>")
add_dependencies(quorva_pins_desktop_tests quorva_tabs_test_window)

# Light and dark on the X display (xcb): the windows follow a fake settings
# portal on a private bus; the other tests of this program draw offscreen.
# The generating state is clicked into and photographed there too.
set(_xcb_suites AppearanceDesktop GeneratingProgressDesktop)
# The appearance desktop test plays an XSETTINGS manager on its own X connection.
pkg_check_modules(APPEARANCE_TEST_XCB REQUIRED IMPORTED_TARGET xcb)
target_link_libraries(${target} PRIVATE PkgConfig::APPEARANCE_TEST_XCB)
