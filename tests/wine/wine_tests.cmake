# Running the Windows test programs under Wine.
#
# ctest starts each .exe through run.sh (the cross-compiling emulator), which
# points it at the session's X display and Wine prefix. The session, one Xvfb
# and one persistent wineserver for the whole run, is a ctest fixture: started
# before the first test, stopped after the last. Without the persistent server
# each test would start its own, and an auto-started wineserver keeps ctest's
# output pipe open for about 3 s after the test ends.
set(KELO_WINE_SESSION ${CMAKE_BINARY_DIR}/wine-session CACHE PATH "Xvfb display file and Wine prefix of the test run")
set(KELO_WINE_SCRIPTS ${CMAKE_CURRENT_LIST_DIR})
set(CMAKE_CROSSCOMPILING_EMULATOR ${KELO_WINE_SCRIPTS}/run.sh ${KELO_WINE_SESSION})

add_test(NAME wine_session_start COMMAND ${KELO_WINE_SCRIPTS}/session.sh start ${KELO_WINE_SESSION})
add_test(NAME wine_session_stop COMMAND ${KELO_WINE_SCRIPTS}/session.sh stop ${KELO_WINE_SESSION})
# Creating a new prefix takes about 12 s; the first GL context a little more.
set_tests_properties(wine_session_start PROPERTIES FIXTURES_SETUP wine TIMEOUT 180)
set_tests_properties(wine_session_stop PROPERTIES FIXTURES_CLEANUP wine TIMEOUT 60)

# Test programs are linked statically (no MinGW runtime DLLs to find) and run
# inside the session.
function(kelo_wine_test name)
  target_link_options(${name} PRIVATE -static -static-libgcc -static-libstdc++)
  set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine)
endfunction()
