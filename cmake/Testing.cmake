# Reference material kept beside the checkout (format notes, BinaryFormatter streams).
set(MELVATRO_SHARED_DIR "${PROJECT_SOURCE_DIR}/../shared" CACHE PATH "The shared reference folder")

# melvatro_add_gtest(NAME SOURCES file... LIBS lib... [PROPERTIES name value...])
# One GoogleTest executable, its cases registered with CTest one by one. PROPERTIES are set on
# every case.
function(melvatro_add_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    MELVATRO_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    MELVATRO_BINARY_DIR="${PROJECT_BINARY_DIR}"
    MELVATRO_SHARED_DIR="${MELVATRO_SHARED_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 ${ARG_PROPERTIES})
endfunction()
