# How a graphical test program is built and run. Each runs as one ctest
# test against one Xvfb of its own (tests/gui/guienv.cpp) at depth 24; the
# tests that OTHER_DEPTHS (a GoogleTest filter) selects, those where colours
# and visuals matter, run again at depths 16 and 8.
#
#   include(${PROJECT_SOURCE_DIR}/tests/gui/guitest.cmake)
#   zq_gui_test_folder(test_gui_toolkit LIBS zqtoolkit OTHER_DEPTHS "Colour*")
include_guard(GLOBAL)

function(zq_gui_test_folder name)
  # Imported targets are seen only in the directory that found them: each
  # test folder finds X for itself.
  find_package(X11 REQUIRED)
  cmake_parse_arguments(G "" "OTHER_DEPTHS" "LIBS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${srcs} ${PROJECT_SOURCE_DIR}/tests/gui/guienv.cpp ${PROJECT_SOURCE_DIR}/tests/gui/lsan.cpp
    ${PROJECT_SOURCE_DIR}/tests/support/switchprocess.cpp)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/gui ${PROJECT_SOURCE_DIR}/tests/support)
  target_link_libraries(${name} PRIVATE ${G_LIBS} X11::Xtst X11::Xfixes GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    ZQ_SOURCE_DIR="${PROJECT_SOURCE_DIR}" ZQ_BINARY_DIR="${PROJECT_BINARY_DIR}")
  set(env LANG=C LC_ALL=C)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env};ZQ_XVFB_DEPTH=24" TIMEOUT 600)
  if(G_OTHER_DEPTHS)
    foreach(d 16 8)
      add_test(NAME ${name}_depth${d} COMMAND ${name} --gtest_filter=${G_OTHER_DEPTHS})
      set_tests_properties(${name}_depth${d} PROPERTIES ENVIRONMENT "${env};ZQ_XVFB_DEPTH=${d}" TIMEOUT 600)
    endforeach()
  endif()
endfunction()
