# kodeon_component(<target> [STATIC] [DEPENDS <targets>...])
# A library made of every .cpp file in the calling directory (an object library unless STATIC is given).
# Sources are globbed so that a new class (one .h/.cpp pair) needs no build edit; CONFIGURE_DEPENDS
# re-globs on every build.
function(kodeon_component target)
  cmake_parse_arguments(ARG "STATIC" "" "DEPENDS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  if(NOT sources)
    # A subsystem that has only headers so far.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    if(ARG_DEPENDS)
      target_link_libraries(${target} INTERFACE ${ARG_DEPENDS})
    endif()
    return()
  endif()
  if(ARG_STATIC)
    add_library(${target} STATIC ${sources})
  else()
    add_library(${target} OBJECT ${sources})
  endif()
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  if(ARG_DEPENDS)
    target_link_libraries(${target} PUBLIC ${ARG_DEPENDS})
  endif()
endfunction()

# kodeon_test(<name> [XVFB] [INPUT_LOCK] [SWAY] [WEBENGINE] DEPENDS <targets>...)
# One GoogleTest executable, test_<name>, from every .cpp file in the calling directory; each test case is
# registered with CTest. XVFB: the tests run against the test run's own Xvfb (fixture "xvfb"; the test calls
# kodeon::test::useXvfbDisplay()); INPUT_LOCK: they move the focus or type, so never run beside another
# test that does (RESOURCE_LOCK x11-input). SWAY: the tests run against the test run's own headless sway
# (fixture "sway"), one at a time (RESOURCE_LOCK wayland-input). WEBENGINE: the tests run Qt WebEngine, whose own uninstrumented
# code frees objects through a base of another size and keeps lifelong allocations (also of Mesa's GLX driver),
# so in the sanitizer build those two checks are off for them. Every test carries the label <name>.
function(kodeon_test name)
  cmake_parse_arguments(ARG "XVFB;INPUT_LOCK;SWAY;WEBENGINE" "" "DEPENDS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  add_executable(test_${name} ${sources})
  target_link_libraries(test_${name} PRIVATE ${ARG_DEPENDS} GTest::gtest GTest::gtest_main)
  set(properties LABELS ${name})
  if(ARG_XVFB)
    list(APPEND properties FIXTURES_REQUIRED xvfb ENVIRONMENT KODEON_XVFB_DISPLAY_FILE=${KODEON_XVFB_STATE}/display)
    if(ARG_INPUT_LOCK)
      list(APPEND properties RESOURCE_LOCK x11-input)
    endif()
  endif()
  if(ARG_SWAY)
    list(APPEND properties FIXTURES_REQUIRED sway RESOURCE_LOCK wayland-input)
  endif()
  if(ARG_WEBENGINE AND KODEON_SANITIZE)
    # Replaces the sanitizer build's ASAN_OPTIONS (one property value: ENVIRONMENT takes no second variable
    # through test discovery).
    list(APPEND properties ENVIRONMENT_MODIFICATION
         "ASAN_OPTIONS=set:detect_leaks=0:new_delete_type_mismatch=0:abort_on_error=1")
  endif()
  gtest_discover_tests(test_${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
endfunction()

# kodeon_check_portable(<target>)
# Fails the configuration when <target> reaches, through its link libraries, a desktop backend
# (platform_*, capture, app*) or X11, Wayland, GStreamer or Qt. Run after the target's links are set.
function(kodeon_check_portable target)
  set(pending ${target})
  set(seen "")
  while(pending)
    list(POP_FRONT pending current)
    if(current IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${current})
    if(current MATCHES "^(platform_.*|capture.*|app.*|Qt[0-9]*::.*|X11::.*|PkgConfig::(GST|X11|XDO|XCB|WAYLAND).*)$" OR
       current MATCHES "(gstreamer|libX11|libxdo|libxcb|libwayland|xkbcommon)")
      message(FATAL_ERROR "${target} must stay portable but links ${current}")
    endif()
    if(TARGET ${current})
      get_target_property(links ${current} LINK_LIBRARIES)
      get_target_property(interface_links ${current} INTERFACE_LINK_LIBRARIES)
      foreach(link IN LISTS links interface_links)
        if(link AND NOT link MATCHES "-NOTFOUND$" AND NOT link MATCHES "^\\$<")
          list(APPEND pending ${link})
        endif()
      endforeach()
    endif()
  endwhile()
endfunction()
