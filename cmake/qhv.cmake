# Helpers shared by the subsystem folders.

function(qhv_warnings TARGET)
  target_compile_options(${TARGET} PRIVATE -Wall -Wextra -Werror)
endfunction()

# qhv_library(NAME DEPS dep...) builds every .cpp of the calling folder into
# the static library qhv_NAME. New files are picked up at the next build.
function(qhv_library NAME)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(sources)
    add_library(qhv_${NAME} STATIC ${sources})
    target_include_directories(qhv_${NAME} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(qhv_${NAME} PUBLIC ${ARG_DEPS})
    qhv_warnings(qhv_${NAME})
  else()
    add_library(qhv_${NAME} INTERFACE)
    target_include_directories(qhv_${NAME} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(qhv_${NAME} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# qhv_test(NAME DEPS dep... [LABELS label] [LOCK resource] [TIMEOUT seconds])
# builds every .cpp of the calling folder into the test program test_NAME and
# registers its cases with CTest. Cases of programs with the same LOCK never
# run at the same time (the program's fixed UDP ports, for one); TIMEOUT
# replaces the run's default time limit for each case.
#
# Besides one CTest test per case, the whole program runs once with its cases
# in a random order (test_NAME.Shuffled, label "shuffled"; gtest prints the
# seed, which --gtest_random_seed repeats): a case that passes only in a
# process of its own, or only after another case, fails there. WHOLE_RUN_OFF
# leaves that run out, for a program whose cases run the whole program for
# minutes each and take turns on a LOCK: its whole run would add their sum to
# the suite's time.
function(qhv_test NAME)
  cmake_parse_arguments(ARG "WHOLE_RUN_OFF" "LOCK;TIMEOUT" "DEPS;LABELS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(test_${NAME} ${sources})
  target_link_libraries(test_${NAME} PRIVATE ${ARG_DEPS} qhv_testmain qhv_testsupport GTest::gtest GTest::gmock)
  qhv_warnings(test_${NAME})
  # One label per program (gtest_discover_tests cannot pass a list): the
  # given one, else the folder's name.
  set(labels ${NAME})
  if(ARG_LABELS)
    set(labels ${ARG_LABELS})
  endif()
  set(lock "")
  if(ARG_LOCK)
    set(lock RESOURCE_LOCK ${ARG_LOCK})
  endif()
  set(timeout "")
  if(ARG_TIMEOUT)
    set(timeout TIMEOUT ${ARG_TIMEOUT})
  endif()
  gtest_discover_tests(test_${NAME}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES LABELS "${labels}" ${lock} ${timeout}
    DISCOVERY_TIMEOUT 60)
  if(NOT ARG_WHOLE_RUN_OFF)
    # Every case makes its own temp folders and takes free ports, so the
    # whole run does not collide with the same cases run one by one beside it.
    add_test(NAME test_${NAME}.Shuffled COMMAND test_${NAME} --gtest_shuffle)
    set_tests_properties(test_${NAME}.Shuffled PROPERTIES
      LABELS "${labels};shuffled" WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} TIMEOUT 900 COST 100 ${lock})
  endif()
endfunction()
