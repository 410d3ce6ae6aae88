# The tests, the test host and the benchmarks.
if(DABRELLE_TESTS)
    enable_testing()
    add_subdirectory(tests)
    add_subdirectory(bench)
endif()
