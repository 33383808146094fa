# Posting a stock count of 10,000 differing rows (aim: 1 s in one transaction).
add_executable(bench_stocktake bench_stocktake.cpp)
target_link_libraries(bench_stocktake PRIVATE tv_benchgen benchmark::benchmark)
