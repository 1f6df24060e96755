cmake_minimum_required(VERSION 3.25)
# A bounded fuzzing run for ctest: a fresh copy of the seed corpus each time, so that what one run
# adds does not pile up into the next. Crash inputs land in ARTIFACTS for a look afterwards.
# SECONDS (60 unless given) bounds the run; CORPUS_TARGET names the target that builds CORPUS.
foreach(var FUZZER CORPUS WORK ARTIFACTS CORPUS_TARGET)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "run_fuzz_brief.cmake needs -D${var}=...")
  endif()
endforeach()
if(NOT DEFINED SECONDS)
  set(SECONDS 60)
endif()
get_filename_component(name ${FUZZER} NAME)

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK} ${ARTIFACTS})
file(GLOB seeds ${CORPUS}/*)
list(FILTER seeds EXCLUDE REGEX "/\\.complete$")
if(NOT seeds)
  message(FATAL_ERROR "empty seed corpus in ${CORPUS}: build target ${CORPUS_TARGET}")
endif()
file(COPY ${seeds} DESTINATION ${WORK})

execute_process(
  COMMAND ${FUZZER} ${WORK} -max_total_time=${SECONDS} -rss_limit_mb=512 -timeout=10
          -artifact_prefix=${ARTIFACTS} -print_final_stats=1
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${name} found a problem (exit ${rc}); the input is in ${ARTIFACTS}")
endif()
