# Storage-in and export-out: the bookkeeping of the data module, then the windows.
tallyvane_core_test(test_movements_data test_movements_data.cpp)
tallyvane_test(test_movements test_movements.cpp)
# A write the file or the server refuses: the storekeeper's message and the run log.
tallyvane_core_test(test_engine_error test_engine_error.cpp)
