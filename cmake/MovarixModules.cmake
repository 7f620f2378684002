# Helpers that declare one library per layer folder and one test executable per layer.

# movarix_layer(<name> [DEPENDS <layer>...] [LIBRARIES <lib>...])
# Builds src/<name>/*.cpp into the static library movarix_<name>, linked to the layers below that its
# code uses (DEPENDS, by folder name; what those use comes with them) and to outside libraries. When the
# desktop program is built, src/<name>/ui/*.cpp becomes movarix_<name>_ui, linked to its layer and the
# controls. The layer order itself is checked by scripts/check-layers.
function(movarix_layer name)
  cmake_parse_arguments(ARG "" "" "DEPENDS;LIBRARIES" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/src/${name}/*.cpp")
  if(NOT sources)
    set(sources "${PROJECT_SOURCE_DIR}/cmake/empty.cpp")
  endif()
  list(TRANSFORM ARG_DEPENDS PREPEND movarix_)
  add_library(movarix_${name} STATIC ${sources})
  target_include_directories(movarix_${name} PUBLIC "${PROJECT_SOURCE_DIR}/src" "${PROJECT_BINARY_DIR}/generated")
  target_link_libraries(movarix_${name} PUBLIC Threads::Threads ${ARG_DEPENDS} ${ARG_LIBRARIES})
  set(MOVARIX_CORE_MODULES ${MOVARIX_CORE_MODULES} movarix_${name} PARENT_SCOPE)

  if(NOT MOVARIX_BUILD_GUI)
    return()
  endif()
  file(GLOB ui_sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/src/${name}/ui/*.cpp")
  if(ui_sources)
    add_library(movarix_${name}_ui STATIC ${ui_sources})
    set_target_properties(movarix_${name}_ui PROPERTIES AUTOMOC ON)
    # the ui/ libraries of the layers below come after it on the link line
    target_link_libraries(movarix_${name}_ui PUBLIC movarix_${name} movarix_controls ${MOVARIX_UI_MODULES})
    set(MOVARIX_UI_MODULES ${MOVARIX_UI_MODULES} movarix_${name}_ui PARENT_SCOPE)
  endif()
endfunction()


# movarix_test(<name> LIBS <targets>...): tests/<name>/*.cpp into the executable test_<name>, registered with CTest.
function(movarix_test name)
  cmake_parse_arguments(ARG "" "" "LIBS;ENVIRONMENT" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/tests/${name}/*.cpp")
  if(NOT sources)
    return()
  endif()
  add_executable(test_${name} ${sources})
  target_include_directories(test_${name} PRIVATE "${PROJECT_SOURCE_DIR}/tests")
  target_link_libraries(test_${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(test_${name} PRIVATE
    MOVARIX_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    MOVARIX_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures"
    MOVARIX_BUILD_DIR="${PROJECT_BINARY_DIR}")
  add_test(NAME ${name} COMMAND test_${name} --gtest_brief=1 WORKING_DIRECTORY "${PROJECT_BINARY_DIR}")
  set_tests_properties(${name} PROPERTIES TIMEOUT 600 ENVIRONMENT "QT_QPA_PLATFORM=offscreen;${ARG_ENVIRONMENT}")
endfunction()
