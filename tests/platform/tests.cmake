# The tray icon's bus item is tested against a panel played on the session bus.
find_package(Qt6 REQUIRED COMPONENTS DBus Test)
target_link_libraries(${target} PRIVATE Qt6::DBus Qt6::Test)
