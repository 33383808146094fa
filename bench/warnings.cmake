# Safety stock on large files: the overview with its limits beside today's overview, and the
# warning list over 1,000,000 movements.
add_executable(bench_warnings bench_warnings.cpp)
target_link_libraries(bench_warnings PRIVATE tv_benchgen benchmark::benchmark)
