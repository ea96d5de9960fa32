# Runs cgel with the arguments that follow EXPECT_EXIT and checks its exit status and, when
# given, a part of its standard error.
function(run_cgel expected_exit expected_error)
  execute_process(COMMAND ${CGEL} ${ARGN} RESULT_VARIABLE status ERROR_VARIABLE error
                  OUTPUT_QUIET)
  if(NOT status EQUAL expected_exit)
    message(FATAL_ERROR "cgel ${ARGN}: exit ${status}, expected ${expected_exit}: ${error}")
  endif()
  if(expected_error AND NOT error MATCHES "${expected_error}")
    message(FATAL_ERROR "cgel ${ARGN}: error '${error}' lacks '${expected_error}'")
  endif()
endfunction()

function(expect_same_file a b)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${a} ${b} RESULT_VARIABLE differ)
  if(differ)
    message(FATAL_ERROR "${a} differs from ${b}")
  endif()
endfunction()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

foreach(codec key sorted)
  run_cgel(0 "" codec encode --codec ${codec} ${DATA}/sortrep_n5000.in.u32 ${WORK}/${codec}.u32)
  expect_same_file(${WORK}/${codec}.u32 ${DATA}/sortrep_n5000.${codec}.u32)
  run_cgel(0 "" codec decode --codec ${codec} ${WORK}/${codec}.u32 ${WORK}/${codec}.in.u32)
  expect_same_file(${WORK}/${codec}.in.u32 ${DATA}/sortrep_n5000.in.u32)
endforeach()

run_cgel(1 "corrupted" codec decode --codec sorted ${DATA}/sortrep_n5000.key.u32 ${WORK}/x.u32)
run_cgel(1 "cannot open" codec encode --codec key ${WORK}/absent.u32 ${WORK}/x.u32)
file(WRITE ${WORK}/odd.u32 "abc")
run_cgel(1 "not a whole number" codec encode --codec key ${WORK}/odd.u32 ${WORK}/x.u32)
run_cgel(1 "cannot write" codec encode --codec key ${DATA}/small_n5.in.u32 ${WORK}/no/x.u32)
run_cgel(2 "key or sorted" codec encode --codec zip ${DATA}/small_n5.in.u32 ${WORK}/x.u32)
run_cgel(2 "encode or decode" codec pack --codec key a b)
run_cgel(2 "input and an output" codec encode --codec key a)
run_cgel(2 "unknown command" frobnicate)
run_cgel(2 "usage")

# 4 MiB of garbage whose first word announces half a billion integers: decoding refuses it
# without allocating gigabytes. Under a 1 GiB address-space limit (skipped for a binary that
# cannot start under one, as a sanitized build) an allocation of that size would fail first.
string(ASCII 128 255 255 31 announce)
string(ASCII 155 201 77 240 noise)
string(REPEAT "${noise}" 1048575 noise)
file(WRITE ${WORK}/garbage.u32 "${announce}${noise}")
execute_process(COMMAND sh -c "ulimit -v 1048576 && exec \"$0\" help" ${CGEL}
                RESULT_VARIABLE limited OUTPUT_QUIET ERROR_QUIET)
if(limited EQUAL 0)
  set(CGEL_LIMITED sh -c "ulimit -v 1048576 && exec \"$0\" \"$@\"" ${CGEL})
else()
  message(STATUS "cgel does not start under an address-space limit; decoding garbage unlimited")
  set(CGEL_LIMITED ${CGEL})
endif()
foreach(codec key sorted)
  execute_process(COMMAND ${CGEL_LIMITED} codec decode --codec ${codec} ${WORK}/garbage.u32
                          ${WORK}/garbage.out.u32
                  RESULT_VARIABLE status ERROR_VARIABLE error OUTPUT_QUIET)
  if(NOT status EQUAL 1 OR NOT error MATCHES "corrupted stream|decodes at once")
    message(FATAL_ERROR "cgel codec decode --codec ${codec} of garbage: exit ${status}: ${error}")
  endif()
  message(STATUS "garbage, ${codec}: ${error}")
endforeach()
