# Helpers that declare one library per subsystem folder and one test executable per subsystem.

# movarix_core_module(<name> [DEPENDS <module>...] [LIBRARIES <lib>...])
# Builds src/<name>/*.cpp (not its ui/ folder) into the static library movarix_<name>.
# Subsystems of the core may depend on each other in a cycle; the linker resolves it.
function(movarix_core_module name)
  cmake_parse_arguments(ARG "" "" "DEPENDS;LIBRARIES" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/src/${name}/*.cpp")
  if(NOT sources)
    set(sources "${PROJECT_SOURCE_DIR}/cmake/empty.cpp")
  endif()
  add_library(movarix_${name} STATIC ${sources})
  target_include_directories(movarix_${name} PUBLIC "${PROJECT_SOURCE_DIR}/src" "${PROJECT_BINARY_DIR}/generated")
  target_link_libraries(movarix_${name} PUBLIC Threads::Threads ${ARG_LIBRARIES})
  set_target_properties(movarix_${name} PROPERTIES LINK_INTERFACE_MULTIPLICITY 3)
  set(MOVARIX_CORE_MODULES ${MOVARIX_CORE_MODULES} movarix_${name} PARENT_SCOPE)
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
