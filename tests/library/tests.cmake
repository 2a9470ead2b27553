# The desktop test drives the library window over the real application state.
target_link_libraries(${target} PRIVATE quorva_app)

# It draws on the X display (xcb), apart from the other library tests, which
# draw offscreen.
set(_xcb_suites LibraryDesktop)
