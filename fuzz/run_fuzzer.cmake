# Replays the saved inputs of one target, then fuzzes it for a while from its seeds.
file(MAKE_DIRECTORY ${WORK})
file(GLOB saved ${REGRESS}/*)
if(saved)
  execute_process(COMMAND ${FUZZER} -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=1024 ${saved} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "a saved input of ${FUZZER} fails again")
  endif()
endif()
set(dirs ${WORK})
if(EXISTS ${SEEDS})
  list(APPEND dirs ${SEEDS})
endif()
execute_process(COMMAND ${FUZZER} -max_total_time=${SECONDS} -timeout=10 -rss_limit_mb=2048
                        -malloc_limit_mb=1024 -print_final_stats=1 -artifact_prefix=${WORK}/ ${dirs}
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${FUZZER} found a failing input; see ${WORK}")
endif()
