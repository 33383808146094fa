# Reports on the large movement file: one item's ledger over 100,000 movements, the period
# summary over 100,000 items and 1,000,000 movements, and the pages of a 10,000-row list.
add_executable(bench_reports bench_reports.cpp)
target_link_libraries(bench_reports PRIVATE tv_benchgen tv_platform Qt6::Widgets
  Qt6::PrintSupport benchmark::benchmark PkgConfig::SQLITE3)
