# Reports and printing: the ledger and summary of the data module, then the windows and the
# printed pages (read back with poppler's pdftotext).
tallyvane_core_test(test_reports_data test_reports_data.cpp)
target_link_libraries(test_reports_data PRIVATE PkgConfig::SQLITE3)
tallyvane_test(test_reports test_reports.cpp)
