# Safety stock: the limits and the warning list of the data module, then the windows.
tallyvane_core_test(test_warnings_data test_warnings_data.cpp)
tallyvane_test(test_warnings test_warnings.cpp)
